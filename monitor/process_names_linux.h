#pragma once

// The executable path and name of each process a census names, kept from one
// census to the next with the identity of the process (as the socket owner
// lookup saw it, see ProcessIdentity): an unchanged process is not asked
// again. A path that cannot be read for lack of
// permission is remembered as such, with the short name read in its place.
// An exec that keeps every descriptor keeps the identity of a process, so the
// owner of the cache forgets everything at each complete read of the owners,
// which bounds how long such an exec goes unseen.

#include "monitor/socket_owners_linux.h"

#include <QString>

#include <functional>
#include <unordered_map>

class ProcessNameCache {
public:
    // Reads one text about a process; false (errno set) when it cannot.
    using Reader = std::function<bool(QString &)>;

    // The path of process `pid`'s executable, from `read` unless it was read
    // for the same identity before; empty when it cannot be read. An unknown
    // identity always reads.
    QString path(quint32 pid, ProcessIdentity identity, const Reader &read);
    // The same for the process's short name (proc's comm).
    QString name(quint32 pid, ProcessIdentity identity, const Reader &read);
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        ProcessIdentity identity;
        QString path;
        QString name;
        bool pathKnown = false; // read, or refused for lack of permission
        bool nameKnown = false;
    };
    // The entry of `pid` for `identity`, emptied when it was another's.
    Entry &entryFor(quint32 pid, ProcessIdentity identity);
    QString lookup(quint32 pid, ProcessIdentity identity, const Reader &read, QString Entry::*text,
                   bool Entry::*known, bool keepRefusal);

    std::unordered_map<quint32, Entry> m_entries;
};
