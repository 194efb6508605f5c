// The frameless window's own chrome: title bar, sidebar, page stack, toast
// frame and style sheet, plus page switching and dragging the window.
#include "app/sonderi_window.h"

#include "ui/frame_edges.h"
#include "ui/named_widget.h"
#include "ui/window_style.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

constexpr int titleBarHeight = 34;
// How far into the frameless window its border reaches for resizing.
constexpr int frameBorder = 5;
constexpr int toastDisplayMs = 2800;

// The cursor's global position, rounded half away from zero per coordinate.
QPoint globalCursor(const QMouseEvent *event) {
    const QPointF global = event->globalPosition();
    return QPoint(int(std::lround(global.x())), int(std::lround(global.y())));
}

QLabel *sidebarFoot(const QString &text) {
    return namedWidget<QLabel>(text, QStringLiteral("sidebarFoot"));
}

} // namespace

QString assetPathIn(const QString &dir, const QString &fileName) {
    const QString candidate = dir + QStringLiteral("/assets/") + fileName;
    if (QFile::exists(candidate))
        return candidate;
    return QDir(dir).absoluteFilePath(QStringLiteral("../qt/assets/") + fileName);
}

QString assetPath(const QString &fileName) {
    return assetPathIn(QCoreApplication::applicationDirPath(), fileName);
}

