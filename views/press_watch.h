#pragma once

// A mouse press on a table that has not come up yet. A rebuild of the table
// meanwhile would put another application's row under the pointer, and the
// release (a check box ticked, a cell made current) would act on that one:
// the rebuild waits for the release and runs right after it.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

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

    // A press whose release never reaches the table (a menu opened on it, or
    // another program, took the release) holds the rebuild back for this
    // long at most; then the rebuild runs. Replaceable in tests.
    void setLongestHoldMs(int ms) { m_longestHoldMs = ms; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool held() const;
    void released();

    QWidget *m_viewport;
    std::function<void()> m_rebuild;
    QElapsedTimer m_pressedAt; // invalid while no press is held
    bool m_rebuildWaits = false;
    int m_longestHoldMs = 10000;
    QTimer m_giveUp; // ends a hold whose release never comes
};
