/*
 * Checks what applyProfile() does to a window: the values each preset writes, those it leaves
 * alone, and how they show in the form, timer, table and store. open() first seeds the store, then
 * builds the window, which loads that state, and adds a rule and 200 applications in memory. Tests
 * then call applyProfile() or change one of the two selectors and compare the window's members,
 * widgets and saved settings. The seeding must precede construction, or the alert values would not
 * reach the window.
 */
#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// What one profile leaves in the settings a profile may change.
struct ProfileValues {
    int refreshIntervalMs;
    int defaultLimitKbps;
    int maxTableRows;
    bool compactMode;
    bool notificationsEnabled;
    int notify80;
    int notify95;
};

// Filled by position, so the order here has to follow the fields of ProfileValues; two swapped
// integers would still compile.
ProfileValues valuesOf(const SonderiWindow &w) {
    return {w.refreshIntervalMs,    w.defaultLimitKbps, w.maxTableRows, w.compactMode,
            w.notificationsEnabled, w.notify80,         w.notify95};
}

// The widgets a profile writes to exist.
bool hasWidgets(const SonderiWindow &w) {
    // Checked at the start of a test, so that a window without one of these fails there instead of
    // crashing on a null pointer.
    return w.settingsProfileCombo && w.profileCombo && w.refreshEdit && w.limitKbpsEdit &&
           w.maxAppsEdit && w.compactRowsCheck && w.enableAlertsCheck && w.warningPercentEdit &&
           w.criticalPercentEdit && w.appTable && w.statusLabel && w.toastLabel &&
           w.planSummaryLabel;
}

} // namespace

// Lets addColumn() and QFETCH carry the struct as a test value. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ProfileValues)

class ProfilesTest : public FreshEnvironmentTest {
    Q_OBJECT

    std::unique_ptr<SonderiWindow> window;

    // A window whose alert settings differ from every preset, with a rule,
    // a non-default allowance and more applications than any row cap.
    SonderiWindow &open() {
        kelvoStore().setValue("notificationsEnabled", false);
        kelvoStore().setValue("notify80", 60);
        kelvoStore().setValue("notify95", 85);
        // 5 * 1024^3, more than 32 bits hold, hence the explicit quint64 on its way into the
        // QVariant.
        kelvoStore().setValue("monthlyLimitBytes", QVariant::fromValue<quint64>(5368709120ULL));
        kelvoStore().setValue("renewalDay", 9);
        kelvoStore().setValue("showSystemRow", true);
        window = std::make_unique<SonderiWindow>(fake->source());
        AppRule &rule = window->rules[QStringLiteral("game.exe")];
        rule.blocked = true;
        rule.dlLimit = true;
        rule.dlKbps = 300;
        rule.priority = QStringLiteral("High");
        // Names run from app000 to app199. The largest cap among the presets is 160, so 200
        // applications make the cap show in the table each time.
        for (int i = 0; i < 200; ++i)
            window->apps.append({QStringLiteral("app%1").arg(i, 3, 10, QLatin1Char('0')), QString(),
                                 quint32(1000 + i), 1, 0});
        return *window;
    }

protected:
    void tearDown() override { window.reset(); }

private slots:

