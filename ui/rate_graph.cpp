/*
 * Turns a list of timed rates into one or two filled lines. setSamples keeps the samples, works
 * out the common scale and asks for a repaint; paintEvent later calls drawSeries once for each
 * chosen direction. Both lines are divided by the same m_top, so their heights can be compared.
 */
#include "ui/rate_graph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor downloadColor(0x60, 0xa5, 0xfa);
const QColor uploadColor(0xc0, 0x84, 0xfc);

} // namespace

RateGraph::RateGraph(Series series, QWidget *parent) : QWidget(parent), m_series(series) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(QStringLiteral("Last five minutes"));
}

void RateGraph::setSamples(const QVector<RateSample> &samples) {
    m_samples = samples;
    quint64 top = 0;
    // Only the chosen directions count, so a hidden one cannot flatten the line that is shown.
    for (const RateSample &s : m_samples) {
        if (m_series & Download)
            top = std::max(top, s.download);
        if (m_series & Upload)
            top = std::max(top, s.upload);
    }
    m_top = top;
    update();
}

// Needs at least one sample and a non-zero m_top, which paintEvent checks first.
void RateGraph::drawSeries(QPainter &p, bool download, const QColor &color) const {
    const QRectF area = QRectF(rect()).adjusted(1, 2, -1, -1);
    const qint64 newest = m_samples.last().ms;
    auto pointOf = [&](const RateSample &s) {
        // Age 0 lies on the right edge and a full spanMs on the left; half a span at half of m_top
        // lands in the middle.
        const double age = double(newest - s.ms) / double(RateHistory::spanMs);
        const double value = double(download ? s.download : s.upload) / double(m_top);
        return QPointF(area.right() - age * area.width(), area.bottom() - value * area.height());
    };
    QPainterPath line;
    line.moveTo(pointOf(m_samples.first()));
    for (int i = 1; i < m_samples.size(); ++i)
        line.lineTo(pointOf(m_samples[i]));
    QPainterPath fill = line;
    fill.lineTo(area.right(), area.bottom());
    fill.lineTo(pointOf(m_samples.first()).x(), area.bottom());
    fill.closeSubpath();
    QColor shade = color;
    shade.setAlpha(50);
    p.fillPath(fill, shade);
    p.setPen(QPen(color, 1.6));
    p.drawPath(line);
}

void RateGraph::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A faint base line, so an idle graph still reads as a graph.
    p.setPen(QPen(QColor(0x33, 0x41, 0x5f), 1));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    if (m_samples.size() < 2 || m_top == 0)
        return;
    if (m_series & Upload)
        drawSeries(p, false, uploadColor);
    if (m_series & Download)
        drawSeries(p, true, downloadColor);
}
