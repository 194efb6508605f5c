#pragma once

#include <QString>

// The one style sheet of the main window. It reaches every widget by type,
// object name or the "class" / "active" dynamic properties.
QString windowStyleSheet();
