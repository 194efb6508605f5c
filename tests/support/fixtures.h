#pragma once

// Shared fixtures of the test programs: a private settings folder and a
// generated /proc + /sys tree that the Linux snapshot source reads.

#include "temp_settings.h"

#include "monitor/network_snapshot_linux.h"

#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

class SonderiWindow;

// A fake root with proc/ and sys/class/net/ below it, and the snapshot
// sources that read it. Interface names, process names and paths given here
// may hold bytes that are not UTF-8, as app/lossless_names.h decodes them:
// the tree holds those bytes.
class FakeSystem {
public:
    FakeSystem();
    ~FakeSystem();
    FakeSystem(const FakeSystem &) = delete;
    FakeSystem &operator=(const FakeSystem &) = delete;
    QString root() const { return m_dir.path(); }
    // A source reading this tree, for a window or a test of the source.
    std::unique_ptr<NetworkSnapshotSource>
    source(LinuxSnapshotSource::OwnerWalk walk = LinuxSnapshotSource::OwnerWalk::Automatic) const;
    std::unique_ptr<LinuxSnapshotSource> linuxSource(
        LinuxSnapshotSource::OwnerWalk walk = LinuxSnapshotSource::OwnerWalk::Automatic) const;

    // sys/class/net/<name>: type (772 = loopback), operstate, flags (hex text)
    // and, but for the loopback, the "device" link of a network card.
    void addInterface(const QString &name, quint64 rx, quint64 tx, const QString &operstate = "up",
                      int type = 1, const QString &flags = "0x1003");
    // A device-less interface, as bridges, veth pairs, tunnels and the like
    // are: as addInterface, then without the device link.
    void addVirtualInterface(const QString &name, quint64 rx, quint64 tx,
                             const QString &operstate = "up", int type = 1,
                             const QString &flags = "0x1003");
    // Renames sys/class/net/<from> to <to>, as udev does at boot.
    void renameInterface(const QString &from, const QString &to);
    void setCounters(const QString &name, quint64 rx, quint64 tx);
    void removeInterface(const QString &name);
    // Removes sys/class/net entirely: the interface table cannot be read.
    void removeInterfaceTable();

    // proc/<pid>/comm and proc/<pid>/exe (a symlink; empty exePath: none).
    void addProcess(quint32 pid, const QString &comm, const QString &exePath);
    void removeProcess(quint32 pid);
    // Puts a new process in the place of `pid`: the same name and path, a new
    // proc folder (new inodes) without any descriptor.
    void restartProcess(quint32 pid);
    // proc/<pid>/fd/<fd> -> "socket:[inode]".
    void addSocketFd(quint32 pid, int fd, quint64 inode);
    // proc/<pid>/fd/<fd> -> any link target ("pipe:[7]", "/dev/null").
    void addFdLink(quint32 pid, int fd, const QByteArray &target);
    void removeFd(quint32 pid, int fd);

    // A row of proc/net/tcp; `linuxState` uses the kernel's numbering
    // (1 established ... 10 listen). Addresses are IPv4 or IPv6 text; an
    // IPv6 row goes into proc/net/tcp6 (udp6).
    void addTcp(const QString &localIp, quint16 localPort, const QString &remoteIp,
                quint16 remotePort, int linuxState, quint64 inode);
    void addUdp(const QString &localIp, quint16 localPort, quint64 inode);
    // A whole socket owned by a process: the table row plus the fd link.
    void addTcpOwned(quint32 pid, quint16 localPort, int linuxState = 10);
    void addUdpOwned(quint32 pid, quint16 localPort);
    // Drops the rows of the socket `inode` from every table.
    void removeSocket(quint64 inode);
    // Rewrites proc/net/tcp, tcp6, udp and udp6 from the rows added so far.
    void writeSocketTables();
    void clearSockets();

    // Any file below the root, for malformed-input cases.
    void writeFile(const QString &relativePath, const QByteArray &content);
    // A symbolic link below the root to any target (which need not exist).
    void writeLink(const QString &relativePath, const QByteArray &target);

private:
    QByteArray bytePath(const QString &relativePath) const;

    QTemporaryDir m_dir;
    QVector<QByteArray> m_tcpRows, m_tcp6Rows;
    QVector<QByteArray> m_udpRows, m_udp6Rows;
    quint64 m_nextInode = 10000;
    QMap<quint32, int> m_nextFd;
};

// Address text to the network-order value a socket row holds.
quint32 ipv4(const QString &dotted);

// What a test runs in: a private settings folder and an empty fake system.
// The window fixtures (window_harness.h, rules_window.h) build on it.
struct TestEnvironment {
    TempSettings settings;
    FakeSystem system;
};

// Base of test classes whose every test function starts from scratch: a fresh
// private settings folder and an empty fake system for each function. A
// class with more to prepare overrides setUp() and tearDown(), which run
// after the environment is made and before it goes (not init() and cleanup(),
// which would replace the base's).
class FreshEnvironmentTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<FakeSystem> fake;
    virtual void setUp() {}
    virtual void tearDown() {}

private slots:
    void init();
    void cleanup();
};
