#pragma once

// A private settings folder for a test, on any platform.

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

// Points QSettings' user scope and the user data folder at a fresh temporary
// folder for the lifetime of the object, so a test never reads or writes the
// real user's settings or usage history.
class TempSettings {
public:
    TempSettings();
    ~TempSettings();
    // Path of the store file that SonderiWindow writes.
    QString storePath() const;
    // Removes the store file, so the next window starts from defaults.
    void clear();
    QString dir() const { return m_dir.path(); }
    // The user data folder (XDG_DATA_HOME) while this object lives.
    QString dataDir() const { return m_dir.path() + QStringLiteral("/data"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousDataHome;
};

// The program's own settings store, as the window opens it (inside a
// TempSettings this is the temporary one).
inline QSettings kelvoStore() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvo"),
                     QStringLiteral("Kelvo Network Monitor"));
}
