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
