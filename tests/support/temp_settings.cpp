/*
 * Moves both QSettings user-scope formats and XDG_DATA_HOME into the object's temporary folder,
 * and gives the variable its earlier value back on destruction.
 */
#include "temp_settings.h"

#include <QFile>

TempSettings::TempSettings() : m_previousDataHome(qgetenv("XDG_DATA_HOME")) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    // The data folder (the usage history) goes here too.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir()));
}

TempSettings::~TempSettings() {
    // qgetenv returns an empty array for an unset variable too, so an empty one ends up unset.
    if (m_previousDataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_previousDataHome);
}

QString TempSettings::storePath() const {
    return m_dir.path() + QStringLiteral("/Kelvo/Kelvo Network Monitor.conf");
}

void TempSettings::clear() {
    QFile::remove(storePath());
}
