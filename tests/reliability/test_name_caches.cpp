// The dashboard's caches keyed by application name (paths and icons) stay
// bounded however many distinct names the processes of the machine bring.

#include "window_harness.h"

#include <QTest>

namespace {

// The limit past which the caches forget names (views/dashboard_table.cpp).
constexpr qsizetype cacheLimit = 2048;
constexpr int namesPerRound = 20;

// One census: a process that runs all along and a batch of new names.
QVector<AppUsage> census(int round) {
    QVector<AppUsage> apps;
    apps.append(censusRecord(QStringLiteral("steady"), 1, 3, 0, QStringLiteral("/usr/bin/steady")));
    for (int i = 0; i < namesPerRound; ++i) {
        const int n = round * namesPerRound + i;
        apps.append(censusRecord(QStringLiteral("churn-%1").arg(n), quint32(100 + i), 1, 0,
                                 QStringLiteral("/opt/churn-%1").arg(n)));
    }
    return apps;
}

} // namespace

class NameCachesTest : public QObject {
    Q_OBJECT

private slots:
    // Rounds of new names, and whether the caches had to forget on the way.
    void caches_data() {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<bool>("forgets");
        QTest::newRow("below the limit nothing is forgotten")
            << int(cacheLimit / namesPerRound) - 2 << false;
        QTest::newRow("past the limit only running and ruled names stay")
            << int(cacheLimit / namesPerRound) * 3 / 2 << true;
    }
    void caches() {
        QFETCH(int, rounds);
        QFETCH(bool, forgets);
        WindowHarness<> h;
        SonderiWindow &w = h.window;
        // A ruled application that is listed once and then stops running.
        w.apps = census(0);
        w.apps.append(censusRecord(QStringLiteral("ruled"), 2, 1, 0, QStringLiteral("/bin/ruled")));
        w.rules[QStringLiteral("ruled")].blocked = true;
        w.refreshDashboard();
        const qint64 steadyIcon = w.appIcons.value(QStringLiteral("steady")).cacheKey();

        for (int round = 1; round < rounds; ++round) {
            w.apps = census(round);
            w.refreshDashboard();
            QVERIFY2(w.appPaths.size() <= cacheLimit && w.appIcons.size() <= cacheLimit,
                     qPrintable(QStringLiteral("round %1: %2 paths, %3 icons")
                                    .arg(round)
                                    .arg(w.appPaths.size())
                                    .arg(w.appIcons.size())));
        }

        // The running application keeps the icon decided for it at first.
        QCOMPARE(w.appIcons.value(QStringLiteral("steady")).cacheKey(), steadyIcon);
        QCOMPARE(w.appPaths.value(QStringLiteral("steady")), QStringLiteral("/usr/bin/steady"));
        QCOMPARE(w.appPaths.value(QStringLiteral("ruled")), QStringLiteral("/bin/ruled"));
        // Every name of the current census is known.
        for (const AppUsage &app : std::as_const(w.apps))
            QVERIFY(w.appPaths.contains(app.name) && w.appIcons.contains(app.name));
        // The first churned name is gone only once the limit was passed.
        QCOMPARE(w.appPaths.contains(QStringLiteral("churn-0")), !forgets);
        QCOMPARE(w.appIcons.contains(QStringLiteral("churn-0")), !forgets);
        if (!forgets)
            QCOMPARE(w.appPaths.size(), qsizetype(rounds * namesPerRound + 2));
    }
};

QTEST_MAIN(NameCachesTest)
#include "test_name_caches.moc"
