/*
 * Path and name requests share one lookup, told by member pointers which text and known flag to
 * use; a known entry is answered without calling the reader.
 */
#include "monitor/process_names_linux.h"

#include <cerrno>

ProcessNameCache::Entry &ProcessNameCache::entryFor(quint32 pid, ProcessIdentity identity) {
    Entry &entry = m_entries[pid];
    // A reused pid brings another identity, so path and name are dropped together.
    if (entry.identity != identity)
        entry = Entry{identity, {}, {}, false, false};
    return entry;
}

QString ProcessNameCache::lookup(quint32 pid, ProcessIdentity identity, const Reader &read,
                                 QString Entry::*text, bool Entry::*known, bool keepRefusal) {
    QString got;
    if (!identity.known()) {
        read(got);
        return got;
    }
    Entry &entry = entryFor(pid, identity);
    // After a remembered refusal the stored text is empty, and that is what comes back.
    if (entry.*known)
        return entry.*text;
    if (read(got)) {
        entry.*text = got;
        entry.*known = true;
    } else if (keepRefusal && (errno == EACCES || errno == EPERM)) {
        // Another user's process: it stays unreadable while it is the same.
        entry.*known = true;
    }
    return got;
}

QString ProcessNameCache::path(quint32 pid, ProcessIdentity identity, const Reader &read) {
    return lookup(pid, identity, read, &Entry::path, &Entry::pathKnown, true);
}

QString ProcessNameCache::name(quint32 pid, ProcessIdentity identity, const Reader &read) {
    // A failed read of the name is not remembered, so the next lookup tries again.
    return lookup(pid, identity, read, &Entry::name, &Entry::nameKnown, false);
}
