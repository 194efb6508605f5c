#pragma once

#include "history/rate_history.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;
class RateGraph;

// The floating always-on-top card that shows the current rates. It is a
// top-level tool window of its own, so the main window's style sheet does not
// reach it and it never keeps the program running on its own.
class MiniSpeedWidget : public QWidget {
public:
    MiniSpeedWidget();
    ~MiniSpeedWidget() override;

    // Shows one tick's download and upload byte counts as rates.
    void setSpeeds(quint64 downloadBytes, quint64 uploadBytes);
    // The last five minutes, drawn beside the rates.
    void setRateSamples(const QVector<RateSample> &samples);

    QLabel *dlLabel = nullptr;
    QLabel *ulLabel = nullptr;
    RateGraph *graph = nullptr;
    bool dragging = false;
    QPoint dragOffset;
    // Called when the desktop closes the card (see closeEvent).
    std::function<void()> closedByDesktop;

protected:
    // Closed by the desktop (Alt+F4, its window list): the mini monitor is
    // switched off in the window that shows it.
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
