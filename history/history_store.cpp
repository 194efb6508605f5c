/*
 * Keeps byte counts in an SQLite file through Qt's SQL classes. open() checks whose file it is,
 * moves an unusable one aside, migrates the schema and prepares the write statements, which live
 * in Connection beside the database handle. add() then turns names into ids, writes one JSON batch
 * per bucket and prunes, all in one transaction, while the read methods build a query of their own
 * for each call. Without an open connection, writes return false and reads come back empty.
 */
#include "history/history_store.h"

#include "app/lossless_names.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Marks the file as this program's in SQLite's header ("KLVO").
constexpr qint64 applicationId = 0x4B4C564F;

// Forward migrations: entry i brings a database of version i to version i + 1.
// A released step is never changed; new steps are appended.
const QVector<QStringList> &migrations() {
    // The number of steps is the schema version. Later code leans on both keys: UNIQUE(kind, name)
    // lets a repeated name insert do nothing, and the primary key of usage is the conflict target
    // of the upsert and also serves the range reads by resolution and bucket.
    static const QVector<QStringList> steps = {
        {QStringLiteral("CREATE TABLE names(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, "
                        "name TEXT NOT NULL, UNIQUE(kind, name))"),
         QStringLiteral("CREATE TABLE usage(resolution INTEGER NOT NULL, bucket INTEGER NOT NULL, "
                        "name_id INTEGER NOT NULL REFERENCES names(id), rx INTEGER NOT NULL, "
                        "tx INTEGER NOT NULL, PRIMARY KEY(resolution, bucket, name_id)) "
                        "WITHOUT ROWID")},
    };
    return steps;
}

// SQLite result codes that mean the file itself is not a usable database.
bool fileIsDamaged(const QSqlError &error) {
    // Qt gives the native code as a string; one that is not a number becomes 0 and counts as not
    // damaged. Errors such as a lock or a full disk must not match here, as a match gets the file
    // moved aside.
    const int code = error.nativeErrorCode().toInt();
    return code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */;
}

QString describe(const QSqlError &error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// SQLite integers are signed 64-bit, so a larger count is capped at 9223372036854775807; a plain
// cast would store it as a negative number.
qint64 asStored(quint64 bytes) {
    return qint64(std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max())));
}

// NULL and negative values read back as 0 instead of wrapping to a huge unsigned count.
quint64 fromStored(const QVariant &value) {
    const qint64 stored = value.toLongLong();
    return stored > 0 ? quint64(stored) : 0;
}

// Appends "[a,b,c]" of decimal numbers.
void appendJsonRow(QByteArray &out, std::initializer_list<qint64> values) {
    // Sized for three values: each takes at most 20 characters with its sign, and two commas and
    // two brackets bring that to 64 of the 76 bytes. A fourth value would need a larger buffer.
    char text[24 * 3 + 4];
    char *end = text;
    *end++ = '[';
    for (const qint64 value : values) {
        // Only the opening bracket has been written when end is text + 1, so the first value gets
        // no comma: 7, 100, 20 becomes [7,100,20].
        if (end != text + 1)
            *end++ = ',';
        end = std::to_chars(end, text + sizeof text, value).ptr;
    }
    *end++ = ']';
    out.append(text, end - text);
}

// Qt's connection names are shared by the whole process, and adding one that exists replaces it,
// so each Connection takes a new number.
QAtomicInt connectionCounter;

// Runs one read with `values` bound in order and makes an element of each
// result row; nothing when the database cannot be read, and then `ok`, when
// given, is false.
template <typename Row, typename Make>
QVector<Row> readRows(const QSqlDatabase &db, const QString &statement,
                      std::initializer_list<QVariant> values, Make make, bool *ok = nullptr) {
    QVector<Row> out;
    QSqlQuery query(db);
    // The rows are walked once from first to last, so Qt need not cache them for going back.
    query.setForwardOnly(true);
    bool read = query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    read = read && query.exec();
    while (read && query.next())
        out.push_back(make(query));
    // A step that failed part way ends the rows early.
    read = read && !query.lastError().isValid();
    if (ok)
        *ok = read;
    // All or nothing: rows read before an error are dropped, so a caller never takes part of a
    // range for the whole.
    return read ? out : QVector<Row>();
}

} // namespace

