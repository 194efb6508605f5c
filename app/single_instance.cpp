#include "app/single_instance.h"

#include "app/instance_protocol.h"
#include "app/private_folder.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "app/pipe_peer_windows.h"
#endif

namespace {

using instance_protocol::Verdict;

// A short name derived from the store's location. On Windows the store is a
// registry path under HKEY_CURRENT_USER, the same text for every user, and
// pipe names are machine-wide, so the user's home folder goes in as well.
QString keyForStore() {
    const QString identity = SingleInstance::storeLocation() + QLatin1Char('\n') + QDir::homePath();
    const QByteArray digest =
        QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kelvo-") + QString::fromLatin1(digest.left(16));
}

// Which end of a connection the other process is.
enum class Peer { Client, Server };

// True when the process at the other end of a connected local socket runs as
// this user. On Linux the private folder already keeps others away from the
// socket; this also holds if the socket was reached some other way. On
// Windows the socket is a named pipe of a machine-wide name that any local
// user could create first or connect to: the server accepts only this user's
// clients, and a client trusts only a server of this user.
bool peerIsThisUser(const QLocalSocket &socket, Peer peer) {
#if defined(Q_OS_LINUX)
    Q_UNUSED(peer);
    struct ucred peerCredentials {};
    socklen_t size = sizeof peerCredentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peerCredentials,
                     &size) != 0)
        return false;
    return peerCredentials.uid == ::geteuid();
#elif defined(Q_OS_WIN)
    // The descriptor of a local socket is its pipe's handle there.
    return pipePeerIsCurrentUser(reinterpret_cast<void *>(socket.socketDescriptor()),
                                 peer == Peer::Client ? PipePeer::Client : PipePeer::Server);
#else
    Q_UNUSED(socket);
    Q_UNUSED(peer);
    return true;
#endif
}

void drop(QLocalSocket *socket) {
    socket->abort();
    socket->deleteLater();
}

} // namespace

QString SingleInstance::storeLocation() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvo"),
                     QStringLiteral("Kelvo Network Monitor"))
        .fileName();
}

SingleInstance::SingleInstance(const QString &folder)
    : m_folder(folder.isEmpty() ? defaultGuardFolder() : folder) {
    if (m_folder.isEmpty())
        return;
    const QString key = keyForStore();
    m_lockPath = QDir(m_folder).absoluteFilePath(key + QStringLiteral(".lock"));
#ifdef Q_OS_WIN
    m_serverName = key;
#else
    // An absolute path keeps the socket in the private folder instead of the
    // shared temporary folder.
    m_serverName = QDir(m_folder).absoluteFilePath(key + QStringLiteral(".socket"));
#endif
}

SingleInstance::~SingleInstance() {
    // The server goes first, so no request is accepted once the lock is gone.
    m_relistenTimer.reset();
    m_connections.clear();
    m_server.reset();
    m_lock.release();
}

void SingleInstance::setActivationHandler(std::function<void()> handler) {
    m_onActivate = std::move(handler);
}

void SingleInstance::setServerLimits(int maxConnections, int idleMs, int relistenMs) {
    m_maxConnections = std::max(1, maxConnections);
    m_idleMs = std::max(1, idleMs);
    m_relistenMs = std::max(1, relistenMs);
    if (m_relistenTimer)
        m_relistenTimer->setInterval(m_relistenMs);
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

SingleInstance::Role SingleInstance::start(int timeoutMs) {
    // Only a folder verified private now; never the current folder or a
    // shared one as a stand-in.
    if (!isPrivateFolder(m_folder)) {
        qWarning("No private folder for the one-instance guard (%s); running without it",
                 qPrintable(m_folder.isEmpty() ? QStringLiteral("none found") : m_folder));
        return Role::Primary;
    }
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        switch (m_lock.tryTake(m_lockPath)) {
        case InstanceLock::Result::Taken:
            m_guarding = true;
            listen();
            return Role::Primary;
        case InstanceLock::Result::Unusable:
            qWarning("The one-instance lock %s cannot be used; running without it",
                     qPrintable(m_lockPath));
            return Role::Primary;
        case InstanceLock::Result::Held:
            break;
        }
        // The holder may have taken the lock a moment ago and not listen yet,
        // or be ending: ask again, or take the lock once it is free.
        switch (askRunningInstance(int(deadline.remainingTime()))) {
        case Asked::Activated:
            return Role::Activated;
        case Asked::Refused:
            return Role::NoAnswer;
        case Asked::NotListening:
            break;
        }
        if (deadline.hasExpired())
            return Role::NoAnswer;
        QThread::msleep(20);
    }
}

