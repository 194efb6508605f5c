#pragma once

// The lock of the one-instance guard: a file that the holder keeps open with
// an exclusive flock for as long as it runs. The system drops the flock when
// the holder ends in any way, so whoever can take it holds the lock; what the
// file says (a process id, a host name, its age) is never consulted, and no
// start ever removes a lock it does not hold. The holder writes its process
// id into the file for people looking at it, and removes the file when it
// lets go. On Windows, where files are not flocked, a QLockFile does the same.

#include <QString>

#include <memory>

class QLockFile;

class InstanceLock {
public:
    enum class Result {
        Taken,
        // Another process holds it.
        Held,
        // No lock can be made at that path (no permission, no locking on the
        // file system).
        Unusable,
    };

    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock at `path` without waiting. Anything at that path that is
    // not a plain file (a folder, a link, a socket) cannot be a lock and is
    // cleared away first; call this only for a path in a private folder.
    Result tryTake(const QString &path);
    void release();
    bool isHeld() const;

private:
    QString m_path;
#ifdef Q_OS_WIN
    std::unique_ptr<QLockFile> m_lock;
#else
    int m_fd = -1;
#endif
};

// Clears whatever is at `path` in a private folder: removes a file, a link
// or a socket, and a folder with everything in it. Returns true when nothing
// is left there.
bool clearPath(const QString &path);