// Owns one named Qt connection and the statements prepared on it. The name is declared before the
// handle because the handle is initialised from it.
struct HistoryStore::Connection {
    QString name;
    QSqlDatabase db;
    std::optional<QSqlQuery> upsert;
    std::optional<QSqlQuery> insertName;
    std::optional<QSqlQuery> findName;
    std::optional<QSqlQuery> pruneMinutes;
    std::optional<QSqlQuery> pruneHours;

    explicit Connection(const QString &path)
        : name(QStringLiteral("kelvo-history-%1").arg(connectionCounter.fetchAndAddRelaxed(1))),
          db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name)) {
        db.setDatabaseName(path);
        // A flush runs on the window's thread: never wait long for a lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    }
    ~Connection() {
        // The order matters: removeDatabase() expects that nothing uses the connection any more,
        // so the statements go first, then the handle is closed and replaced by an empty one, as
        // the member itself counts as a user.
        upsert.reset();
        insertName.reset();
        findName.reset();
        pruneMinutes.reset();
        pruneHours.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    bool prepare(std::optional<QSqlQuery> &query, const QString &text) {
        // Makes a fresh query on this connection. A statement that fails to prepare stays in the
        // optional, but open() then drops the whole Connection.
        query.emplace(db);
        return query->prepare(text);
    }
};

HistoryStore::HistoryStore(const QString &path) : m_path(path) {}

// Defined here because the unique_ptr can only delete Connection where that type is complete.
HistoryStore::~HistoryStore() {
    close();
}

int HistoryStore::schemaVersion() {
    return int(migrations().size());
}

bool HistoryStore::isOpen() const {
    return m_db != nullptr;
}

void HistoryStore::close() {
    // Cached ids belong to the database they were read from; kept across a reopen, they could
    // point at other names in a new file.
    m_db.reset();
    m_nameIds.clear();
}

// Makes at most two attempts. The second comes only after the unusable file was moved away, and if
// that one is not usable either, the call fails without moving anything more. Calling it on an
// open store closes and reopens it.
HistoryStore::OpenResult HistoryStore::open() {
    close();
    m_error.clear();
    m_movedAside.clear();
    Verdict verdict = openConnection();
    bool replaced = false;
    if (verdict == Verdict::Unusable) {
        // The reason is a reference to m_error itself, so moveAside() has to read it before it
        // writes an error of its own.
        if (!moveAside(m_error))
            return OpenResult::Failed;
        replaced = true;
        verdict = openConnection();
    }
    if (verdict != Verdict::Ours || !migrate()) {
        close();
        return OpenResult::Failed;
    }
    auto &c = *m_db;
    // The chain stops at the first statement that fails. In the upsert, WHERE true keeps SQLite
    // from reading ON CONFLICT as a join condition. A row that exists grows by the new bytes: 100
    // stored and 40 added give 140.
    const bool prepared =
        // The rows of one resolution and bucket arrive as one bound JSON
        // array of [name id, rx, tx]: one statement for each bucket a write
        // touches (three, mostly) instead of one per row, and still no value
        // in the SQL text. The array is bound as bytes and read as UTF-8 text.
        c.prepare(c.upsert,
                  QStringLiteral("INSERT INTO usage(resolution, bucket, name_id, rx, tx) "
                                 "SELECT ?, ?, json_extract(value, '$[0]'), "
                                 "json_extract(value, '$[1]'), json_extract(value, '$[2]') "
                                 "FROM json_each(CAST(? AS TEXT)) WHERE true "
                                 "ON CONFLICT(resolution, bucket, name_id) DO UPDATE SET "
                                 "rx = rx + excluded.rx, tx = tx + excluded.tx")) &&
        c.prepare(
            c.insertName,
            QStringLiteral("INSERT INTO names(kind, name) VALUES(?, ?) ON CONFLICT DO NOTHING")) &&
        c.prepare(c.findName, QStringLiteral("SELECT id FROM names WHERE kind = ? AND name = ?")) &&
        c.prepare(c.pruneMinutes,
                  QStringLiteral("DELETE FROM usage WHERE resolution = 0 AND bucket < ?")) &&
        c.prepare(c.pruneHours,
                  QStringLiteral("DELETE FROM usage WHERE resolution = 1 AND bucket < ?"));
    if (!prepared) {
        m_error = describe(c.db.lastError());
        close();
        return OpenResult::Failed;
    }
    return replaced ? OpenResult::Replaced : OpenResult::Opened;
}

// The verdict decides what happens to the file: Unusable makes open() move it aside, while Failed
// leaves it in place for another try. Whenever the verdict is not Ours, m_db is null on return, so
// the file is closed before it is renamed.
HistoryStore::Verdict HistoryStore::openConnection() {
    m_db.reset();
    const QFileInfo file(m_path);
    if (!QDir().mkpath(file.absolutePath())) {
        m_error = QStringLiteral("cannot create the folder %1").arg(file.absolutePath());
        return Verdict::Failed;
    }
    // Looked up before the database is opened, since opening can create the file. A missing or
    // empty file is not judged damaged when opening fails.
    const bool existed = file.exists() && file.size() > 0;
    m_db = std::make_unique<Connection>(m_path);
    QSqlDatabase &db = m_db->db;
    if (!db.open()) {
        m_error = describe(db.lastError());
        const bool damaged = existed && fileIsDamaged(db.lastError());
        m_db.reset();
        return damaged ? Verdict::Unusable : Verdict::Failed;
    }
    QSqlQuery query(db);
    // The first read of the header shows whether this is a database at all.
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next()) {
        m_error = describe(query.lastError());
        const bool damaged = fileIsDamaged(query.lastError());
        // The local query still holds the connection, so it is let go before the Connection is
        // destroyed. The other early returns below do the same.
        query = QSqlQuery();
        m_db.reset();
        return damaged ? Verdict::Unusable : Verdict::Failed;
    }
    const qint64 id = query.value(0).toLongLong();
    if (id != applicationId) {
        // An empty file is a new database; anything else belongs to someone else.
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()) {
            m_error = describe(query.lastError());
            const bool damaged = fileIsDamaged(query.lastError());
            query = QSqlQuery();
            m_db.reset();
            return damaged ? Verdict::Unusable : Verdict::Failed;
        }
        // Only id 0 together with an empty schema passes as new. Id 0 with a single table, or
        // another nonzero id, marks a foreign file.
        if (id != 0 || query.value(0).toLongLong() != 0) {
            // This text is also a marker: moveAside() compares it to choose the label in the new
            // file name.
            m_error = QStringLiteral("foreign");
            query = QSqlQuery();
            m_db.reset();
            return Verdict::Unusable;
        }
    } else if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() ||
               query.value(0).toString() != QLatin1String("ok")) {
        // A check that could not run, say because of a lock, leaves the file alone. A damage code,
        // or a result other than "ok", makes it unusable.
        const bool failed = query.lastError().isValid() && !fileIsDamaged(query.lastError());
        m_error = failed ? describe(query.lastError()) : QStringLiteral("unreadable");
        query = QSqlQuery();
        m_db.reset();
        return failed ? Verdict::Failed : Verdict::Unusable;
    }
    // Write-ahead log: a write that is cut off leaves the last committed state.
    // NORMAL synchronisation keeps every commit across a killed program.
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // This setting and foreign_keys hold for the connection only and are not stored in the file,
    // so they are set at every open.
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // SQLite leaves foreign keys unenforced by default; with them on, a usage row cannot refer to
    // a name id that does not exist.
    query.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    return Verdict::Ours;
}

