#pragma once

// A main window for widget tests, built over a private settings folder and an
// empty fake system, with its refresh timer stopped so that no tick replaces
// the records a test puts in place.

#include "app/sonderi_window.h"
#include "fixtures.h"

#include <QTimer>

template <typename Window = SonderiWindow> struct WindowHarness {
    TempSettings settings;
    FakeSystem system;
    Window window{system.source()};
    WindowHarness() { window.refreshTimer->stop(); }
};

// One census record.
inline AppUsage censusRecord(const QString &name, quint32 pid, quint32 tcp = 1, quint32 udp = 0,
                             const QString &path = QString()) {
    AppUsage app;
    app.name = name;
    app.pid = pid;
    app.tcpCount = tcp;
    app.udpCount = udp;
    app.path = path;
    return app;
}
