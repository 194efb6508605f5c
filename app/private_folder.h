#pragma once

// Folders that only the current user can reach, for files through which
// another local user must not be able to steer this program: the lock and
// the socket of the one-instance guard.

#include <QString>
#include <QStringList>

// True when `path` is a directory itself (not a symbolic link), owned by the
// current user, with no access at all for group or others. Always true on
// Windows, where the per-user folders are private by their access lists.
bool isPrivateFolder(const QString &path);

// Makes `path` a private folder of the program's own: creates it (and its
// parents) when missing, and takes group and other access away from a folder
// the current user owns. Never touches a folder someone else owns or a
// symbolic link. Returns isPrivateFolder(path) afterwards.
bool makePrivateFolder(const QString &path);

// Where the one-instance guard keeps its lock and socket: `runtimeFolder`
// when it is private (a session's runtime folder is made private by the
// system and is never changed here), otherwise the first of `ownFolders` that
// makePrivateFolder() can make private. Empty when there is none.
QString chooseGuardFolder(const QString &runtimeFolder, const QStringList &ownFolders);

// chooseGuardFolder() over $XDG_RUNTIME_DIR and a folder of the program's own
// below the user's cache folder, then below the user's configuration folder.
// On Windows the per-user temporary folder.
QString defaultGuardFolder();
