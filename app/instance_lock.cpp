#include "app/instance_lock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

InstanceLock::InstanceLock() = default;

InstanceLock::~InstanceLock() {
    release();
}

bool clearPath(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    const QFileInfo after(path);
    return !after.exists() && !after.isSymLink();
}

#ifdef Q_OS_WIN

InstanceLock::Result InstanceLock::tryTake(const QString &path) {
    release();
    if (QFileInfo(path).isDir())
        clearPath(path);
    auto lock = std::make_unique<QLockFile>(path);
    // Only a holder that has ended makes the lock stale, never its age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_path = path;
        m_lock = std::move(lock);
        return Result::Taken;
    }
    return lock->error() == QLockFile::LockFailedError ? Result::Held : Result::Unusable;
}

void InstanceLock::release() {
    m_lock.reset();
    m_path.clear();
}

bool InstanceLock::isHeld() const {
    return m_lock != nullptr;
}

#else

namespace {

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

InstanceLock::Result InstanceLock::tryTake(const QString &path) {
    release();
    const QByteArray native = QFile::encodeName(path);
    // A few rounds are enough: each one that does not end is caused by
    // another start that changed the path meanwhile.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = ::open(native.constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            // A folder or a link where the lock belongs.
            if ((errno == EISDIR || errno == ELOOP || errno == ENXIO) && clearPath(path))
                continue;
            if (errno == EISDIR || errno == ELOOP || errno == ENXIO)
                return Result::Unusable;
            return errno == EEXIST ? Result::Held : Result::Unusable;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            // A named pipe or a device: opened, but not a lock either.
            ::close(fd);
            if (!clearPath(path))
                return Result::Unusable;
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Result::Held : Result::Unusable;
        }
        // A holder lets go by removing the file and then closing it. Whoever
        // opened the file before the removal gets the flock of a file that is
        // no longer the lock: only the file still at the path counts.
        struct stat current {};
        if (::stat(native.constData(), &current) != 0 || !sameFile(current, held)) {
            ::close(fd);
            continue;
        }
        const QByteArray note = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (::ftruncate(fd, 0) == 0 && ::write(fd, note.constData(), size_t(note.size())) < 0) {
            // The note is for people only; the flock is the lock.
        }
        m_fd = fd;
        m_path = path;
        return Result::Taken;
    }
    return Result::Held;
}

void InstanceLock::release() {
    if (m_fd < 0)
        return;
    // Removed while still held, so nobody takes a file that is going away.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool InstanceLock::isHeld() const {
    return m_fd >= 0;
}

#endif
