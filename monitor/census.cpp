/*
 * Turns one reading of the TCP and UDP socket tables into a record per owning process, busiest
 * first. Sockets are counted by pid, then each process is looked up once for its path and name,
 * and the records are put in order through a separate key list. The TCP rows behind the counts can
 * be handed back to the caller.
 */
#include "monitor/census.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>

QVector<AppUsage> takeCensus(NetworkSnapshotSource &source, QVector<TcpSocketRow> *tcpOut) {
    QVector<TcpSocketRow> tcpRows;
    QVector<UdpSocketRow> udpRows;
    source.readSocketTables(&tcpRows, &udpRows);

    QMap<quint32, AppUsage> byPid;
    for (const TcpSocketRow &row : tcpRows) {
        // Rows without an owner are not counted, but they stay in the rows given to tcpOut.
        if (row.pid == 0)
            continue;
        AppUsage &app = byPid[row.pid];
        app.pid = row.pid;
        ++app.tcpCount;
    }
    for (const UdpSocketRow &row : udpRows) {
        if (row.pid == 0)
            continue;
        // Reuses the entry of the TCP pass if there is one: two TCP rows and one UDP row give one
        // record, ranked by 3.
        AppUsage &app = byPid[row.pid];
        app.pid = row.pid;
        ++app.udpCount;
    }

    QVector<AppUsage> result;
    result.reserve(byPid.size());
    for (AppUsage &app : byPid) {
        app.path = source.queryProcessImagePath(app.pid);
        if (!app.path.isEmpty()) {
            app.name = QFileInfo(app.path).fileName();
        } else {
            // A second attempt names the process even if the path stays unknown.
            const QString retry = source.queryProcessImagePath(app.pid);
            // Only the name comes from the retry; app.path stays empty.
            if (!retry.isEmpty())
                app.name = QFileInfo(retry).fileName();
            else
                app.name = source.findProcessExeName(app.pid);
        }
        if (app.name.isEmpty())
            app.name = QStringLiteral("PID %1").arg(app.pid);
        result.append(std::move(app));
    }

    // Most sockets first; equal counts by lower-cased name. Lower-case each
    // name once instead of in every comparison.
    QVector<QPair<QString, int>> keys;
    keys.reserve(result.size());
    for (int i = 0; i < result.size(); ++i)
        keys.append({result[i].name.toLower(), i});
    auto sockets = [&](int i) {
        return static_cast<qint32>(result[i].tcpCount + result[i].udpCount);
    };
    std::sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
        const qint32 sa = sockets(a.second), sb = sockets(b.second);
        if (sa != sb)
            return sa > sb;
        return a.first < b.first;
    });
    QVector<AppUsage> sorted;
    sorted.reserve(result.size());
    // Records are moved out only after the sort, whose comparison reads their counts in result.
    for (const auto &key : keys)
        sorted.append(std::move(result[key.second]));
    if (tcpOut)
        *tcpOut = std::move(tcpRows);
    return sorted;
}
