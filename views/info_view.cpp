#include "app/display_text.h"
#include "app/sonderi_window.h"
#include "rules/rule_rows.h"

#include <QLabel>
#include <QTableWidget>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace {

// A socket row's port field holds the port in network byte order in its low
// 16 bits.
QString portText(quint32 portField) {
    return QString::number(ntohs(static_cast<quint16>(portField & 0xFFFFu)));
}

// "192.0.2.1:443" or "[2001:db8::1]:443".
QString endpointText(bool ipv6, quint32 address, const Ipv6Bytes &address6, quint32 portField) {
    if (!ipv6)
        return formatIpv4(address) + QLatin1Char(':') + portText(portField);
    char buffer[INET6_ADDRSTRLEN] = {};
    const QString text = inet_ntop(AF_INET6, address6.data(), buffer, sizeof buffer)
                             ? QString::fromLatin1(buffer)
                             : QStringLiteral("::");
    return QLatin1Char('[') + text + QStringLiteral("]:") + portText(portField);
}

// Text of a table cell, or the fallback when the cell has no item.
QString cellText(const QTableWidget *table, int row, int column, const QString &fallback) {
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : fallback;
}

} // namespace

QString formatIpv4(quint32 address) {
    in_addr addr{};
    addr.s_addr = address;
    char buffer[22] = {};
    if (!inet_ntop(AF_INET, &addr, buffer, sizeof buffer))
        return QStringLiteral("0.0.0.0");
    return QString::fromLatin1(buffer);
}

QString tcpStateName(quint32 state) {
    switch (state) {
    case TcpClosed:
        return QStringLiteral("Closed");
    case TcpListen:
        return QStringLiteral("Listen");
    case TcpSynSent:
        return QStringLiteral("Syn sent");
    case TcpSynReceived:
        return QStringLiteral("Syn received");
    case TcpEstablished:
        return QStringLiteral("Established");
    case TcpFinWait1:
        return QStringLiteral("Fin wait 1");
    case TcpFinWait2:
        return QStringLiteral("Fin wait 2");
    case TcpCloseWait:
        return QStringLiteral("Close wait");
    case TcpClosing:
        return QStringLiteral("Closing");
    case TcpLastAck:
        return QStringLiteral("Last ack");
    case TcpTimeWait:
        return QStringLiteral("Time wait");
    case TcpDeleteTcb:
        return QStringLiteral("Delete");
    default:
        return QStringLiteral("Unknown");
    }
}

QVector<ConnectionRow> SonderiWindow::listConnections(quint32 pid, int maxConnections) {
    QVector<TcpSocketRow> tcpRows;
    QVector<UdpSocketRow> udpRows;
    snapshotSource->readSocketTables(&tcpRows, &udpRows);
    QVector<ConnectionRow> result;
    // TCP first; the bound covers TCP and UDP together, so UDP lines appear
    // only when the process has fewer TCP sockets than the bound.
    for (const TcpSocketRow &row : tcpRows) {
        if (result.size() >= maxConnections)
            break;
        if (row.pid != pid)
            continue;
        result.append(
            {QStringLiteral("TCP"),
             endpointText(row.ipv6, row.localAddress, row.localAddress6, row.localPort),
             endpointText(row.ipv6, row.remoteAddress, row.remoteAddress6, row.remotePort),
             tcpStateName(row.state)});
    }
    for (const UdpSocketRow &row : udpRows) {
        if (result.size() >= maxConnections)
            break;
        if (row.pid != pid)
            continue;
        result.append({QStringLiteral("UDP"),
                       endpointText(row.ipv6, row.localAddress, row.localAddress6, row.localPort),
                       QStringLiteral("-"), QStringLiteral("Open")});
    }
    return result;
}

