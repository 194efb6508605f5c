#pragma once

#include <QString>

// A new text widget (label or button) carrying the object name the window
// style sheet selects on.
template <typename Widget> Widget *namedWidget(const QString &text, const QString &objectName) {
    auto *widget = new Widget(text);
    widget->setObjectName(objectName);
    return widget;
}
