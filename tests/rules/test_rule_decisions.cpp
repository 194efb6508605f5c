// The profile presets and the rule actions on the settings and the rule
// store alone, without a window.
#include "census_records.h"
#include "rules/profile_presets.h"
#include "rules/rule_actions.h"

#include <QTest>

// The slots ending in _data fill a table of cases, and Qt Test runs the slot of the same name once
// for each row. A new case therefore needs only a new row, with its values in the order of the
// addColumn calls.
class RuleDecisionsTest : public QObject {
    Q_OBJECT

private slots:
    // The values each profile sets; fields it does not set keep the
    // deliberately odd values the test starts from.
    void presets_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("profile");
        // presets() builds its list in this same order, with the two bools as 0 or 1. Changing one
        // side alone would compare unrelated fields.
        QTest::addColumn<QList<int>>("values"); // refresh, limit, rows, compact, alerts, 80, 95
        using V = QList<int>;
        QTest::newRow("Balanced") << "Balanced"
                                  << "Balanced" << V{1000, 5000, 100, 0, 0, 61, 86};
        QTest::newRow("Gaming") << "Gaming"
                                << "Gaming" << V{500, 100000, 60, 1, 0, 61, 86};
        QTest::newRow("Work") << "Work"
                              << "Work" << V{1000, 2500, 120, 0, 0, 61, 86};
        QTest::newRow("Download") << "Download"
                                  << "Download" << V{750, 50000, 160, 1, 0, 61, 86};
        QTest::newRow("Strict sets the alerts") << "Strict"
                                                << "Strict" << V{500, 256, 80, 1, 1, 70, 90};
        // The profile column differs from the name here: the settings must record "Balanced", the
        // profile really applied, and not the unknown word.
        QTest::newRow("unknown name applies Balanced")
            << "Turbo"
            << "Balanced" << V{1000, 5000, 100, 0, 0, 61, 86};
        QTest::newRow("names are case-sensitive") << "strict"
                                                  << "Balanced" << V{1000, 5000, 100, 0, 0, 61, 86};
    }
    void presets() {
        QFETCH(QString, name);
        QFETCH(QString, profile);
        QFETCH(QList<int>, values);
        StoredSettings s;
        // The starting values decide what a row can prove. compactMode starts true, so the rows
        // that expect 0 show that it gets cleared, and 61 and 86 survive in each row except
        // Strict, the one profile that sets the thresholds.
        s.refreshIntervalMs = 3333;
        s.defaultLimitKbps = 7;
        s.maxTableRows = 11;
        s.compactMode = true;
        s.notificationsEnabled = false;
        s.notify80 = 61;
        s.notify95 = 86;
        s.monthlyLimitBytes = 12345;
        applyProfilePreset(name, s);
        QCOMPARE(s.currentProfile, profile);
        QCOMPARE(
            (QList<int>{s.refreshIntervalMs, s.defaultLimitKbps, s.maxTableRows, int(s.compactMode),
                        int(s.notificationsEnabled), s.notify80, s.notify95}),
            values);
        QCOMPARE(s.monthlyLimitBytes, quint64(12345)); // a profile sets nothing else
    }

    // One action on a rule "dlKbps 0 / ulKbps 40, nothing on"; the rule
    // afterwards as "dl ul blocked priority dlKbps ulKbps", "none" when gone.
    void actions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("rule");
        QTest::newRow("block") << "block"
                               << "a%1.exe blocked"
                               << "0 0 1 Normal 0 40";
        QTest::newRow("download limit takes the default") << "dl"
                                                          << "Download limit on for a%1.exe"
                                                          << "1 0 0 Normal 25 40";
        QTest::newRow("upload limit keeps its own value") << "ul"
                                                          << "Upload limit on for a%1.exe"
                                                          << "0 1 0 Normal 0 40";
        QTest::newRow("high") << "high"
                              << "High priority: a%1.exe"
                              << "0 0 0 High 0 40";
        QTest::newRow("low") << "low"
                             << "Low priority: a%1.exe"
                             << "0 0 0 Low 0 40";
        QTest::newRow("normal") << "normal"
                                << "Normal priority: a%1.exe"
                                << "0 0 0 Normal 0 40";
        QTest::newRow("reset") << "reset"
                               << "Rule reset: a%1.exe"
                               << "none";
        QTest::newRow("unknown word changes nothing") << "Block"
                                                      << ""
                                                      << "0 0 0 Normal 0 40";
    }
    void actions() {
        QFETCH(QString, action);
        QFETCH(QString, notice);
        QFETCH(QString, rule);
        const QString name = "a%1.exe"; // a name with a place marker stays as it is
        // operator[] creates a default rule and only ulKbps is changed, which gives "0 0 0 Normal
        // 0 40" as the starting point of each row.
        QMap<QString, AppRule> rules;
        rules[name].ulKbps = 40;
        // 25 is the default limit handed to the action. "dl" finds dlKbps at 0 and takes the 25,
        // while "ul" finds 40 and keeps it.
        QCOMPARE(applyRuleActionTo(rules, name, action, 25), notice);
        // constFind does not insert. Reading through rules[name] would put back the rule that
        // "reset" has just removed, and the "none" row could not be checked.
        const auto it = rules.constFind(name);
        const QString after = ruleText(it == rules.cend() ? nullptr : &it.value());
        QCOMPARE(after, rule);
        // The size shows that no second key was written beside the rule under test.
        QCOMPARE(rules.size(), it == rules.cend() ? 0 : 1);
    }

    // Starts from an empty map, because the unknown word in actions() meets a rule that already
    // exists and could not reveal one created by the lookup itself.
    void unknownActionLeavesNoRuleBehind() {
        QMap<QString, AppRule> rules;
        QVERIFY(applyRuleActionTo(rules, "new.exe", "explode", 5).isEmpty());
        QVERIFY(rules.isEmpty());
    }
};

// The functions under test work on plain data, so an application object without GUI support is
// enough.
QTEST_GUILESS_MAIN(RuleDecisionsTest)
#include "test_rule_decisions.moc"