void SingleInstance::listen() {
    if (!m_relistenTimer) {
        m_relistenTimer = std::make_unique<QTimer>();
        m_relistenTimer->setInterval(m_relistenMs);
        QObject::connect(m_relistenTimer.get(), &QTimer::timeout, m_relistenTimer.get(), [this] {
            if (!isListening())
                listen();
        });
        m_relistenTimer->start();
    }
    // The connections still open are the server's children and go with it;
    // their hooks, which would have forgotten them, go first.
    m_connections.clear();
    m_server.reset();
    // Holding the lock, no other instance serves this name: whatever is at
    // the socket path (a socket left by a killed instance, even a folder) can
    // go.
#ifndef Q_OS_WIN
    clearPath(m_serverName);
#endif
    QLocalServer::removeServer(m_serverName);
    auto server = std::make_unique<QLocalServer>();
    // Only this user may connect: a socket file of mode 0700 on Unix, a pipe
    // whose access list names this user alone on Windows.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        // Tried again by the timer; meanwhile later starts get no answer, but
        // this instance still owns the store.
        qWarning("The one-instance guard cannot listen at %s: %s", qPrintable(m_serverName),
                 qPrintable(server->errorString()));
        return;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [this] { acceptConnections(); });
    m_server = std::move(server);
}

void SingleInstance::acceptConnections() {
    // Queued connections may arrive after the server they belonged to has
    // been replaced.
    if (!m_server)
        return;
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(*socket, Peer::Client)) {
            drop(socket);
            continue;
        }
        // No request is longer than this; a client sending more is refused
        // anyway, so nothing beyond it needs to be kept.
        socket->setReadBufferSize(instance_protocol::activateRequest.size());
        m_connections.append(socket);
        QObject::connect(socket, &QObject::destroyed, m_server.get(),
                         [this, socket] { m_connections.removeOne(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [this, socket] { answer(socket); });
        // Idle connections each hold a file descriptor: without these limits
        // enough of them use up the process's descriptors, after which the
        // server stops and nothing can be saved any more.
        QTimer::singleShot(m_idleMs, socket, [socket] { drop(socket); });
        while (m_connections.size() > m_maxConnections)
            drop(m_connections.takeFirst());
        answer(socket);
    }
}

void SingleInstance::answer(QLocalSocket *socket) {
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    const QByteArray received = socket->peek(instance_protocol::activateRequest.size());
    switch (instance_protocol::judgeRequest(received)) {
    case Verdict::Incomplete:
        return;
    case Verdict::Refused:
        drop(socket);
        return;
    case Verdict::Accepted:
        break;
    }
    socket->read(received.size());
    if (m_onActivate)
        m_onActivate();
    socket->write(instance_protocol::activatedAnswer);
    socket->flush();
    socket->disconnectFromServer();
}

SingleInstance::Asked SingleInstance::askRunningInstance(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Asked::NotListening;
    if (!peerIsThisUser(socket, Peer::Server))
        return Asked::Refused;
    socket.write(instance_protocol::activateRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Asked::Refused;
    for (;;) {
        switch (instance_protocol::judgeAnswer(
            socket.peek(instance_protocol::activatedAnswer.size()))) {
        case Verdict::Accepted:
            return Asked::Activated;
        case Verdict::Refused:
            return Asked::Refused;
        case Verdict::Incomplete:
            break;
        }
        if (deadline.hasExpired())
            return Asked::Refused;
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
            // Closed without an answer: the instance is ending, or it let
            // this connection go to serve others. Ask again (or take over).
            return socket.state() == QLocalSocket::UnconnectedState && !deadline.hasExpired()
                       ? Asked::NotListening
                       : Asked::Refused;
        }
    }
}
