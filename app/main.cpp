#include "app/single_instance.h"
#include "app/sonderi_window.h"
#include "app/termination_signals.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvo Network Monitor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvo"));

    // One instance per settings store, decided before anything reads the
    // store: a second start brings the running window to the front and ends.
    SingleInstance instance;
    switch (instance.start()) {
    case SingleInstance::Role::Activated:
        return 0;
    case SingleInstance::Role::NoAnswer:
        return 1;
    case SingleInstance::Role::Primary:
        break;
    }

    SonderiWindow window;
    instance.setActivationHandler([&window] { window.showMainWindow(); });
    // A logout, `kill` or a closed terminal ends the program as its Exit
    // command does: with the last save.
    TerminationSignals endSignals([&window](int) { window.exitApplication(); });
    window.show();
    return QApplication::exec();
}
