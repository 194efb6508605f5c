/*
 * Decides from the shared prefix alone whether a message is whole, unfinished or wrong.
 */
#include "app/instance_protocol.h"

#include <algorithm>

namespace instance_protocol {

Verdict judge(const QByteArray &received, const QByteArray &expected) {
    const qsizetype n = std::min(received.size(), expected.size());
    if (QByteArrayView(received).first(n) != QByteArrayView(expected).first(n))
        return Verdict::Refused;
    // With nothing received n is 0, so the verdict is Incomplete.
    return n == expected.size() ? Verdict::Accepted : Verdict::Incomplete;
}

} // namespace instance_protocol
