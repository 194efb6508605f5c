#pragma once

#include "history/rate_history.h"

#include <QColor>
#include <QVector>
#include <QWidget>

// A small line graph of the last five minutes of rates, newest on the right,
// scaled to the largest rate shown. It paints no background of its own, so it
// sits on whatever card holds it.
class RateGraph : public QWidget {
public:
    enum Series { Download = 1, Upload = 2, Both = 3 };

    explicit RateGraph(Series series, QWidget *parent = nullptr);
    void setSamples(const QVector<RateSample> &samples);
    // The largest rate the current scale reaches (0 when nothing is shown).
    quint64 scaleTop() const { return m_top; }

    QSize sizeHint() const override { return {140, 40}; }
    QSize minimumSizeHint() const override { return {48, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawSeries(class QPainter &p, bool download, const QColor &color) const;

    Series m_series;
    QVector<RateSample> m_samples;
    quint64 m_top = 0;
};
