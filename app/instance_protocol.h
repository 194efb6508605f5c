#pragma once

// What a later start and the running instance say to each other over the
// instance socket. The later start sends one request; the running instance
// brings its window to the front, answers and closes. Both sides judge the
// bytes received so far with the same rule, so a message split into any
// number of pieces means the same as the whole.

#include <QByteArray>

namespace instance_protocol {

// The later start's request, and the running instance's answer to it.
inline const QByteArray activateRequest = QByteArrayLiteral("activate\n");
inline const QByteArray activatedAnswer = QByteArrayLiteral("activated\n");

enum class Verdict {
    // The bytes so far are the beginning of the message: wait for more.
    Incomplete,
    // The bytes begin with the whole message; anything after it is ignored.
    Accepted,
    // The bytes can never become the message.
    Refused,
};

// Looks at no more than `expected.size()` bytes of `received`.
Verdict judge(const QByteArray &received, const QByteArray &expected);

inline Verdict judgeRequest(const QByteArray &received) {
    return judge(received, activateRequest);
}
inline Verdict judgeAnswer(const QByteArray &received) {
    return judge(received, activatedAnswer);
}

} // namespace instance_protocol
