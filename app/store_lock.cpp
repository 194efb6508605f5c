#include "app/store_lock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

// QLockFile records "pid\napp name\nhost name\n..." right after it has
// created the file and taken an flock on it.
bool namesOwner(const QByteArray &content) {
    const QList<QByteArray> lines = content.split('\n');
    if (lines.size() < 3)
        return false;
    bool isNumber = false;
    const qint64 pid = lines.first().toLongLong(&isNumber);
    return isNumber && pid > 0;
}

} // namespace

bool releaseAbandonedLock(const QString &lockPath) {
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(lockPath);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    // A live holder keeps an flock on the file for as long as it holds the
    // lock, so getting one here means nobody is writing the store.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        QByteArray content;
        char buffer[512];
        ssize_t n;
        while (content.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
            content.append(buffer, n);
        if (!namesOwner(content))
            removed = ::unlink(path.constData()) == 0;
    }
    ::close(fd);
    return removed;
#else
    Q_UNUSED(lockPath);
    return false;
#endif
}

void releaseAbandonedStoreLocks(const QString &storeFile) {
    // QLockFile guards the removal of a stale lock with "<lock>.rmlock", whose
    // own removal it guards with "<lock>.rmlock.rmlock", and so on: a run
    // killed while removing leaves a chain, in which an empty lock at any
    // depth holds up all above it. Released from the deepest up.
    constexpr int depth = 4;
    QString locks[depth];
    locks[0] = storeFile + QStringLiteral(".lock");
    for (int i = 1; i < depth; ++i)
        locks[i] = locks[i - 1] + QStringLiteral(".rmlock");
    for (int i = depth - 1; i >= 0; --i)
        releaseAbandonedLock(locks[i]);
}

StoreLockState prepareStoreLock(const QString &storeFile, int waitMs) {
    releaseAbandonedStoreLocks(storeFile);
    const QString lockPath = storeFile + QStringLiteral(".lock");
    const QFileInfo info(lockPath);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isSymLink() || !info.isFile())
        return {false, QStringLiteral("Settings are not saved: %1 is in the way of the store's "
                                      "lock file. Remove it to save again.")
                           .arg(QDir::toNativeSeparators(lockPath))};
    // Taken and given back at once; QSettings then takes it for itself.
    QLockFile probe(lockPath);
    if (probe.tryLock(waitMs)) {
        probe.unlock();
        return {};
    }
    return {false, QStringLiteral("Settings are not saved: another program holds %1. "
                                  "Trying again.")
                       .arg(QDir::toNativeSeparators(lockPath))};
}