void SonderiWindow::showAppDetails(int row, bool readConnections) {
    if (!appTable || row < 0 || row >= appTable->rowCount())
        return;

    const QTableWidgetItem *nameItem = appTable->item(row, 0);
    // The row's application, exactly as the census named it; none on the This
    // PC row and the row that says nothing matches, whatever a process is
    // called. This PC and a row without an item show the machine.
    const QString name = rowAppName(appTable, row);
    const bool appRow = !name.isEmpty();
    const bool machineRow = !nameItem || isMachineRow(appTable, row);
    const quint32 rowPid = appRow ? nameItem->data(appPidRole).toUInt() : 0;
    const QString dl = cellText(appTable, row, 1, QStringLiteral("0 B/s"));
    const QString ul = cellText(appTable, row, 2, QStringLiteral("0 B/s"));
    const QString sockets = cellText(appTable, row, 7, QStringLiteral("0"));

    if (infoTitleLabel)
        infoTitleLabel->setText(appRow     ? displayText(name, 40)
                                : nameItem ? displayText(nameItem->text().trimmed(), 40)
                                           : QStringLiteral("System overview"));

    const auto ruleIt = appRow ? rules.constFind(name) : rules.cend();
    const AppRule rule = ruleIt != rules.cend() ? *ruleIt : AppRule{};

    quint32 pid = 0;
    quint32 tcpCount = 0;
    quint32 udpCount = 0;
    QString path;
    // The row's own process; a row without a pid takes the first of its name.
    for (const AppUsage &app : apps) {
        if (appRow && app.name == name && (rowPid == 0 || app.pid == rowPid)) {
            pid = app.pid;
            tcpCount = app.tcpCount;
            udpCount = app.udpCount;
            path = app.path;
            break;
        }
    }

    // All ten values go in with one arg() call: a value is never scanned for
    // placeholders again, so a "%1" inside a name or cell stays as typed.
    QString details =
        QStringLiteral("PID: %1\nTCP: %2    UDP: %3\nDL: %4    UL: %5\nSockets: %6\n"
                       "Priority: %7\nDL Limit: %8\nUL Limit: %9\nBlocked: %10")
            .arg(pid == 0 ? QStringLiteral("-") : QString::number(pid), QString::number(tcpCount),
                 QString::number(udpCount), dl, ul, sockets, rule.priority,
                 rule.dlLimit ? QStringLiteral("On") : QStringLiteral("Off"),
                 rule.ulLimit ? QStringLiteral("On") : QStringLiteral("Off"),
                 rule.blocked ? QStringLiteral("Yes") : QStringLiteral("No"));

    if (!path.isEmpty())
        details += QStringLiteral("\nPath: ") + displayText(path);
    if (!appRow)
        details +=
            QLatin1Char('\n') + countedInterfacesSummary(interfaceTraffic, countedInterfaces);

    const AppTrafficTick &traffic = appTraffic.lastTick();
    const auto anything = [](const AppTotals &totals) {
        return totals.period.total() != 0 || totals.today.total() != 0 ||
               totals.session.total() != 0;
    };
    const AppTotals totals = appRow ? appTraffic.totalsOf(name) : AppTotals{};
    if (traffic.available && pid != 0 && anything(totals)) {
        details += QStringLiteral("\n\n") + appTotalsText(totals);
    } else if (traffic.available && machineRow && anything(appTraffic.notAttributedTotals())) {
        // What the machine carried that no application's connections did.
        const ByteCounts rate =
            appTrafficStale
                ? ByteCounts{}
                : bytesPerSecondOf(traffic.notAttributed, appTrafficIntervalMs, refreshIntervalMs);
        const ByteCounts session = appTraffic.notAttributedTotals().session;
        details += QStringLiteral("\n\nNot attributed: %1/s down, %2/s up now; %3 down, %4 up "
                                  "this session\n(UDP and QUIC, other users' programs, "
                                  "connections too short to tie to a program, packet headers)")
                       .arg(formatBytes(rate.download), formatBytes(rate.upload),
                            formatBytes(session.download), formatBytes(session.upload));
        if (traffic.closedIncomplete)
            details += QStringLiteral("\nSome closing connections were missed in the last tick.");
    }

    // The connections are read again when the application is chosen, when
    // its socket counts changed and when the lines are 5 s old; the other
    // refreshes keep the lines last read rather than read both socket tables
    // a second time each tick.
    const qint64 now = monotonicMs();
    const bool outdated = infoConnectionsPid != pid || infoConnectionsTcp != tcpCount ||
                          infoConnectionsUdp != udpCount ||
                          now - infoConnectionsReadMs >= infoConnectionsMaxAgeMs;
    if (pid != 0 && (readConnections || outdated)) {
        infoConnectionsPid = pid;
        infoConnectionsTcp = tcpCount;
        infoConnectionsUdp = udpCount;
        infoConnectionsReadMs = now;
        infoConnectionsText.clear();
        const QVector<ConnectionRow> connections = listConnections(pid, 5);
        if (!connections.isEmpty()) {
            infoConnectionsText = QStringLiteral("\n\nConnections:");
            for (const ConnectionRow &c : connections)
                infoConnectionsText +=
                    QStringLiteral("\n%1  %2 -> %3  %4")
                        .arg(c.protocol, c.localEndpoint, c.remoteEndpoint, c.stateText);
        }
    }
    if (pid != 0)
        details += infoConnectionsText;

    if (infoDetailsLabel)
        infoDetailsLabel->setText(details);
}
