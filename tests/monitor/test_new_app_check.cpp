// Which application a census announces as new, without a window.
#include "monitor/new_apps.h"

#include <QTest>

// Each row hands checkForNewApps the known names, the primed flag and one census, then checks both
// results: the single name to announce and the set of names to know from then on.
class NewAppCheckTest : public QObject {
    Q_OBJECT

private slots:
    void announced_data() {
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<bool>("primed");
        QTest::addColumn<QStringList>("census"); // names in census order
        QTest::addColumn<QString>("announce");
        // Both names are unknown here, yet nothing is announced because primed is false.
        QTest::newRow("first census only learns")
            << QStringList{} << false << QStringList{"a", "b"} << "";
        QTest::newRow("nothing new")
            << QStringList{"a", "b"} << true << QStringList{"b", "a"} << "";
        QTest::newRow("one new") << QStringList{"a"} << true << QStringList{"a", "zoom"} << "zoom";
        // Z is U+005A and a is U+0061, so Zoom sorts before app although app comes earlier in the
        // census.
        QTest::newRow("several new: first in code-unit order, not census order")
            << QStringList{"a"} << true << QStringList{"app", "Zoom", "a"} << "Zoom";
        QTest::newRow("unnamed records are no application")
            << QStringList{"a"} << true << QStringList{"", "a"} << "";
        QTest::newRow("one that left and came back is new again")
            << QStringList{"b"} << true << QStringList{"a", "b"} << "a";
        QTest::newRow("names differ in case")
            << QStringList{"app"} << true << QStringList{"App"} << "App";
    }
    void announced() {
        QFETCH(QStringList, known);
        QFETCH(bool, primed);
        QFETCH(QStringList, census);
        QFETCH(QString, announce);
        QVector<AppUsage> apps;
        for (const QString &name : census) {
            AppUsage app;
            app.name = name;
            apps.append(app);
        }
        const NewAppCheck check =
            checkForNewApps(std::set<QString>(known.begin(), known.end()), primed, apps);
        QCOMPARE(check.announce, announce);
        // The returned names must be exactly this census's non-empty names, sorted and without
        // repeats. Known names that are absent drop out: with app known and App found, only App
        // remains.
        QStringList names(check.names.begin(), check.names.end());
        QStringList expected;
        for (const QString &name : census)
            if (!name.isEmpty() && !expected.contains(name))
                expected.append(name);
        std::sort(expected.begin(), expected.end());
        QCOMPARE(names, expected);
    }
};

QTEST_GUILESS_MAIN(NewAppCheckTest)
#include "test_new_app_check.moc"
