/*
 * Table-driven checks of two functions called with plain values: frameEdgesAt, which tells what
 * border edges a point lies on, and resizedGeometry, which turns a drag of such edges into a new
 * rectangle. Both use the same edge flags, with 0 for no edge. The tables carry a set of edges as
 * int, so a single edge, a corner and 0 fit one column.
 */
#include "ui/frame_edges.h"

#include <QTest>

class FrameEdgesTest : public QObject {
    Q_OBJECT

private slots:
    void edgesAt_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("edges");
        QTest::newRow("inside") << QPoint(50, 50) << 0;
        QTest::newRow("left") << QPoint(0, 50) << int(Qt::LeftEdge);
        QTest::newRow("last pixel of the left border") << QPoint(4, 50) << int(Qt::LeftEdge);
        QTest::newRow("just inside the left border") << QPoint(5, 50) << 0;
        QTest::newRow("right") << QPoint(199, 50) << int(Qt::RightEdge);
        QTest::newRow("top") << QPoint(50, 2) << int(Qt::TopEdge);
        QTest::newRow("bottom") << QPoint(50, 96) << int(Qt::BottomEdge);
        QTest::newRow("top-left corner") << QPoint(1, 1) << int(Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("bottom-right corner")
            << QPoint(198, 98) << int(Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("outside") << QPoint(-1, 50) << 0;
        // Columns of a frame 200 wide run from 0 to 199, so 200 is already outside and gives no
        // edge.
        QTest::newRow("past the right side") << QPoint(200, 50) << 0;
    }
    void edgesAt() {
        QFETCH(QPoint, pos);
        QFETCH(int, edges);
        QCOMPARE(int(frameEdgesAt(QSize(200, 100), pos, 5)), edges);
    }

    void resized_data() {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("geometry");
        const int rb = int(Qt::RightEdge | Qt::BottomEdge);
        const int lt = int(Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("right and bottom grow") << rb << QPoint(30, 20) << QRect(100, 100, 430, 320);
        QTest::newRow("left and top grow, the far sides stay")
            << lt << QPoint(-30, -20) << QRect(70, 80, 430, 320);
        QTest::newRow("right stops at the minimum")
            << int(Qt::RightEdge) << QPoint(-500, 0) << QRect(100, 100, 300, 300);
        // The start rectangle spans x from 100 to 500. A left side moved by 500 would land at 600,
        // so it stops where the minimum width of 300 remains: 500 - 300 = 200.
        QTest::newRow("left stops at the minimum, the right side stays")
            << int(Qt::LeftEdge) << QPoint(500, 0) << QRect(200, 100, 300, 300);
        QTest::newRow("top stops at the minimum")
            << int(Qt::TopEdge) << QPoint(0, 400) << QRect(100, 150, 400, 250);
        QTest::newRow("no edge, no change") << 0 << QPoint(50, 50) << QRect(100, 100, 400, 300);
    }
    void resized() {
        QFETCH(int, edges);
        QFETCH(QPoint, delta);
        QFETCH(QRect, geometry);
        QCOMPARE(resizedGeometry(QRect(100, 100, 400, 300), Qt::Edges(edges), delta,
                                 QSize(300, 250)),
                 geometry);
    }
};

QTEST_APPLESS_MAIN(FrameEdgesTest)
#include "test_frame_edges.moc"