    void presets_data() {
        QTest::addColumn<QString>("name");
        // Differs from `name` for the last two rows: a name that matches no preset exactly ends up
        // as Balanced, in the values as well as in the stored name.
        QTest::addColumn<QString>("applied");
        QTest::addColumn<ProfileValues>("values");
        // Alerts as the window was opened with (off, 60 and 85) unless the
        // profile sets them.
        QTest::newRow("Balanced") << "Balanced"
                                  << "Balanced"
                                  << ProfileValues{1000, 5000, 100, false, false, 60, 85};
        QTest::newRow("Gaming") << "Gaming"
                                << "Gaming" << ProfileValues{500, 100000, 60, true, false, 60, 85};
        QTest::newRow("Work") << "Work"
                              << "Work" << ProfileValues{1000, 2500, 120, false, false, 60, 85};
        QTest::newRow("Download") << "Download"
                                  << "Download"
                                  << ProfileValues{750, 50000, 160, true, false, 60, 85};
        // Turns alerts on and replaces 60 and 85 by 70 and 90; the other presets keep the alert
        // fields as found.
        QTest::newRow("Strict") << "Strict"
                                << "Strict" << ProfileValues{500, 256, 80, true, true, 70, 90};
        QTest::newRow("unknown name")
            << "Turbo"
            << "Balanced" << ProfileValues{1000, 5000, 100, false, false, 60, 85};
        QTest::newRow("names are case-sensitive")
            << "gaming"
            << "Balanced" << ProfileValues{1000, 5000, 100, false, false, 60, 85};
    }
    void presets() {
        QFETCH(QString, name);
        QFETCH(QString, applied);
        QFETCH(ProfileValues, values);
        SonderiWindow &w = open();
        QVERIFY(hasWidgets(w));
        // QMap shares its data until one side is written to, so this copy keeps the old rules
        // whatever applyProfile() does.
        const QMap<QString, AppRule> rulesBefore = w.rules;
        w.applyProfile(name);

        const ProfileValues now = valuesOf(w);
        QCOMPARE(now.refreshIntervalMs, values.refreshIntervalMs);
        QCOMPARE(now.defaultLimitKbps, values.defaultLimitKbps);
        QCOMPARE(now.maxTableRows, values.maxTableRows);
        QCOMPARE(now.compactMode, values.compactMode);
        QCOMPARE(now.notificationsEnabled, values.notificationsEnabled);
        QCOMPARE(now.notify80, values.notify80);
        QCOMPARE(now.notify95, values.notify95);
        QCOMPARE(w.currentProfile, applied);

        // Nothing else changes.
        QCOMPARE(w.monthlyLimitBytes, 5368709120ULL);
        QCOMPARE(w.renewalDay, 9);
        QCOMPARE(w.rules.keys(), rulesBefore.keys());
        const AppRule rule = w.rules.value(QStringLiteral("game.exe"));
        QVERIFY(rule.blocked && rule.dlLimit && !rule.ulLimit);
        QCOMPARE(rule.dlKbps, 300);
        QCOMPARE(rule.priority, QStringLiteral("High"));

        // Both selectors and the form show it.
        QVERIFY(w.settingsProfileCombo && w.profileCombo);
        QCOMPARE(w.settingsProfileCombo->currentText(), applied);
        QCOMPARE(w.profileCombo->currentText(), applied);
        QCOMPARE(w.refreshEdit->text(), QString::number(values.refreshIntervalMs));
        QCOMPARE(w.limitKbpsEdit->text(), QString::number(values.defaultLimitKbps));
        QCOMPARE(w.maxAppsEdit->text(), QString::number(values.maxTableRows));
        QCOMPARE(w.compactRowsCheck->isChecked(), values.compactMode);
        QCOMPARE(w.enableAlertsCheck->isChecked(), values.notificationsEnabled);
        QCOMPARE(w.warningPercentEdit->text(), QString::number(values.notify80));
        QCOMPARE(w.criticalPercentEdit->text(), QString::number(values.notify95));

        // It takes effect at once.
        QCOMPARE(w.refreshTimer->interval(), values.refreshIntervalMs);
        QVERIFY(w.appTable);
        QCOMPARE(w.appTable->verticalHeader()->defaultSectionSize(), values.compactMode ? 22 : 30);
        // The cap counts applications only; the system row, switched on in open(), comes on top.
        // Gaming thus gives 1 + 60 = 61 rows.
        QCOMPARE(w.appTable->rowCount(), 1 + values.maxTableRows);

        // Saved, announced.
        QCOMPARE(kelvoStore().value("currentProfile").toString(), applied);
        QCOMPARE(kelvoStore().value("refreshIntervalMs").toInt(), values.refreshIntervalMs);
        QCOMPARE(kelvoStore().value("notify80").toInt(), values.notify80);
        const QString message = QStringLiteral("Profile applied: ") + applied;
        QVERIFY(w.statusLabel && w.toastLabel);
        QCOMPARE(w.statusLabel->text(), message);
        QCOMPARE(w.toastLabel->text(), message);
        QVERIFY(w.planSummaryLabel);
        // Only the beginning is fixed; the separator belongs to it so that a longer profile name
        // cannot pass as a match.
        QVERIFY(w.planSummaryLabel->text().startsWith(QStringLiteral("Active profile: ") + applied +
                                                      QStringLiteral(" / ")));
    }

