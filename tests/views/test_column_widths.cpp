/*
 * Checks how fitColumnWidths divides an available width among table columns, given the width each
 * one wants. Index 0 is the name column: with 0.35 as its share, it takes what the others leave
 * when all fit and is held to that share when they don't. Both tests are data driven, and the
 * second also passes the indexes of columns to serve first. The calls need no application object.
 */
#include "views/column_widths.h"

#include <QTest>

class ColumnWidthsTest : public QObject {
    Q_OBJECT

private slots:
    void fit_data() {
        QTest::addColumn<int>("available");
        QTest::addColumn<QVector<int>>("wanted");
        QTest::addColumn<QVector<int>>("widths");
        QTest::newRow("everything fits: the name takes the rest")
            << 600 << QVector<int>{300, 60, 60, 80} << QVector<int>{400, 60, 60, 80};
        QTest::newRow("fits exactly beside the name's share")
            << 600 << QVector<int>{300, 130, 130, 130} << QVector<int>{210, 130, 130, 130};
        // The name gets 600 * 0.35 = 210, leaving 390. The column wanting 50 stays whole, and the
        // other two split 340 into 170 each.
        QTest::newRow("too wide: the wide columns are cut to an even share")
            << 600 << QVector<int>{300, 300, 50, 330} << QVector<int>{210, 170, 50, 170};
        QTest::newRow("too wide everywhere: all cut evenly")
            << 600 << QVector<int>{300, 300, 150, 330} << QVector<int>{210, 130, 130, 130};
        // The name wants only 100 of its 210, so the others have 500: 150 and 60 stay whole and
        // the widest gets 290.
        QTest::newRow("a short name leaves its share to the others")
            << 600 << QVector<int>{100, 300, 150, 60} << QVector<int>{100, 290, 150, 60};
        QTest::newRow("rounding goes to the name")
            << 100 << QVector<int>{90, 50, 50} << QVector<int>{35, 32, 33};
        QTest::newRow("very narrow") << 10 << QVector<int>{10, 50, 50} << QVector<int>{4, 3, 3};
        QTest::newRow("the name alone") << 500 << QVector<int>{80} << QVector<int>{500};
        // With an available width of 0 the wanted widths come back unchanged.
        QTest::newRow("no width yet") << 0 << QVector<int>{80, 40} << QVector<int>{80, 40};
        QTest::newRow("no columns") << 500 << QVector<int>{} << QVector<int>{};
    }
    void fit() {
        QFETCH(int, available);
        QFETCH(QVector<int>, wanted);
        QFETCH(QVector<int>, widths);
        QCOMPARE(fitColumnWidths(available, wanted, 0.35), widths);
    }

    // Columns 1 and 2 are kept whole: they are served before the others.
    void keptWhole_data() {
        QTest::addColumn<int>("available");
        QTest::addColumn<QVector<int>>("wanted");
        QTest::addColumn<QVector<int>>("widths");
        QTest::newRow("everything fits: as without")
            << 600 << QVector<int>{300, 60, 60, 80} << QVector<int>{400, 60, 60, 80};
        QTest::newRow("too wide: the others are cut, the kept ones are whole")
            << 600 << QVector<int>{300, 150, 150, 100, 100} << QVector<int>{210, 150, 150, 45, 45};
        // Beside the name's 210 there is room for 390: column 1 takes 300, column 2 the last 90,
        // and column 3 gets 0.
        QTest::newRow("kept ones wider than the room: the first served first")
            << 600 << QVector<int>{300, 300, 300, 50} << QVector<int>{210, 300, 90, 0};
        QTest::newRow("the name keeps its share")
            << 100 << QVector<int>{90, 80, 80} << QVector<int>{35, 65, 0};
    }
    void keptWhole() {
        QFETCH(int, available);
        QFETCH(QVector<int>, wanted);
        QFETCH(QVector<int>, widths);
        QCOMPARE(fitColumnWidths(available, wanted, 0.35, {1, 2}), widths);
    }
};

QTEST_APPLESS_MAIN(ColumnWidthsTest)
#include "test_column_widths.moc"
