#pragma once

#include "history/history_view.h"

#include <QWidget>

// The History page's bar chart: one stacked bar (download below, upload on
// top) per span of the range. For the allowance period it adds the running
// total, the allowance and the forecast to the period's end on a scale of
// their own (right axis); for months the allowance is a line on the bars'
// scale, since each bar is a whole period.
class UsageChart : public QWidget {
public:
    explicit UsageChart(QWidget *parent = nullptr);

    // `projected` is the forecast for the period's end (ThisPeriod only).
    void setView(const HistoryView &view, quint64 allowance, quint64 projected);
    const HistoryView &view() const { return m_view; }
    // Index of the bar under a point of the widget, -1 outside the bars.
    int barAt(const QPoint &point) const;

    QSize minimumSizeHint() const override { return {360, 200}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF plotArea() const;
    bool showsRunningTotal() const { return m_view.range == HistoryRange::ThisPeriod; }

    HistoryView m_view;
    quint64 m_allowance = 0;
    quint64 m_projected = 0;
};
