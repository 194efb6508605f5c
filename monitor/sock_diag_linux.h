#pragma once

// The kernel's socket tables through its socket-diagnostics netlink interface:
// the same sockets as proc/net/tcp and proc/net/udp, without the kernel
// formatting every row as text and the reader parsing it back.

#include "monitor/procfs_parsers_linux.h"

#include <QVector>

// Every IPv4 socket of `protocol` (IPPROTO_TCP or IPPROTO_UDP) in any state,
// as the rows the proc table would show, in the kernel's dump order. False
// when the interface is not available or the dump fails part way; the caller
// then reads the proc table instead.
bool readSockDiagTable(int protocol, QVector<ProcSocketLine> &lines);
