// The plan summary line, the in-window toast and the About text.
#include "app/sonderi_window.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>

#include <algorithm>

void SonderiWindow::updatePlanSummary() {
    if (!planSummaryLabel)
        return;
    planSummaryLabel->setText(QStringLiteral("Active profile: ") + currentProfile +
                              QStringLiteral(" / ") + formatBytes(monthlyLimitBytes) +
                              QStringLiteral(" allowance / resets on day ") +
                              QString::number(renewalDay) + QStringLiteral(" / alert levels ") +
                              QString::number(notify80) + QStringLiteral("% and ") +
                              QString::number(notify95) + QStringLiteral("%"));
}

void SonderiWindow::showToast(const QString &text) {
    if (!toastFrame || !toastLabel)
        return;
    toastLabel->setText(text);
    toastFrame->adjustSize();
    const QSize hint = toastFrame->sizeHint();
    const int width = std::clamp(hint.width(), 230, 360);
    const int height = std::max(hint.height(), 40);
    toastFrame->setFixedSize(width, height);
    const int parentWidth = centralWidget() ? centralWidget()->width() : this->width();
    toastFrame->move(std::max(parentWidth - 24 - width, 12), 46);
    toastFrame->show();
    toastFrame->raise();

    // The one hide timer (made with the frame) restarts with every toast, so
    // a later text is never cut short by the countdown of an earlier one.
    if (toastTimer)
        toastTimer->start();
}

void SonderiWindow::showAbout() {
    if (infoDetailsLabel)
        infoDetailsLabel->setText(
            QStringLiteral("Kelvo Network Monitor\n"
                           "Interactive desktop bandwidth control prototype.\n"
                           "Built with Qt/C++."));
    showStatus(QStringLiteral("About opened in Info View"));
}

void SonderiWindow::showStatus(const QString &text) {
    if (statusLabel)
        statusLabel->setText(text);
    statusHeldUntilMs = monotonicMs() + statusHoldMs;
}
