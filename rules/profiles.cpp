// Placeholder definitions; replaced when this part of the window is built.
#include "app/sonderi_window.h"

void SonderiWindow::applyProfile(const QString &) {}
