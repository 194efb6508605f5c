#include "temp_settings.h"

#include <QFile>

TempSettings::TempSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

TempSettings::~TempSettings() = default;

QString TempSettings::storePath() const {
    return m_dir.path() + QStringLiteral("/Kelvo/Kelvo Network Monitor.conf");
}

void TempSettings::clear() {
    QFile::remove(storePath());
}
