// The Rules Manager's row order, without a window: by name, or by the bytes
// of the current allowance period (the numbers, not the texts shown).
#include "rules/rules_order.h"

#include <QTest>

class RulesOrderTest : public QObject {
    Q_OBJECT

private slots:
    void order_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("ordered");
        const int name = int(RulesSortKey::Name);
        const int period = int(RulesSortKey::PeriodTotal);
        // As shown: big "1.2 MB", mid "900.0 KB", tiny "5 B", Idle and
        // quiet 0 (quiet has no total at all). By their texts "1.2 MB" <
        // "5 B" < "900.0 KB".
        QTest::newRow("name, A to Z, capitals among the rest")
            << name << true << QStringList{"big", "Idle", "mid", "quiet", "tiny"};
        QTest::newRow("name, Z to A")
            << name << false << QStringList{"tiny", "quiet", "mid", "Idle", "big"};
        QTest::newRow("period, largest first; no total is 0 B; ties by name")
            << period << false << QStringList{"big", "mid", "tiny", "Idle", "quiet"};
        QTest::newRow("period, smallest first; ties still by name")
            << period << true << QStringList{"Idle", "quiet", "tiny", "mid", "big"};
    }
    void order() {
        QFETCH(int, key);
        QFETCH(bool, ascending);
        QFETCH(QStringList, ordered);
        const QStringList names{"tiny", "quiet", "big", "mid", "Idle"};
        const QHash<QString, quint64> bytes{
            {"big", 1258291}, {"mid", 921600}, {"tiny", 5}, {"Idle", 0}};
        QCOMPARE(orderedRuleNames(names, bytes, {RulesSortKey(key), ascending}), ordered);
    }

    // Names equal but for case keep the order they came in, whichever way.
    void caseTwinsKeepTheirOrder() {
        const QStringList names{"tool", "Tool", "a"};
        QCOMPARE(orderedRuleNames(names, {}, {RulesSortKey::Name, true}),
                 (QStringList{"a", "tool", "Tool"}));
        QCOMPARE(orderedRuleNames(names, {}, {RulesSortKey::Name, false}),
                 (QStringList{"tool", "Tool", "a"}));
        QCOMPARE(
            orderedRuleNames(names, {{"Tool", 7}, {"tool", 7}}, {RulesSortKey::PeriodTotal, false}),
            (QStringList{"tool", "Tool", "a"}));
    }
};

QTEST_MAIN(RulesOrderTest)
#include "test_rules_order.moc"
