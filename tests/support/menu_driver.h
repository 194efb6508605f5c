#pragma once

// Driving a modal popup menu from a test: the menu runs its own event loop,
// so a timer finds it once it is up.

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>

// Calls `open`, which may run a modal menu. While the menu runs, a timer hands
// it to `use` and then closes it. Returns whether a menu opened.
inline bool driveMenu(const std::function<void()> &open, const std::function<void(QMenu *)> &use) {
    bool opened = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        opened = true;
        use(menu);
        menu->close();
    });
    poll.start();
    open();
    return opened;
}