    void strictThenBalancedKeepsAlerts() {
        SonderiWindow &w = open();
        QVERIFY(hasWidgets(w));
        w.applyProfile(QStringLiteral("Strict"));
        w.applyProfile(QStringLiteral("Balanced"));
        // Balanced has no alert values of its own, so those of Strict stay and the 60 and 85 from
        // open() do not return. The interval going from 500 to 1000 shows that Balanced was
        // applied at all.
        QCOMPARE(w.notificationsEnabled, true);
        QCOMPARE(w.notify80, 70);
        QCOMPARE(w.notify95, 90);
        QCOMPARE(w.refreshIntervalMs, 1000);
        QCOMPARE(w.enableAlertsCheck->isChecked(), true);
        QCOMPARE(w.warningPercentEdit->text(), QStringLiteral("70"));
    }

    // Choosing a profile in either selector applies it and moves the other
    // selector along.
    void selectorsApply_data() {
        QTest::addColumn<bool>("fromControlCenter");
        QTest::newRow("Control Center selector") << true;
        QTest::newRow("dashboard selector") << false;
    }
    void selectorsApply() {
        QFETCH(bool, fromControlCenter);
        SonderiWindow &w = open();
        QVERIFY(hasWidgets(w));
        QVERIFY(w.settingsProfileCombo && w.profileCombo);
        QComboBox *chosen = fromControlCenter ? w.settingsProfileCombo : w.profileCombo;
        QComboBox *other = fromControlCenter ? w.profileCombo : w.settingsProfileCombo;
        // Works through the combo box's change signal, as applyProfile() is never called here; a
        // selector that is not connected would leave the window as it was.
        chosen->setCurrentText(QStringLiteral("Gaming"));
        QCOMPARE(w.currentProfile, QStringLiteral("Gaming"));
        QCOMPARE(w.refreshIntervalMs, 500);
        QCOMPARE(w.maxTableRows, 60);
        QCOMPARE(other->currentText(), QStringLiteral("Gaming"));
        QCOMPARE(w.toastLabel->text(), QStringLiteral("Profile applied: Gaming"));
        QCOMPARE(kelvoStore().value("currentProfile").toString(), QStringLiteral("Gaming"));
    }

    // A selector reporting the profile that is already current applies
    // nothing: settings changed since then stay, no toast, no save.
    void selectorReselectingCurrentDoesNothing_data() { selectorsApply_data(); }
    void selectorReselectingCurrentDoesNothing() {
        QFETCH(bool, fromControlCenter);
        SonderiWindow &w = open();
        QVERIFY(hasWidgets(w));
        QComboBox *chosen = fromControlCenter ? w.settingsProfileCombo : w.profileCombo;
        QVERIFY(chosen);
        // Set on the member alone, so the selector still shows another profile and choosing Work
        // does raise its signal. After applyProfile("Work") it would show Work already, no signal
        // would come and the handler would go untested.
        w.currentProfile = QStringLiteral("Work");
        w.refreshIntervalMs = 3000;
        w.toastLabel->setText(QStringLiteral("before"));
        chosen->setCurrentText(QStringLiteral("Work"));
        QCOMPARE(w.refreshIntervalMs, 3000);
        // Still the limit a fresh window has; applying Work would make it 2500.
        QCOMPARE(w.defaultLimitKbps, 5);
        QCOMPARE(w.toastLabel->text(), QStringLiteral("before"));
        // open() does not seed this key, so its presence would betray a save.
        QVERIFY(!kelvoStore().contains("currentProfile"));
    }

    // Applied directly (as the tray does), the current profile's values are
    // written again.
    void reapplyingRestoresPreset() {
        SonderiWindow &w = open();
        QVERIFY(hasWidgets(w));
        w.applyProfile(QStringLiteral("Download"));
        // Moved off Download's 750 and 160 while the profile name stays Download; an early return
        // for the current profile, as the selectors have, would leave 4000 and 500 in place.
        w.refreshIntervalMs = 4000;
        w.maxTableRows = 500;
        w.applyProfile(QStringLiteral("Download"));
        QCOMPARE(w.refreshIntervalMs, 750);
        QCOMPARE(w.maxTableRows, 160);
        QCOMPARE(w.refreshTimer->interval(), 750);
    }
};

QTEST_MAIN(ProfilesTest)
#include "test_profiles.moc"
