#pragma once

// Process names and paths come from whatever any local user ran, so they may
// hold newlines, escape characters or bidirectional overrides. These turn such
// a text into what the window shows of it: one line, every invisible or
// control character spelt out, right-to-left text kept from reordering what
// surrounds it.

#include <QString>

// The text as the window shows it: line breaks, control characters and
// invisible formatting characters become visible escapes ("\n", "\x1B",
// "<U+202E>"), as does each byte of a name that is not UTF-8 ("\xFF", see
// app/lossless_names.h); a text with right-to-left characters is wrapped in a
// first-strong isolate. With `maxLength` > 0 a longer result is cut in the
// middle to that many characters (an escape counts as one and is never cut),
// an ellipsis marking the cut.
QString displayText(const QString &text, int maxLength = 0);

// How many characters of a name a toast or the status line shows at most.
constexpr int toastNameLength = 40;
