// Placeholder definitions; replaced when this part of the window is built.
#include "app/sonderi_window.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

QString assetPathIn(const QString &dir, const QString &fileName) {
    const QString candidate = dir + QStringLiteral("/assets/") + fileName;
    if (QFile::exists(candidate))
        return candidate;
    return QDir(dir).absoluteFilePath(QStringLiteral("../qt/assets/") + fileName);
}
QString assetPath(const QString &fileName) {
    return assetPathIn(QCoreApplication::applicationDirPath(), fileName);
}
void SonderiWindow::buildUi() { setCentralWidget(new QWidget); }
QPushButton *SonderiWindow::makeNavButton(const QString &, const QString &, bool) { return nullptr; }
void SonderiWindow::showDashboardPage() {}
void SonderiWindow::showRulesPage() {}
void SonderiWindow::showSettingsPage() {}
void SonderiWindow::toggleMaximized() {}
bool SonderiWindow::eventFilter(QObject *watched, QEvent *event) {
    return QMainWindow::eventFilter(watched, event);
}
void SonderiWindow::mousePressEvent(QMouseEvent *event) { QMainWindow::mousePressEvent(event); }
void SonderiWindow::mouseReleaseEvent(QMouseEvent *event) { QMainWindow::mouseReleaseEvent(event); }
void SonderiWindow::mouseMoveEvent(QMouseEvent *event) { QMainWindow::mouseMoveEvent(event); }
