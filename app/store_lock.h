#pragma once

#include <QString>

// QSettings guards every write of its file with "<file>.lock" (a QLockFile).
// A process killed after creating that file but before recording its owner in
// it leaves an empty lock behind, and the next writer only dares to take such
// a lock over once it is 30 s old: until then every save blocks the GUI thread.
//
// Removes the lock at `lockPath` when it names no owner and no process holds
// it. A lock that names its owner is left to QLockFile, which already tells a
// dead owner from a live one. Returns true when a lock was removed.
bool releaseAbandonedLock(const QString &lockPath);

// The locks QSettings may leave beside `storeFile`: "<file>.lock" and the
// "<file>.lock.rmlock" (".rmlock.rmlock", ...) that QLockFile takes while it
// removes a stale lock.
void releaseAbandonedStoreLocks(const QString &storeFile);

// Whether a save of `storeFile` can go ahead now. QSettings waits for
// "<file>.lock" without any limit, on the GUI thread: a lock that never comes
// free (a folder in its place, a holder that does not let go) would stop the
// program for good. So before each save the abandoned locks are released and
// a lock someone holds is waited for at most `waitMs`; when it does not come
// free, `problem` says why, for the user, and the save should be skipped and
// tried again later.
struct StoreLockState {
    bool free = true;
    QString problem;
};
StoreLockState prepareStoreLock(const QString &storeFile, int waitMs);
