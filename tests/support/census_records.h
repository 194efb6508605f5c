#pragma once

// Records of a census, as a test puts them in place.

#include "app/records.h"

// One census record.
inline AppUsage censusRecord(const QString &name, quint32 pid, quint32 tcp = 1, quint32 udp = 0,
                             const QString &path = QString()) {
    AppUsage app;
    app.name = name;
    app.pid = pid;
    app.tcpCount = tcp;
    app.udpCount = udp;
    app.path = path;
    return app;
}
