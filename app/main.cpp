#include "app/sonderi_window.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvo Network Monitor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvo"));
    SonderiWindow window;
    window.show();
    return QApplication::exec();
}
