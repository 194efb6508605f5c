#include "views/press_watch.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

PressWatch::PressWatch(QAbstractItemView *table, std::function<void()> rebuild)
    : QObject(table), m_viewport(table->viewport()), m_rebuild(std::move(rebuild)) {
    m_viewport->installEventFilter(this);
    m_giveUp.setSingleShot(true);
    connect(&m_giveUp, &QTimer::timeout, this, [this] { released(); });
}

bool PressWatch::deferRebuild() {
    if (!held())
        return false;
    m_rebuildWaits = true;
    if (!m_giveUp.isActive())
        m_giveUp.start(int(std::max<qint64>(0, m_longestHoldMs - m_pressedAt.elapsed())));
    return true;
}

bool PressWatch::held() const {
    return m_pressedAt.isValid() && m_pressedAt.elapsed() < m_longestHoldMs;
}

void PressWatch::released() {
    m_pressedAt.invalidate();
    m_giveUp.stop();
    if (!m_rebuildWaits)
        return;
    m_rebuildWaits = false;
    // After the view has handled the release: the click acts on the row it
    // was pressed on, and the rebuild follows it.
    QTimer::singleShot(0, this, [this] { m_rebuild(); });
}

bool PressWatch::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_pressedAt.start();
            // A new press holds for its own whole time, not for what was left
            // of an earlier one whose release never came.
            if (m_giveUp.isActive())
                m_giveUp.start(m_longestHoldMs);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
                released();
            break;
        // A menu opened by the press takes its release; a hidden table
        // sees none.
        case QEvent::ContextMenu:
        case QEvent::Hide:
            if (m_pressedAt.isValid())
                released();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
