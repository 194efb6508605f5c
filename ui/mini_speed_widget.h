#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;

// The floating always-on-top card that shows the current rates.
class MiniSpeedWidget : public QWidget {
public:
    MiniSpeedWidget();
    ~MiniSpeedWidget() override;

    void setSpeeds(quint64 downloadBytes, quint64 uploadBytes);

    QLabel *dlLabel = nullptr;
    QLabel *ulLabel = nullptr;
    bool dragging = false;
    QPoint dragOffset;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
