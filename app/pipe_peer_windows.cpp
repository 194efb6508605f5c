/*
 * Tells whether the process at the other end of a named pipe runs as the same user as this one.
 * pipePeerIsCurrentUser gets the peer's process id from the pipe, opens that process and compares
 * the user SIDs of both tokens. A step that fails leads to false, by an early return or by an
 * empty buffer that sameUser turns down.
 */
#include "app/pipe_peer_windows.h"

#include <vector>

// After the standard headers, whose templates its min and max macros would
// otherwise break.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// Closes a handle when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~Handle() {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_handle; }
    // Overwrites the handle without closing it, so use it only on an empty Handle.
    HANDLE *out() { return &m_handle; }

private:
    HANDLE m_handle;
};

// The user of a process's token; empty when it cannot be read.
std::vector<unsigned char> tokenUser(HANDLE process) {
    Handle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.out()))
        return {};
    DWORD size = 0;
    // Asks for the size alone; this call is expected to fail, so `size` is checked instead of its
    // result.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER))
        return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

bool sameUser(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    if (a.empty() || b.empty())
        return false;
    // The SIDs point into the buffers, which must therefore outlive the comparison.
    PSID first = reinterpret_cast<const TOKEN_USER *>(a.data())->User.Sid;
    PSID second = reinterpret_cast<const TOKEN_USER *>(b.data())->User.Sid;
    return IsValidSid(first) && IsValidSid(second) && EqualSid(first, second);
}

} // namespace

bool pipePeerIsCurrentUser(void *pipe, PipePeer peer) {
    if (!pipe || pipe == INVALID_HANDLE_VALUE)
        return false;
    ULONG pid = 0;
    const BOOL known = peer == PipePeer::Client ? GetNamedPipeClientProcessId(pipe, &pid)
                                                : GetNamedPipeServerProcessId(pipe, &pid);
    if (!known || pid == 0)
        return false;
    if (pid == GetCurrentProcessId())
        return true;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.get())
        return false;
    return sameUser(tokenUser(process.get()), tokenUser(GetCurrentProcess()));
}
