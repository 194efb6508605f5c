#pragma once

// A main window for widget tests, built over a private settings folder and an
// empty fake system, with its refresh timer stopped so that no tick replaces
// the records a test puts in place.

#include "app/sonderi_window.h"
#include "census_records.h"
#include "fixtures.h"

#include <QTimer>

template <typename Window = SonderiWindow> struct WindowHarness : TestEnvironment {
    Window window{system.source()};
    WindowHarness() { window.refreshTimer->stop(); }
};
