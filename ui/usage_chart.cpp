/*
 * Draws the history as stacked bars, with the allowance as a dashed line and, when
 * showsRunningTotal is true, a running total and its forecast on a second axis. setView stores the
 * data and asks for a repaint; paintEvent works out both scales from it afresh. The painting and
 * barAt share plotArea, so the bar a tooltip describes is the one under the pointer.
 */
#include "ui/usage_chart.h"

#include "app/records.h"
#include "history/allowance_period.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

const QColor gridColor(0x1f, 0x29, 0x37);
const QColor axisText(0x9a, 0xa7, 0xc7);
const QColor downloadColor(0x3b, 0x82, 0xf6);
const QColor uploadColor(0xa8, 0x55, 0xf7);
const QColor futureColor(0x18, 0x22, 0x35);
const QColor runningColor(0x22, 0xc5, 0x5e);
const QColor allowanceColor(0xf5, 0x9e, 0x0b);
const QColor overColor(0xef, 0x44, 0x44);

// A round scale top at or above `value`: 1, 2 or 5 times a power of 1024 or
// of 10 below it, so axis labels read as whole units.
double niceTop(double value) {
    if (value <= 0)
        return 1024.0;
    // unit becomes the largest power of 1024 that fits, step the largest power of 10 within it.
    // For 300 MiB, unit is 1048576, scaled 300 and step 100; 1 and 2 steps are too small, 5 are
    // enough, so the top is 500 MiB.
    double unit = 1.0;
    while (value / unit >= 1024.0)
        unit *= 1024.0;
    const double scaled = value / unit;
    double step = 1.0;
    while (step * 10.0 <= scaled)
        step *= 10.0;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * step >= scaled)
            return m * step * unit;
    return 10.0 * step * unit;
}

} // namespace

UsageChart::UsageChart(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
}

void UsageChart::setView(const HistoryView &view, quint64 allowance, quint64 projected) {
    m_view = view;
    m_allowance = allowance;
    m_projected = projected;
    update();
}

// The margins hold the labels: 62 pixels on the left, as much on the right only when the second
// axis is drawn, and 26 below. At least 10 pixels remain each way, so a tiny widget gives no zero
// or negative size to divide by.
QRectF UsageChart::plotArea() const {
    const double right = showsRunningTotal() ? 62.0 : 14.0;
    return QRectF(62.0, 14.0, std::max(10.0, width() - 62.0 - right),
                  std::max(10.0, height() - 14.0 - 26.0));
}

// Gives -1 outside the plot or without bars. With 7 bars on 700 pixels, a point 250 pixels in lies
// in bar 2. The clamp is for a point right on the right edge, which counts as inside but would
// give 7.
int UsageChart::barAt(const QPoint &point) const {
    const QRectF area = plotArea();
    if (m_view.bars.isEmpty() || !area.contains(point))
        return -1;
    const double slot = area.width() / m_view.bars.size();
    return std::clamp(int((point.x() - area.left()) / slot), 0, int(m_view.bars.size()) - 1);
}

bool UsageChart::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = barAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            // Ignoring the event lets Qt offer it to the parent widget; returning true keeps
            // QWidget from handling it as well.
            event->ignore();
            return true;
        }
        const HistoryBar &bar = m_view.bars[index];
        QToolTip::showText(help->globalPos(),
                           bar.title + QStringLiteral("\nDownload ") + formatBytes(bar.rx) +
                               QStringLiteral("\nUpload ") + formatBytes(bar.tx),
                           this);
        return true;
    }
    return QWidget::event(event);
}

