#pragma once

// Pure parsers of the kernel's socket-diagnostics messages: the datagrams of
// a dump reply and those of the TCP destroy notifications. They take any
// bytes at all, at any alignment, and never read past what they are given.

#include "monitor/procfs_parsers_linux.h"

#include <QVector>

#include <cstddef>

enum class DiagReplyPart {
    More,   // the dump goes on in the next datagram
    Done,   // the dump ended
    Failed, // the kernel reported an error or the datagram is malformed
};

// One datagram of the reply to the dump request numbered `sequence`: appends
// a row for each IPv4 or IPv6 socket, with its cookie and, where the reply
// carries a tcp_info long enough to hold them, its payload counters.
// Messages of other requests, of other families or too short for a socket
// record are skipped; a message that claims to be longer than the datagram
// fails the part, since the sockets it held would be lost without a word.
DiagReplyPart parseSockDiagReply(const void *data, std::size_t size, quint32 sequence,
                                 QVector<ProcSocketLine> &lines);

// One datagram of TCP destroy notifications: appends a row for each closing
// IPv4 or IPv6 socket (no inode: the kernel sends none). False when part of
// the datagram could not be read (a message longer than what is left), so
// that some closing sockets may be missing.
bool parseTcpDestroyNotifications(const void *data, std::size_t size,
                                  QVector<ProcSocketLine> &closed);
