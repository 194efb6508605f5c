// Placeholder definitions; replaced when the mini monitor is built.
#include "ui/mini_speed_widget.h"

MiniSpeedWidget::MiniSpeedWidget() : QWidget(nullptr) {}
MiniSpeedWidget::~MiniSpeedWidget() = default;
void MiniSpeedWidget::setSpeeds(quint64, quint64) {}
void MiniSpeedWidget::mousePressEvent(QMouseEvent *event) {
    QWidget::mousePressEvent(event);
}
void MiniSpeedWidget::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
}
void MiniSpeedWidget::mouseMoveEvent(QMouseEvent *event) {
    QWidget::mouseMoveEvent(event);
}
