#include "app/single_instance.h"

#include "app/store_lock.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

namespace {

const QByteArray activateRequest = "activate\n";
const QByteArray activatedAnswer = "activated\n";

QString defaultFolder() {
#ifdef Q_OS_WIN
    // The per-user temporary folder; the runtime location there is the home.
    return QDir::tempPath();
#else
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

// A short name derived from the store's location. On Windows the store is a
// registry path under HKEY_CURRENT_USER, the same text for every user, and
// pipe names are machine-wide, so the user's home folder goes in as well.
QString keyForStore() {
    const QString identity = SingleInstance::storeLocation() + QLatin1Char('\n') + QDir::homePath();
    const QByteArray digest =
        QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kelvo-") + QString::fromLatin1(digest.left(16));
}

} // namespace

QString SingleInstance::storeLocation() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvo"),
                     QStringLiteral("Kelvo Network Monitor"))
        .fileName();
}

SingleInstance::SingleInstance(const QString &folder) {
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    const QString key = keyForStore();
    m_lockPath = QDir(dir).absoluteFilePath(key + QStringLiteral(".lock"));
#ifdef Q_OS_WIN
    m_serverName = key;
#else
    // An absolute path keeps the socket in the user's own folder instead of
    // the shared temporary folder.
    m_serverName = QDir(dir).absoluteFilePath(key + QStringLiteral(".socket"));
#endif
}

SingleInstance::~SingleInstance() {
    // The server goes first, so no request is accepted once the lock is gone.
    m_server.reset();
    m_lock.reset();
}

void SingleInstance::setActivationHandler(std::function<void()> handler) {
    m_onActivate = std::move(handler);
}

SingleInstance::Role SingleInstance::start(int timeoutMs) {
    QDir().mkpath(QFileInfo(m_lockPath).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // A running instance may hold the lock for days: only a dead holder (its
    // process id gone or taken by another program) makes the lock stale,
    // never its age.
    m_lock->setStaleLockTime(0);
    // So a lock that names no holder at all, left by an instance killed right
    // after creating it, would never turn stale and keep every start out.
    releaseAbandonedLock(m_lockPath);
    if (m_lock->tryLock(0)) {
        listen();
        return Role::Primary;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // The folder is unusable; run without the guard rather than not at all.
        m_lock.reset();
        return Role::Primary;
    }
    m_lock.reset();
    return askRunningInstance(timeoutMs);
}

void SingleInstance::listen() {
    // Holding the lock, no other instance serves this name: a socket file
    // left by a killed instance can be removed safely.
    QLocalServer::removeServer(m_serverName);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        // Later starts will not be answered, but this instance still owns
        // the store.
        m_server.reset();
        return;
    }
    QLocalServer *server = m_server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket,
                             [socket] { socket->deleteLater(); });
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket] { answer(socket); });
            answer(socket);
        }
    });
}

void SingleInstance::answer(QLocalSocket *socket) {
    if (!socket->canReadLine()) {
        // Nothing longer than the request is ever sent.
        if (socket->bytesAvailable() > activateRequest.size())
            socket->abort();
        return;
    }
    if (socket->readLine() == activateRequest) {
        if (m_onActivate)
            m_onActivate();
        socket->write(activatedAnswer);
        socket->flush();
    }
    socket->disconnectFromServer();
}

SingleInstance::Role SingleInstance::askRunningInstance(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The holder may have taken the lock a moment ago and not listen yet.
    for (;;) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return Role::NoAnswer;
        QThread::msleep(50);
    }
    socket.write(activateRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Role::NoAnswer;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Role::NoAnswer;
    }
    return socket.readLine() == activatedAnswer ? Role::Activated : Role::NoAnswer;
}