// Reads the version, runs the missing steps and stamps the new version in one transaction. SQLite
// rolls back table changes too, so a failed step leaves the schema as it was.
bool HistoryStore::migrate() {
    QSqlDatabase &db = m_db->db;
    QSqlQuery query(db);
    if (!db.transaction()) {
        m_error = describe(db.lastError());
        return false;
    }
    auto fail = [&](const QSqlError &error) {
        m_error = describe(error);
        // Ends the statement that may still be active before the rollback.
        query = QSqlQuery();
        db.rollback();
        return false;
    };
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)")))
        return fail(query.lastError());
    if (!query.exec(QStringLiteral("SELECT version FROM schema_version")))
        return fail(query.lastError());
    // A new database has no row here and counts as version 0, so every step runs.
    const int version = query.next() ? query.value(0).toInt() : 0;
    // The verdict was already Ours, so open() reports Failed and the file stays in place
    // untouched.
    if (version > schemaVersion()) {
        m_error = QStringLiteral("the history was written by a newer version of the program");
        query = QSqlQuery();
        db.rollback();
        return false;
    }
    if (version == schemaVersion()) {
        query = QSqlQuery();
        db.rollback();
        return true;
    }
    // Entry i leads from version i to i + 1, so the stored version is also the index of the first
    // step to run: from 0, step 0 runs and 1 is stamped.
    for (int step = version; step < schemaVersion(); ++step)
        for (const QString &statement : migrations()[step])
            if (!query.exec(statement))
                return fail(query.lastError());
    // The old row is deleted first so that the table holds one version at most.
    const bool stamped =
        query.exec(QStringLiteral("DELETE FROM schema_version")) &&
        query.prepare(QStringLiteral("INSERT INTO schema_version(version) VALUES(?)"));
    if (!stamped)
        return fail(query.lastError());
    query.addBindValue(schemaVersion());
    if (!query.exec() || !query.exec(QStringLiteral("PRAGMA application_id=%1").arg(applicationId)))
        return fail(query.lastError());
    query = QSqlQuery();
    if (!db.commit()) {
        m_error = describe(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

// Needs the connection closed, as openConnection() leaves it after an Unusable verdict.
bool HistoryStore::moveAside(const QString &reason) {
    const QString label = reason == QLatin1String("foreign") ? QStringLiteral("foreign")
                                                             : QStringLiteral("unreadable");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QLatin1Char('.') + label + QLatin1Char('-') + stamp;
    // Two moves within the same second would share a name, so the later one ends in -2, then -3,
    // until a name is free.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = m_path + QLatin1Char('.') + label + QLatin1Char('-') + stamp + QLatin1Char('-') +
                QString::number(n);
    // The main file goes first; if it cannot be renamed, its log stays beside it and nothing has
    // changed.
    if (!QFile::rename(m_path, aside)) {
        m_error = QStringLiteral("cannot move %1 aside").arg(m_path);
        return false;
    }
    // The log belongs to the file it was written for; the shared-memory index
    // is rebuilt by whoever opens that file next.
    const QString wal = m_path + QStringLiteral("-wal");
    // SQLite finds a log by the database's name plus "-wal", so it must follow the new name; left
    // behind, it would lie next to the new database.
    if (QFile::exists(wal))
        QFile::rename(wal, aside + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    m_movedAside = aside;
    return true;
}

// Looks in the committed cache, then among the ids found during this write, and only then in the
// database. Returns -1 on failure, with the error left in one of the two statements.
qint64 HistoryStore::nameId(HistoryKind kind, const QString &name,
                            QHash<QPair<int, QString>, qint64> &added) {
    const QPair<int, QString> key(int(kind), name);
    if (const auto it = m_nameIds.constFind(key); it != m_nameIds.cend())
        return *it;
    if (const auto it = added.constFind(key); it != added.cend())
        return *it;
    QSqlQuery &insert = *m_db->insertName;
    // The insert does nothing for a known name, so the lookup after it finds the id in both cases.
    insert.bindValue(0, int(kind));
    // A name that is not UTF-8 is kept as its bytes (a blob), apart from
    // every text name.
    insert.bindValue(1, storedName(name));
    if (!insert.exec())
        return -1;
    QSqlQuery &find = *m_db->findName;
    find.bindValue(0, int(kind));
    // Must be bound in the same form as in the insert, or the row just written would not be found.
    find.bindValue(1, storedName(name));
    if (!find.exec() || !find.next())
        return -1;
    const qint64 id = find.value(0).toLongLong();
    // Resets the statement so that it does not stay active into the commit.
    find.finish();
    // Not put into m_nameIds yet: a rollback would take the new name row away and leave a cached
    // id that refers to nothing.
    added.insert(key, id);
    return id;
}

bool HistoryStore::add(const QVector<HistoryAddition> &rows, const HistoryRetention &retention) {
    if (!m_db) {
        m_error = QStringLiteral("the history database is not open");
        return false;
    }
    QSqlDatabase &db = m_db->db;
    if (!db.transaction()) {
        m_error = describe(db.lastError());
        return false;
    }
    QHash<QPair<int, QString>, qint64> added;
    auto fail = [&](const QSqlError &error) {
        m_error = describe(error);
        db.rollback();
        return false;
    };
    // Rows of the same resolution and bucket next to each other.
    std::vector<qsizetype> order(size_t(rows.size()));
    // Indices are sorted instead of the rows, which stay uncopied in the caller's order.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return std::pair(rows[a].resolution, rows[a].bucket) <
               std::pair(rows[b].resolution, rows[b].bucket);
    });
    QByteArray batch;
    // Each pass writes one group. Minute 120 for A, hour 2 for A and minute 120 for B make two
    // statements: one for minute 120 with A and B, one for hour 2.
    for (size_t first = 0; first < order.size();) {
        const HistoryAddition &head = rows[order[first]];
        batch.clear();
        batch += '[';
        size_t next = first;
        for (; next < order.size(); ++next) {
            const HistoryAddition &row = rows[order[next]];
            if (row.resolution != head.resolution || row.bucket != head.bucket)
                break;
            const qint64 id = nameId(row.kind, row.name, added);
            // Either statement may have failed, so the insert's error is tried first. The rollback
            // also removes names inserted earlier in this call.
            if (id < 0)
                return fail(m_db->insertName->lastError().isValid() ? m_db->insertName->lastError()
                                                                    : m_db->findName->lastError());
            if (next != first)
                batch += ',';
            appendJsonRow(batch, {id, asStored(row.rx), asStored(row.tx)});
        }
        batch += ']';
        QSqlQuery &upsert = *m_db->upsert;
        upsert.bindValue(0, int(head.resolution));
        upsert.bindValue(1, head.bucket);
        upsert.bindValue(2, batch);
        if (!upsert.exec())
            return fail(upsert.lastError());
        // The first row always matches its own head, so next has moved on by at least one and the
        // loop ends.
        first = next;
    }
    // Pruning runs even when there are no rows to add. Coming after the upserts, it also removes
    // rows just added that lie before the limit; the limit itself is kept: with 1000, bucket 999
    // goes and 1000 stays.
    QSqlQuery &pruneMinutes = *m_db->pruneMinutes;
    pruneMinutes.bindValue(0, retention.firstMinuteKept);
    if (!pruneMinutes.exec())
        return fail(pruneMinutes.lastError());
    QSqlQuery &pruneHours = *m_db->pruneHours;
    pruneHours.bindValue(0, retention.firstHourKept);
    if (!pruneHours.exec())
        return fail(pruneHours.lastError());
    // A failed commit is rolled back as well, so the caller can pass the same rows again without
    // counting them twice.
    if (!db.commit())
        return fail(db.lastError());
    // The ids are known to be in the file only now, so only now may later writes rely on them.
    m_nameIds.insert(added);
    return true;
}

QVector<HistoryBucketTotal> HistoryStore::bucketTotals(HistoryResolution resolution, qint64 from,
                                                       qint64 to, HistoryKind kind) const {
    if (!m_db)
        return {};
    // BETWEEN includes both ends. A bucket without rows is absent from the result, not present
    // with zeros.
    return readRows<HistoryBucketTotal>(
        m_db->db,
        QStringLiteral(
            "SELECT u.bucket, SUM(u.rx), SUM(u.tx) FROM usage u JOIN names n ON n.id = u.name_id "
            "WHERE u.resolution = ? AND u.bucket BETWEEN ? AND ? AND n.kind = ? "
            "GROUP BY u.bucket ORDER BY u.bucket"),
        {int(resolution), from, to, int(kind)}, [](const QSqlQuery &query) {
            return HistoryBucketTotal{query.value(0).toLongLong(), fromStored(query.value(1)),
                                      fromStored(query.value(2))};
        });
}

QVector<HistoryNameTotal> HistoryStore::nameTotals(HistoryResolution resolution, qint64 from,
                                                   qint64 to, HistoryKind kind) const {
    if (!m_db)
        return {};
    // Rows are grouped by name id, and names with equal totals are ordered by name.
    return readRows<HistoryNameTotal>(
        m_db->db,
        QStringLiteral("SELECT n.name, SUM(u.rx) AS r, SUM(u.tx) AS t FROM usage u JOIN names n "
                       "ON n.id = u.name_id WHERE u.resolution = ? AND u.bucket BETWEEN ? AND ? "
                       "AND n.kind = ? GROUP BY u.name_id ORDER BY r + t DESC, n.name"),
        {int(resolution), from, to, int(kind)}, [](const QSqlQuery &query) {
            return HistoryNameTotal{nameFromStored(query.value(0)), fromStored(query.value(1)),
                                    fromStored(query.value(2))};
        });
}

QVector<HistoryRow> HistoryStore::rows(HistoryResolution resolution, qint64 from, qint64 to,
                                       bool *ok) const {
    // Set before the early return, so a closed store reports false and not an empty but readable
    // range.
    if (ok)
        *ok = m_db != nullptr;
    if (!m_db)
        return {};
    return readRows<HistoryRow>(
        m_db->db,
        QStringLiteral("SELECT u.bucket, n.kind, n.name, u.rx, u.tx FROM usage u JOIN names n "
                       "ON n.id = u.name_id WHERE u.resolution = ? AND u.bucket BETWEEN ? AND ? "
                       "ORDER BY u.bucket, n.kind, n.name"),
        {int(resolution), from, to},
        [resolution](const QSqlQuery &query) {
            return HistoryRow{resolution,
                              query.value(0).toLongLong(),
                              HistoryKind(query.value(1).toInt()),
                              nameFromStored(query.value(2)),
                              fromStored(query.value(3)),
                              fromStored(query.value(4))};
        },
        ok);
}

// Gives 0 for a closed or unreadable database too, so 0 alone does not prove that there was no
// traffic.
quint64 HistoryStore::total(HistoryResolution resolution, qint64 from, qint64 to,
                            HistoryKind kind) const {
    quint64 sum = 0;
    for (const HistoryBucketTotal &b : bucketTotals(resolution, from, to, kind))
        sum += b.rx + b.tx;
    return sum;
}

// Runs the text as it stands, without bound values. On a closed store it returns false and leaves
// the error text as it was.
bool HistoryStore::execute(const QString &statement) {
    if (!m_db)
        return false;
    QSqlQuery query(m_db->db);
    if (!query.exec(statement)) {
        m_error = describe(query.lastError());
        return false;
    }
    return true;
}
