/*
 * Picks the folder for the guard's files by owner and mode bits. defaultGuardFolder gathers the
 * candidates; chooseGuardFolder takes the runtime folder as it stands or has makePrivateFolder
 * create or tighten the others in turn. isPrivateFolder has the last word on whichever folder is
 * chosen there.
 */
#include "app/private_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

bool isPrivateFolder(const QString &path) {
#ifdef Q_OS_UNIX
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    struct stat st {};
    // lstat does not follow a link at the end of the path, so a link fails the S_ISDIR test below.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
#else
    return !path.isEmpty() && QDir(path).exists();
#endif
}

bool makePrivateFolder(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Created with no group or other access from the first moment on.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // EEXIST says nothing about what is there, so type and owner are checked before chmod, which
    // would follow a link.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Masking with 0700 keeps the owner's bits as they are: 0755 becomes 0700, 0550 becomes 0500.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), st.st_mode & 0700) != 0)
        return false;
#else
    QDir().mkpath(path);
#endif
    return isPrivateFolder(path);
}

QString chooseGuardFolder(const QString &runtimeFolder, const QStringList &ownFolders) {
    if (isPrivateFolder(runtimeFolder))
        return runtimeFolder;
    for (const QString &folder : ownFolders) {
        if (makePrivateFolder(folder))
            return folder;
    }
    return QString();
}

QString defaultGuardFolder() {
#ifdef Q_OS_WIN
    return QDir::tempPath();
#else
    // Read directly: asking QStandardPaths for the runtime folder creates a
    // shared-temporary-folder fallback of its own when the variable is unset.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString own = QStringLiteral("/kelvo-network-monitor");
    QStringList ownFolders;
    for (const auto location :
         {QStandardPaths::GenericCacheLocation, QStandardPaths::GenericConfigLocation}) {
        const QString base = QStandardPaths::writableLocation(location);
        // An empty base would put the folder directly below the root.
        if (!base.isEmpty())
            ownFolders << base + own;
    }
    return chooseGuardFolder(runtime, ownFolders);
#endif
}
