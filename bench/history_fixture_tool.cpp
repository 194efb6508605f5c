// Writes a usage history for screenshots and measurements:
//   kelvo-history-fixture <database> [days] [applications] [--every-step] [--end <ISO time>]
// The history ends now, or at the given local time; an existing database is
// added to.

#include "history_fixture.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    HistoryFixtureShape shape;
    shape.everyNameEveryStep = args.removeAll(QStringLiteral("--every-step")) > 0;
    QDateTime end = QDateTime::currentDateTime();
    if (const qsizetype at = args.indexOf(QStringLiteral("--end")); at >= 0 && at + 1 < args.size()) {
        end = QDateTime::fromString(args[at + 1], Qt::ISODate);
        args.remove(at, 2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: kelvo-history-fixture <database> [days] [applications] "
                             "[--every-step] [--end <ISO time>]\n");
        return 2;
    }
    if (args.size() > 1)
        shape.days = args[1].toInt();
    if (args.size() > 2)
        shape.applications = args[2].toInt();
    if (!end.isValid() || !fillHistoryFixture(args[0], end, shape)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(args[0]));
        return 1;
    }
    return 0;
}
