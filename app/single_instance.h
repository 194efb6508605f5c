#pragma once

// Keeps one running instance of the program per settings store. Two instances
// writing the same store would overwrite each other's rules and counters at
// every tick, so a second start hands over to the running instance instead:
// it asks it to bring its window to the front and then ends.
//
// The guard is a lock file plus a local socket, both named after the location
// of the per-user settings store, so instances with different stores (a test
// with its own temporary store, another user) never meet. A lock left behind
// by a killed instance is recognised by its dead process id and taken over.

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class SingleInstance {
public:
    enum class Role {
        // This is the one instance: build the window. Also the answer when no
        // lock can be created at all, so a broken runtime folder never keeps
        // the program from starting.
        Primary,
        // Another instance runs and has confirmed that it came to the front.
        Activated,
        // Another instance holds the lock but did not answer in time.
        NoAnswer,
    };

    // `folder` holds the lock file (and, on Unix, the socket); empty means the
    // user's runtime folder.
    explicit SingleInstance(const QString &folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock and starts listening, or, when another instance holds
    // it, asks that one to activate its window. Call once. Blocks for at most
    // `timeoutMs` while waiting for the other instance's answer.
    Role start(int timeoutMs = 5000);

    // What the primary instance does when a later start asks it to come to
    // the front; it runs from the event loop before the answer is sent.
    void setActivationHandler(std::function<void()> handler);

    QString lockFilePath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

    // The file (or registry path) of the per-user settings store, as QSettings
    // resolves it now.
    static QString storeLocation();

private:
    void listen();
    void answer(QLocalSocket *socket);
    Role askRunningInstance(int timeoutMs);

    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_onActivate;
};
