#pragma once

// The usage history database: one SQLite file in the user's data folder,
// written only through HistoryStore. Rows hold the bytes received (rx) and
// sent (tx) by one interface or one application in one time bucket of one
// resolution:
//   minute  bucket = minutes since the Unix epoch (UTC)
//   hour    bucket = hours since the Unix epoch (UTC)
//   day     bucket = Julian day number of the local date the bytes were counted on
// Every write is one transaction with every value bound as a parameter.

#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>

enum class HistoryKind : int { Interface = 0, Application = 1 };
enum class HistoryResolution : int { Minute = 0, Hour = 1, Day = 2 };

// One row: the bytes of one interface or application in one bucket of one
// resolution, as rows() reads them back.
struct HistoryRow {
    HistoryResolution resolution = HistoryResolution::Minute;
    qint64 bucket = 0;
    HistoryKind kind = HistoryKind::Interface;
    QString name;
    quint64 rx = 0;
    quint64 tx = 0;
};

// Bytes to add to one row.
using HistoryAddition = HistoryRow;

struct HistoryBucketTotal {
    qint64 bucket = 0;
    quint64 rx = 0;
    quint64 tx = 0;
};

struct HistoryNameTotal {
    QString name;
    quint64 rx = 0;
    quint64 tx = 0;
};

// Rows older than these buckets are removed by a write (minute and hour
// resolution only; day rows are kept for good).
struct HistoryRetention {
    qint64 firstMinuteKept = 0;
    qint64 firstHourKept = 0;
};

class HistoryStore {
public:
    enum class OpenResult {
        Opened,   // an existing database of ours, or a new one
        Replaced, // the file was unreadable or someone else's: moved aside, a new one made
        Failed,   // no database could be opened or created; see errorText()
    };

    explicit HistoryStore(const QString &path);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // Opens the file, creating it and its folder when missing, and brings its
    // schema up to date. A file that is damaged or is not this program's
    // database is renamed to "<path>.<unreadable|foreign>-<yyyyMMdd-HHmmss>"
    // and replaced by a new one (movedAsidePath() names it).
    OpenResult open();
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }
    QString errorText() const { return m_error; }
    QString movedAsidePath() const { return m_movedAside; }

    // Adds every row (merging into existing rows) and removes expired minute
    // and hour rows, in one transaction. On failure nothing is written and
    // errorText() says why.
    bool add(const QVector<HistoryAddition> &rows, const HistoryRetention &retention);

    // Sums per bucket over [from, to] of one kind, ascending by bucket.
    QVector<HistoryBucketTotal> bucketTotals(HistoryResolution resolution, qint64 from, qint64 to,
                                             HistoryKind kind) const;
    // Sums per name over [from, to] of one kind, largest total first.
    QVector<HistoryNameTotal> nameTotals(HistoryResolution resolution, qint64 from, qint64 to,
                                         HistoryKind kind) const;
    // Every row over [from, to], ordered by bucket, kind and name; none, and
    // `ok` (when given) false, when the history cannot be read.
    QVector<HistoryRow> rows(HistoryResolution resolution, qint64 from, qint64 to,
                             bool *ok = nullptr) const;
    // rx + tx of one kind over [from, to].
    quint64 total(HistoryResolution resolution, qint64 from, qint64 to, HistoryKind kind) const;

    // Runs one statement on the open connection (tests use it to make the
    // disk look full or read-only through SQLite's own limits).
    bool execute(const QString &statement);

    static int schemaVersion();

private:
    struct Connection;
    enum class Verdict { Ours, Unusable, Failed };
    Verdict openConnection();
    bool migrate();
    bool moveAside(const QString &reason);
    qint64 nameId(HistoryKind kind, const QString &name, QHash<QPair<int, QString>, qint64> &added);

    QString m_path;
    QString m_error;
    QString m_movedAside;
    std::unique_ptr<Connection> m_db;
    QHash<QPair<int, QString>, qint64> m_nameIds;
};
