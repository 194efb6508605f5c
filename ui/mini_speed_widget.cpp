#include "ui/mini_speed_widget.h"

#include "app/records.h"
#include "app/sonderi_window.h"
#include "ui/rate_graph.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const char *const miniStyleSheet = "QFrame#miniShell { background: #0e1324; border: 1px solid "
                                   "#33415f; border-radius: 14px; }"
                                   "QLabel#miniTitle { color: #e8eefc; font-size: 12px; "
                                   "font-weight: 700; }"
                                   "QLabel#miniRate { color: #80f8ff; font-size: 15px; "
                                   "font-weight: 700; }";

QLabel *rateLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("miniRate"));
    return label;
}

} // namespace

MiniSpeedWidget::MiniSpeedWidget() : QWidget(nullptr) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // A tool window does not take part in the last-window rule; say so
    // explicitly, so the card never keeps the program alive on its own.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(220, 92);

    // Only the rounded shell is painted; the window around it is transparent.
    auto *shell = new QFrame(this);
    shell->setObjectName(QStringLiteral("miniShell"));
    shell->setGeometry(0, 0, 220, 92);
    auto *column = new QVBoxLayout(shell);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(shell);
    icon->setFixedSize(24, 24);
    icon->setPixmap(QPixmap(assetPath(QStringLiteral("kelvo-site-icon.svg")))
                        .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    header->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Kelvo Mini"), shell);
    title->setObjectName(QStringLiteral("miniTitle"));
    header->addWidget(title);
    header->addStretch();
    column->addLayout(header);

    // The rates on the left, the last five minutes of them on the right,
    // within the card's fixed size.
    auto *rates = new QHBoxLayout;
    rates->setSpacing(8);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(8);
    dlLabel = rateLabel(QStringLiteral("DL 0 B/s"), shell);
    labels->addWidget(dlLabel);
    ulLabel = rateLabel(QStringLiteral("UL 0 B/s"), shell);
    labels->addWidget(ulLabel);
    rates->addLayout(labels);
    // The rates keep the width their text needs, also for the largest ones;
    // the graph takes what is left.
    graph = new RateGraph(RateGraph::Both, shell);
    graph->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rates->addWidget(graph, 1);
    column->addLayout(rates);

    setStyleSheet(QString::fromLatin1(miniStyleSheet));
}

MiniSpeedWidget::~MiniSpeedWidget() = default;

void MiniSpeedWidget::setSpeeds(quint64 downloadBytes, quint64 uploadBytes) {
    dlLabel->setText(QStringLiteral("DL ") + formatBytes(downloadBytes) + QStringLiteral("/s"));
    ulLabel->setText(QStringLiteral("UL ") + formatBytes(uploadBytes) + QStringLiteral("/s"));
}

void MiniSpeedWidget::setRateSamples(const QVector<RateSample> &samples) {
    graph->setSamples(samples);
}

// Hidden by the desktop, the card would stay on in the setting, the tray
// entry and the Control Center, come back at the next start, and the next
// toggle would only switch it off. Only a close from the window system (Alt+F4,
// the window list) is the user's; the program closes nothing it means to keep.
void MiniSpeedWidget::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    if (event->spontaneous() && closedByDesktop)
        closedByDesktop();
}

// Dragging follows the cursor from where the left button went down; the
// global position is rounded to whole pixels (QPointF::toPoint rounds half
// away from zero).
void MiniSpeedWidget::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The desktop moves the card where it can; Wayland allows nothing else.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging = true;
    dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MiniSpeedWidget::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - dragOffset);
    event->accept();
}

void MiniSpeedWidget::mouseReleaseEvent(QMouseEvent *event) {
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}
