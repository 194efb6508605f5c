#pragma once

// The snapshot source of Linux: interface counters from sysfs, socket tables
// and their owners from procfs, all read below a root folder ("/" for the
// live system; tests and benchmarks use a generated tree).

#include "monitor/interface_kinds_linux.h"
#include "monitor/network_snapshot.h"
#include "monitor/process_names_linux.h"
#include "monitor/sock_diag_linux.h"
#include "monitor/socket_owners_linux.h"

#include <QString>

#include <map>
#include <memory>
#include <string>

class LinuxSnapshotSource : public NetworkSnapshotSource {
public:
    // How the owners of sockets are found (see SocketOwnerCache).
    enum class OwnerWalk {
        // Remembered between lookups in the kernel's own proc (each
        // process's descriptors counted by its fd folder's size from Linux
        // 6.2 on, by listing the folder before), a fresh walk every time
        // below a generated root.
        Automatic,
        // Always remembered, each process's descriptors counted by listing
        // them: runs the remembering walk on a generated tree.
        Remembered,
        // A fresh walk over every process at every lookup.
        Fresh,
    };

    explicit LinuxSnapshotSource(const QString &root = QStringLiteral("/"),
                                 OwnerWalk walk = OwnerWalk::Automatic);

    QString root() const { return m_root; }
    // What the last lookup of socket owners did.
    const SocketOwnerCache &owners() const { return m_owners; }
    SocketOwnerCache &owners() { return m_owners; }

    InterfaceTotals readInterfaceTotals() override;
    QVector<TcpSocketRow> readTcpTable() override;
    QVector<UdpSocketRow> readUdpTable() override;
    QString queryProcessImagePath(quint32 pid) override;
    QString findProcessExeName(quint32 pid) override;
    void readSocketTables(QVector<TcpSocketRow> *tcp, QVector<UdpSocketRow> *udp) override;
    // At rest the fd folders are stat'ed in batches, else one by one.
    void setAtRest(bool atRest) override { m_owners.setFewestCalls(atRest); }
    // On the live system, from the kernel's destroy notifications, which a
    // thread joins with the first take.
    ClosedTcpSockets takeClosedTcpSockets() override;
    bool tcpCountersRead() const override { return m_tcpCountersRead; }
    // From proc/net/sockstat and sockstat6; not available without either.
    SocketCounts readSocketCounts() override;

private:
    // The interface folders of the last reading by name: the inode of each
    // and what was fixed when the kernel made it.
    struct InterfaceFolder {
        quint64 inode = 0;
        SysfsInterfaceFacts fixed;
    };
    using InterfaceFolders = std::map<std::string, InterfaceFolder>;
    // One interface folder below sys/class/net; false when it cannot be read
    // or its counters are missing. Records the folder in `seen`.
    bool readInterface(int netFd, const char *name, LinuxInterface &interface,
                       InterfaceFolders &seen);

    std::string path(const std::string &relative) const;
    std::vector<quint32> findOwners(int procFd, const std::vector<quint64> &inodes);

    QString m_root;
    // The root as a file-system path without its trailing slash ("" for "/"),
    // so that "<prefix>/proc/..." names a file below it.
    std::string m_prefix;
    OwnerWalk m_walk;
    // Which process held which socket at the previous lookups.
    SocketOwnerCache m_owners;
    std::unique_ptr<TcpCloseListener> m_closeListener;
    SockDiagReader m_sockDiag;
    // Whether the last TCP table came from the kernel's dump, with counters.
    bool m_tcpCountersRead = false;
    InterfaceFolders m_interfaceFolders;
    int m_sysfs = -1; // whether sys/class/net is the kernel's sysfs: not yet known, 0 or 1
    // The executable paths and names of the processes those lookups saw.
    ProcessNameCache &processNames();
    ProcessNameCache m_names;
    quint64 m_namesAtRead = 0;
};