void UsageChart::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plotArea();
    const int count = int(m_view.bars.size());
    if (count == 0)
        return;

    quint64 largest = 0;
    for (const HistoryBar &bar : m_view.bars)
        largest = std::max(largest, bar.total());
    // Only this range measures the allowance against single bars. It then counts towards the
    // scale, so its line stays inside the plot even when all bars are lower.
    const bool allowanceOnBars = m_view.range == HistoryRange::Last12Months && m_allowance > 0;
    const double barTop =
        niceTop(double(allowanceOnBars ? std::max(largest, m_allowance) : largest));

    // Running total through the present, for the right axis.
    QVector<quint64> running;
    quint64 sum = 0;
    // Ends at the current bar, so the line does not run on into future bars; a negative currentBar
    // leaves the list empty and sum at 0.
    for (int i = 0; i <= m_view.currentBar && i < count; ++i)
        running.push_back(sum += m_view.bars[i].total());
    // Covers the total so far, the allowance and the forecast, so none of their lines leaves the
    // plot.
    const double runTop = niceTop(double(std::max({sum, m_allowance, m_projected, quint64(1)})));

    // Grid and left axis.
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    for (int step = 0; step <= 4; ++step) {
        const double y = area.bottom() - area.height() * step / 4.0;
        p.setPen(QPen(gridColor, 1));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(axisText);
        p.drawText(QRectF(0, y - 8, area.left() - 8, 16), Qt::AlignRight | Qt::AlignVCenter,
                   formatRoundedBytes(quint64(barTop * step / 4.0)));
        if (showsRunningTotal()) {
            p.setPen(runningColor.darker(115));
            p.drawText(QRectF(area.right() + 8, y - 8, 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       formatRoundedBytes(quint64(runTop * step / 4.0)));
        }
    }

    // Bars, and every nth label so that labels never run into each other.
    const double slot = area.width() / count;
    const double barWidth = std::max(2.0, slot * 0.68);
    // Each label gets at least 28 pixels: slots 10 pixels wide give 2.8, rounded up to every third
    // bar.
    const int labelEvery = std::max(1, int(std::ceil(28.0 / slot)));
    for (int i = 0; i < count; ++i) {
        const HistoryBar &bar = m_view.bars[i];
        const double x = area.left() + slot * i + (slot - barWidth) / 2.0;
        if (bar.future) {
            p.fillRect(QRectF(x, area.bottom() - 3, barWidth, 3), futureColor);
        } else {
            const double down = area.height() * double(bar.rx) / barTop;
            const double up = area.height() * double(bar.tx) / barTop;
            QColor d = downloadColor;
            QColor u = uploadColor;
            if (i != m_view.currentBar) {
                d = d.darker(125);
                u = u.darker(125);
            }
            p.fillRect(QRectF(x, area.bottom() - down, barWidth, down), d);
            // Upload starts where download ends, so the two stack up to one bar.
            p.fillRect(QRectF(x, area.bottom() - down - up, barWidth, up), u);
        }
        if (i % labelEvery == 0 || i == m_view.currentBar) {
            // Regular labels too close to the current bar give way to its label: with every third
            // bar labelled and bar 10 current, 9 and 12 are skipped.
            if (i != m_view.currentBar && m_view.currentBar >= 0 &&
                std::abs(i - m_view.currentBar) < labelEvery)
                continue;
            p.setPen(i == m_view.currentBar ? QColor(0xf4, 0xf7, 0xff) : axisText);
            p.drawText(QRectF(area.left() + slot * i - 20, area.bottom() + 4, slot + 40, 18),
                       Qt::AlignHCenter | Qt::AlignTop, bar.label);
        }
    }

    auto runY = [&](double bytes) { return area.bottom() - area.height() * bytes / runTop; };
    auto barY = [&](double bytes) { return area.bottom() - area.height() * bytes / barTop; };
    auto centre = [&](int i) { return area.left() + slot * (i + 0.5); };

    // The allowance.
    if (m_allowance > 0 && (showsRunningTotal() || allowanceOnBars)) {
        const double y =
            showsRunningTotal() ? runY(double(m_allowance)) : barY(double(m_allowance));
        p.setPen(QPen(allowanceColor, 1.5, Qt::DashLine));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        // Labelled at the end of the axis it is measured on.
        p.setPen(allowanceColor);
        const QRectF label = showsRunningTotal() ? QRectF(area.right() - 266, y - 17, 260, 15)
                                                 : QRectF(area.left() + 6, y - 17, 260, 15);
        p.drawText(label, (showsRunningTotal() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom,
                   QStringLiteral("Allowance ") + formatRoundedBytes(m_allowance));
    }

    if (!showsRunningTotal() || running.isEmpty())
        return;
    // Running total through today, then the forecast to the period's end.
    QPainterPath path;
    path.moveTo(area.left(), area.bottom());
    for (int i = 0; i < running.size(); ++i)
        path.lineTo(centre(i), runY(double(running[i])));
    p.setPen(QPen(runningColor, 2.2));
    p.drawPath(path);
    const QPointF now(centre(int(running.size()) - 1), runY(double(sum)));
    // Set only after the path is drawn, because drawPath would otherwise fill the area under the
    // line too.
    p.setBrush(runningColor);
    p.drawEllipse(now, 3.5, 3.5);
    // There is no forecast line when the forecast is not above the sum, or when the current bar is
    // the last and no bar is left to draw towards.
    if (m_projected > sum && running.size() < count) {
        const QPointF end(centre(count - 1), runY(double(m_projected)));
        const QColor ahead =
            m_allowance > 0 && m_projected > m_allowance ? overColor : runningColor;
        p.setPen(QPen(ahead, 1.8, Qt::DotLine));
        p.drawLine(now, end);
        p.setBrush(ahead);
        p.drawEllipse(end, 3, 3);
    }
}
