#pragma once

// The header block of a page: its title over a one-line description on the
// left, a badge on the right.

#include <QString>

class QFrame;
class QHBoxLayout;

QHBoxLayout *makePageHeader(const QString &title, const QString &subtitle, QFrame *badge);
