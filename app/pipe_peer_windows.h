#pragma once

// Who is at the other end of a connected named pipe, on Windows: the
// one-instance guard's local socket is a named pipe there, and pipe names are
// machine-wide, so any local user can create a pipe of the guard's name or
// connect to one. Plain Win32 with no Qt types, so that it builds and runs on
// its own (the Wine test program uses it directly).

// Which end of the pipe `pipe` is the other one.
enum class PipePeer {
    Client, // `pipe` is a server end: the process that connected to it
    Server, // `pipe` is a client end: the process that created the pipe
};

// True when the process at the other end of the connected pipe `pipe` (a
// HANDLE) runs as the same user as this process. False whenever that cannot
// be established: not a pipe, no such end, a process that cannot be opened or
// whose token cannot be read (one of another user, as a rule).
bool pipePeerIsCurrentUser(void *pipe, PipePeer peer);
