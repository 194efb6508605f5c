#pragma once

// A mouse press on a table that has not come up yet. A rebuild of the table
// meanwhile would put another application's row under the pointer, and the
// release (a check box ticked, a cell made current) would act on that one:
// the rebuild waits for the release and runs right after it.

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QAbstractItemView;
class QWidget;

class PressWatch : public QObject {
public:
    // Watches the viewport of `table`, which owns it; `rebuild` is what runs
    // after the release when a rebuild waited for it.
    PressWatch(QAbstractItemView *table, std::function<void()> rebuild);

    // True while a press on the table is held: the rebuild asked for now
    // is left until the release.
    bool deferRebuild();

    // A press whose release never reached the table (a menu opened on it
    // took the release) holds no rebuild back for longer than this.
    static constexpr qint64 longestHoldMs = 10000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool held() const;
    void released();

    QWidget *m_viewport;
    std::function<void()> m_rebuild;
    QElapsedTimer m_pressedAt; // invalid while no press is held
    bool m_rebuildWaits = false;
};
