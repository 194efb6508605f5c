#pragma once

#include <QString>

// The one style sheet of the main window. It reaches every widget by type,
// object name or the "class" / "active" dynamic properties. Check boxes are
// drawn from the two images given (files), so that both states read clearly
// on the dark background.
QString windowStyleSheet(const QString &checkOffImage, const QString &checkOnImage);