void SonderiWindow::buildUi() {
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    setCentralWidget(root);
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    // Title bar: the window has no system frame, so this strip is what the
    // user drags and double-clicks.
    titleBar = new QFrame;
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setFixedHeight(titleBarHeight);
    titleBar->installEventFilter(this);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(12, 0, 8, 0);
    titleLayout->setSpacing(8);
    titleLabel = new QLabel(windowTitleText);
    titleLabel->setObjectName(QStringLiteral("titleBarText"));
    // The title is whatever the user typed into the Control Center: shown as
    // typed, never as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->installEventFilter(this);
    titleLayout->addWidget(titleLabel);
    titleLayout->addStretch();
    QPushButton *minimizeButton =
        namedWidget<QPushButton>(QStringLiteral("-"), QStringLiteral("windowButton"));
    QPushButton *maximizeButton =
        namedWidget<QPushButton>(QStringLiteral("[]"), QStringLiteral("windowButton"));
    QPushButton *closeButton =
        namedWidget<QPushButton>(QStringLiteral("X"), QStringLiteral("windowButtonClose"));
    titleLayout->addWidget(minimizeButton);
    titleLayout->addWidget(maximizeButton);
    titleLayout->addWidget(closeButton);
    rootLayout->addWidget(titleBar);

    auto *body = new QWidget;
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    rootLayout->addWidget(body, 1);

    auto *sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(218);
    auto *sideLayout = new QVBoxLayout(sidebar);
    sideLayout->setContentsMargins(28, 26, 16, 24);
    sideLayout->setSpacing(18);

    auto *wordmark = new QLabel;
    wordmark->setObjectName(QStringLiteral("logoWordmark"));
    wordmark->setFixedSize(154, 62);
    wordmark->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A missing or unreadable file gives a null pixmap: the label stays empty.
    const QPixmap wordmarkImage(assetPath(QStringLiteral("kelvo-wordmark.svg")));
    if (!wordmarkImage.isNull())
        wordmark->setPixmap(
            wordmarkImage.scaled(154, 62, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    sideLayout->addWidget(wordmark, 0, Qt::AlignLeft);
    sideLayout->addSpacing(22);

    navDashboardButton = makeNavButton(QString(QChar(0x25C8)), QStringLiteral("Dashboard"), true);
    navRulesButton = makeNavButton(QString(QChar(0x2263)), QStringLiteral("Rules"), false);
    navSettingsButton = makeNavButton(QString(QChar(0x2699)), QStringLiteral("Settings"), false);
    navHistoryButton = makeNavButton(QString(QChar(0x25F7)), QStringLiteral("History"), false);
    sideLayout->addWidget(navDashboardButton);
    sideLayout->addWidget(navRulesButton);
    sideLayout->addWidget(navSettingsButton);
    sideLayout->addWidget(navHistoryButton);
    sideLayout->addSpacing(10);
    sideLayout->addWidget(sidebarFoot(QStringLiteral("Traffic control")), 0, Qt::AlignLeft);
    QLabel *footNote = sidebarFoot(
        QStringLiteral("Limits, blocking, and live activity are managed from Dashboard."));
    // The sidebar is far narrower than this sentence on one line; wrapping it
    // keeps it readable instead of cutting it off at the sidebar's edge.
    footNote->setWordWrap(true);
    sideLayout->addWidget(footNote, 0, Qt::AlignLeft);
    sideLayout->addStretch();
    sideLayout->addWidget(sidebarFoot(QStringLiteral("Running in background")), 0,
                          Qt::AlignHCenter);
    bodyLayout->addWidget(sidebar);

    pageStack = new QStackedWidget;
    pageStack->addWidget(buildDashboardPage());
    pageStack->addWidget(buildRulesPage());
    pageStack->addWidget(buildSettingsPage());
    pageStack->addWidget(buildHistoryPage());
    bodyLayout->addWidget(pageStack);

    // The toast floats over the pages: a child of the central widget that no
    // layout places; showToast sizes and moves it.
    toastFrame = new QFrame(root);
    toastFrame->setObjectName(QStringLiteral("toast"));
    auto *toastLayout = new QHBoxLayout(toastFrame);
    toastLayout->setContentsMargins(14, 9, 14, 9);
    toastLabel = new QLabel;
    toastLabel->setObjectName(QStringLiteral("toastText"));
    // Toasts carry process names, which any local user can choose.
    toastLabel->setTextFormat(Qt::PlainText);
    toastLayout->addWidget(toastLabel);
    // The toast is information, not a control: clicks and the typing that
    // follows them go to whatever it covers.
    toastFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    toastFrame->hide();

    // One hide timer for all toasts: every new toast restarts it, so each text
    // stays up for the full display time.
    toastTimer = new QTimer(this);
    toastTimer->setSingleShot(true);
    toastTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may end a toast early
    toastTimer->setInterval(toastDisplayMs);
    connect(toastTimer, &QTimer::timeout, this, [this] {
        if (toastFrame)
            // The toast is information, not a control: clicks and the typing that
            // follows them go to whatever it covers.
            toastFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
        toastFrame->hide();
    });

    connect(minimizeButton, &QPushButton::clicked, this, [this] { showMinimized(); });
    connect(maximizeButton, &QPushButton::clicked, this, [this] { toggleMaximized(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(navDashboardButton, &QPushButton::clicked, this, [this] { showDashboardPage(); });
    connect(navRulesButton, &QPushButton::clicked, this, [this] { showRulesPage(); });
    connect(navSettingsButton, &QPushButton::clicked, this, [this] { showSettingsPage(); });
    connect(navHistoryButton, &QPushButton::clicked, this, [this] { showHistoryPage(); });

    setStyleSheet(windowStyleSheet(assetPath(QStringLiteral("check-off.svg")),
                                   assetPath(QStringLiteral("check-on.svg"))));
    // Measured in the font the style sheet gives it.
    liveRateLabel->ensurePolished();
    liveRateLabel->setMinimumWidth(
        liveRateLabel->fontMetrics().horizontalAdvance(QStringLiteral("DL 1023.9 MB/s")) + 2);
}

QPushButton *SonderiWindow::makeNavButton(const QString &glyph, const QString &label,
                                          bool checked) {
    auto *button = new QPushButton(glyph + QStringLiteral("    ") + label);
    button->setProperty("class", QStringLiteral("nav"));
    button->setCheckable(true);
    button->setChecked(checked);
    return button;
}

namespace {

// The sidebar's buttons in the order of the pages they show.
QList<QPushButton *> navButtonsOf(const SonderiWindow &w) {
    return {w.navDashboardButton, w.navRulesButton, w.navSettingsButton, w.navHistoryButton};
}

// Shows one page of the stack and checks only its navigation button.
void switchPage(QStackedWidget *stack, int index, const QList<QPushButton *> &buttons) {
    if (stack)
        stack->setCurrentIndex(index);
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i])
            buttons[i]->setChecked(i == index);
}

} // namespace

void SonderiWindow::showDashboardPage() {
    switchPage(pageStack, 0, navButtonsOf(*this));
    // Its graphs were not fed while another page was shown.
    refreshRateGraphs();
}

void SonderiWindow::showRulesPage() {
    switchPage(pageStack, 1, navButtonsOf(*this));
    refreshRulesTable();
}

bool SonderiWindow::rulesPageShown() const {
    return pageStack && pageStack->currentIndex() == 1;
}

void SonderiWindow::showSettingsPage() {
    switchPage(pageStack, 2, navButtonsOf(*this));
    if (noTrayNoteLabel)
        noTrayNoteLabel->setVisible(!trayAvailable());
}

void SonderiWindow::showHistoryPage() {
    switchPage(pageStack, 3, navButtonsOf(*this));
    // The page shows what is written; write the minute so far first.
    flushHistory();
    refreshHistoryPage();
}

void SonderiWindow::toggleMaximized() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void SonderiWindow::beginTitleBarDrag(const QMouseEvent *event) {
    if (!isMaximized() && windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging = true;
    dragOffset = globalCursor(event) - frameGeometry().topLeft();
}

void SonderiWindow::watchFrameEdges() {
    // The border is watched on the native window, before any child widget
    // under the cursor sees the event.
    if (QWindow *window = windowHandle()) {
        window->removeEventFilter(this);
        window->installEventFilter(this);
    }
}

bool SonderiWindow::handleFrameEdgeEvent(QEvent *event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove &&
        event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);

    if (resizeEdges) {
        // A resize of our own is under way.
        if (event->type() == QEvent::MouseMove)
            setGeometry(resizedGeometry(resizeStartGeometry, resizeEdges,
                                        globalCursor(mouse) - resizeStartCursor, minimumSize()));
        else if (event->type() == QEvent::MouseButtonRelease)
            resizeEdges = {};
        return true;
    }
    if (isMaximized() || isFullScreen() || dragging)
        return false;

    const Qt::Edges edges = frameEdgesAt(size(), mouse->position().toPoint(), frameBorder);
    if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        if (edges)
            setCursor(frameEdgesCursor(edges));
        else if (testAttribute(Qt::WA_SetCursor))
            unsetCursor();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !edges)
        return false;
    if (windowHandle() && windowHandle()->startSystemResize(edges))
        return true;
    resizeEdges = edges;
    resizeStartGeometry = geometry();
    resizeStartCursor = globalCursor(mouse);
    return true;
}

bool SonderiWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched && watched == windowHandle())
        return handleFrameEdgeEvent(event) || QMainWindow::eventFilter(watched, event);
    if (!watched || (watched != titleBar && watched != titleLabel))
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        beginTitleBarDrag(mouse);
        return true;
    }
    case QEvent::MouseMove:
        if (!dragging || isMaximized())
            break;
        move(globalCursor(static_cast<QMouseEvent *>(event)) - dragOffset);
        return true;
    case QEvent::MouseButtonRelease:
        dragging = false;
        return true;
    case QEvent::MouseButtonDblClick:
        toggleMaximized();
        return true;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void SonderiWindow::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && event->position().y() <= titleBarHeight) {
        beginTitleBarDrag(event);
        event->accept();
        return;
    }
    QMainWindow::mousePressEvent(event);
}

void SonderiWindow::mouseMoveEvent(QMouseEvent *event) {
    if (dragging && !isMaximized()) {
        move(globalCursor(event) - dragOffset);
        event->accept();
        return;
    }
    QMainWindow::mouseMoveEvent(event);
}

void SonderiWindow::mouseReleaseEvent(QMouseEvent *event) {
    dragging = false;
    QMainWindow::mouseReleaseEvent(event);
}
