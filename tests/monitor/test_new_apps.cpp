/*
 * Checks which toast the window shows as applications come and go between ticks. The table-driven
 * test fills the window's app list by hand and calls the detection step directly, while the last
 * test changes the fake system and runs whole ticks. The window carries the known names from one
 * tick to the next, so each expected toast depends on the ticks before it. The window's own timer
 * is stopped during setup, so ticks happen only where a test asks for them.
 */
#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <memory>

using TickNames = QList<QStringList>;

class NewAppsTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> w;

    // The marker text keeps a missing label apart from an empty toast, so a row expecting silence
    // cannot pass just because no label exists.
    QString toastText() const {
        return w->toastLabel ? w->toastLabel->text() : QStringLiteral("<no toast label>");
    }
    void clearToast() {
        if (w->toastLabel)
            w->toastLabel->clear();
    }

protected:
    void setUp() override {
        w = std::make_unique<SonderiWindow>(fake->source());
        // A timer tick in between could take in a new name before the test looks for its toast.
        w->refreshTimer->stop();
    }
    void tearDown() override { w.reset(); }

private slots:

    // The names each census finds, one list per tick (a name twice is two
    // processes of one executable), and the toast each tick shows.
    void announcements_data() {
        QTest::addColumn<TickNames>("ticks");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("first tick is silent")
            << TickNames{{"firefox", "curl", "ssh"}} << QStringList{""};
        QTest::newRow("nothing new") << TickNames{{"ssh"}, {"ssh"}} << QStringList{"", ""};
        // Priming depends on a census having run, not on names having been found, so curl in the
        // second tick is announced instead of silently learned.
        QTest::newRow("an empty first tick still primes")
            << TickNames{{}, {"curl"}} << QStringList{"", "New network app: curl"};
        QTest::newRow("two new names: upper case comes first")
            << TickNames{{"base"}, {"base", "zoom", "Slack"}}
            << QStringList{"", "New network app: Slack"};
        // By code units C (U+0043) comes before a (U+0061) and c (U+0063), so Curl.exe wins over
        // apt and curl.
        QTest::newRow("two new names: code-unit order")
            << TickNames{{"base"}, {"base", "curl", "Curl.exe", "apt"}}
            << QStringList{"", "New network app: Curl.exe"};
        QTest::newRow("second process of a known name")
            << TickNames{{"firefox"}, {"firefox", "firefox"}} << QStringList{"", ""};
        // The second tick leaves only ssh known, which makes curl new again in the third.
        QTest::newRow("away for one tick, announced again")
            << TickNames{{"ssh", "curl"}, {"ssh"}, {"ssh", "curl"}}
            << QStringList{"", "", "New network app: curl"};
        QTest::newRow("one ends, another starts") << TickNames{{"ssh", "curl"}, {"ssh", "wget"}}
                                                  << QStringList{"", "New network app: wget"};
        QTest::newRow("an empty name is no app")
            << TickNames{{"ssh"}, {"ssh", ""}} << QStringList{"", ""};
        QTest::newRow("a name is not matched ignoring case")
            << TickNames{{"curl"}, {"Curl"}} << QStringList{"", "New network app: Curl"};
    }
    void announcements() {
        QFETCH(TickNames, ticks);
        QFETCH(QStringList, toasts);
        // Runs on across ticks, so a name that stays gets a new pid: ssh is 100 in one tick and
        // 101 in the next. Silence there shows that applications are matched by name.
        quint32 pid = 100;
        for (int i = 0; i < ticks.size(); ++i) {
            w->apps.clear();
            for (const QString &name : ticks[i]) {
                AppUsage app;
                app.name = name;
                app.pid = pid++;
                w->apps.append(app);
            }
            // Empties the label so that the text checked below can only come from this tick.
            clearToast();
            w->detectNewApps();
            QVERIFY(w->knownAppsPrimed);
            QVERIFY2(toastText() == toasts[i],
                     qPrintable(QStringLiteral("tick %1: %2").arg(i + 1).arg(toastText())));
        }
    }

    // The whole way from the census: a process that opens a socket between
    // two ticks is announced by the second one.
    void processOpeningASocketIsAnnounced() {
        fake->addProcess(200, QStringLiteral("sshd"), QStringLiteral("/usr/sbin/sshd"));
        fake->addTcpOwned(200, 22);
        clearToast();
        // This tick only primes the known names, so sshd stays silent although it already owns a
        // socket.
        w->tick();
        QCOMPARE(toastText(), QString());

        fake->addProcess(201, QStringLiteral("curl"), QStringLiteral("/usr/bin/curl"));
        fake->addTcpOwned(201, 40000);
        w->tick();
        QCOMPARE(toastText(), QStringLiteral("New network app: curl"));
    }
};

QTEST_MAIN(NewAppsTest)
#include "test_new_apps.moc"
