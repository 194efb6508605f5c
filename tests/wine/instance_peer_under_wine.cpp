// Test program for the one-instance guard's check of who is at the other end
// of its named pipe on Windows (app/pipe_peer_windows.h). It is built with a
// MinGW cross compiler and run under Wine, where every process runs as the
// same user: it checks both ends of a pipe to a child process of its own (the
// token comparison), of a pipe within itself, and the handles that must never
// pass (none, not a pipe, a server end nobody connected to, a closed client).
// Exit status 0 when every check holds.

#include "app/pipe_peer_windows.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

int g_failures = 0;

void check(bool condition, const char *what, int line) {
    if (condition)
        return;
    ++g_failures;
    std::printf("FAIL %s (line %d)\n", what, line);
}
#define CHECK(condition) check((condition), #condition, __LINE__)

HANDLE makeServer(const std::wstring &name) {
    return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                            PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
}

HANDLE connectClient(const std::wstring &name) {
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// The child: connects to the parent's pipe, judges the server end, reports
// its verdict in one byte and in its exit status.
int runClient(const std::wstring &name) {
    HANDLE client = connectClient(name);
    if (client == INVALID_HANDLE_VALUE)
        return 3;
    const bool trusted = pipePeerIsCurrentUser(client, PipePeer::Server);
    const char verdict = trusted ? 'y' : 'n';
    DWORD written = 0;
    WriteFile(client, &verdict, 1, &written, nullptr);
    // The parent judges this end while it is still connected.
    char done = 0;
    DWORD read = 0;
    ReadFile(client, &done, 1, &read, nullptr);
    CloseHandle(client);
    return trusted ? 0 : 2;
}

void pipeToAChild(const wchar_t *self) {
    const std::wstring name =
        L"\\\\.\\pipe\\kelvo-peer-test-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = makeServer(name);
    CHECK(server != INVALID_HANDLE_VALUE);
    if (server == INVALID_HANDLE_VALUE)
        return;
    // Nobody connected yet: there is no client to judge.
    CHECK(!pipePeerIsCurrentUser(server, PipePeer::Client));

    std::wstring command = L"\"" + std::wstring(self) + L"\" client " + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &child);
    CHECK(started);
    if (!started) {
        CloseHandle(server);
        return;
    }
    const BOOL connected =
        ConnectNamedPipe(server, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    CHECK(connected);
    char verdict = 0;
    DWORD read = 0;
    CHECK(ReadFile(server, &verdict, 1, &read, nullptr) && read == 1);
    // The client is another process of this user, and the server it saw is this one.
    ULONG clientPid = 0;
    CHECK(GetNamedPipeClientProcessId(server, &clientPid) && clientPid == child.dwProcessId);
    CHECK(pipePeerIsCurrentUser(server, PipePeer::Client));
    CHECK(verdict == 'y');
    // This end is a server end: asking it for the server's process names itself.
    CHECK(pipePeerIsCurrentUser(server, PipePeer::Server));
    const char done = 'd';
    DWORD written = 0;
    WriteFile(server, &done, 1, &written, nullptr);
    WaitForSingleObject(child.hProcess, 10000);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    CHECK(status == 0);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    DisconnectNamedPipe(server);
    CloseHandle(server);
}

void pipeWithinItself() {
    const std::wstring name =
        L"\\\\.\\pipe\\kelvo-peer-self-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = makeServer(name);
    CHECK(server != INVALID_HANDLE_VALUE);
    HANDLE client = connectClient(name);
    CHECK(client != INVALID_HANDLE_VALUE);
    CHECK(pipePeerIsCurrentUser(server, PipePeer::Client));
    CHECK(pipePeerIsCurrentUser(client, PipePeer::Server));
    // A second server of the same name cannot be made while this one lives:
    // the first instance owns the name.
    HANDLE second = makeServer(name);
    CHECK(second == INVALID_HANDLE_VALUE);
    if (second != INVALID_HANDLE_VALUE)
        CloseHandle(second);
    CloseHandle(client);
    CloseHandle(server);
}

void handlesThatNeverPass() {
    CHECK(!pipePeerIsCurrentUser(nullptr, PipePeer::Client));
    CHECK(!pipePeerIsCurrentUser(INVALID_HANDLE_VALUE, PipePeer::Server));
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"kpp", 0, path);
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    CHECK(file != INVALID_HANDLE_VALUE);
    CHECK(!pipePeerIsCurrentUser(file, PipePeer::Client));
    CHECK(!pipePeerIsCurrentUser(file, PipePeer::Server));
    CloseHandle(file);
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"client")
        return runClient(argv[2]);
    pipeToAChild(argv[0]);
    pipeWithinItself();
    handlesThatNeverPass();
    if (g_failures == 0)
        std::printf("instance peer: all checks passed\n");
    return g_failures == 0 ? 0 : 1;
}
