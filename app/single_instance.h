#pragma once

// Keeps one running instance of the program per settings store. Two instances
// writing the same store would overwrite each other's rules and counters at
// every tick, so a second start hands over to the running instance instead:
// it asks it to bring its window to the front and then ends.
//
// The guard is a lock (see instance_lock.h) plus a local socket, both named
// after the location of the per-user settings store, so instances with
// different stores (a test with its own temporary store, another user) never
// meet. Both live only in a folder that no other user can reach (see
// private_folder.h): otherwise another local user could plant a lock and a
// socket under the predictable name and answer every start of this program.

#include "app/instance_lock.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QTimer;

class SingleInstance {
public:
    enum class Role {
        // This is the one instance: build the window. Also the answer when no
        // private folder or no lock can be had at all, so that a broken
        // runtime folder never keeps the program from starting; it then runs
        // without the guard.
        Primary,
        // Another instance runs and has confirmed that it came to the front.
        Activated,
        // Another instance holds the lock but did not answer in time.
        NoAnswer,
    };

    // `folder` holds the lock file and, on Unix, the socket; empty means the
    // one defaultGuardFolder() picks. A folder that is not private is not
    // used.
    explicit SingleInstance(const QString &folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock and starts listening, or, when another instance holds
    // it, asks that one to activate its window. Call once. Blocks for at most
    // `timeoutMs` while waiting for the other instance's answer; if that one
    // ends meanwhile, this one takes over.
    Role start(int timeoutMs = 5000);

    // What the primary instance does when a later start asks it to come to
    // the front; it runs from the event loop before the answer is sent.
    void setActivationHandler(std::function<void()> handler);

    // How the primary instance treats connections: at most `maxConnections`
    // at once (a new one pushes out the oldest), each closed after `idleMs`
    // whatever it has sent; and how often it checks that it still listens
    // (a server that failed, say for want of file descriptors, listens
    // again). Connections already open keep their old limits.
    void setServerLimits(int maxConnections, int idleMs, int relistenMs);

    // False when start() found no private folder or no usable lock there.
    bool isGuarding() const { return m_guarding; }
    bool isListening() const;
    int openConnections() const { return int(m_connections.size()); }

    QString folder() const { return m_folder; }
    QString lockFilePath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

    // The file (or registry path) of the per-user settings store, as QSettings
    // resolves it now.
    static QString storeLocation();

private:
    enum class Asked { Activated, Refused, NotListening };

    void listen();
    void acceptConnections();
    void answer(QLocalSocket *socket);
    Asked askRunningInstance(int timeoutMs);

    QString m_folder;
    QString m_lockPath;
    QString m_serverName;
    bool m_guarding = false;
    InstanceLock m_lock;
    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<QTimer> m_relistenTimer;
    // Open connections, oldest first.
    QList<QLocalSocket *> m_connections;
    int m_maxConnections = 64;
    int m_idleMs = 2000;
    int m_relistenMs = 1000;
    std::function<void()> m_onActivate;
};
