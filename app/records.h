#pragma once

#include <QString>
#include <cstdint>

// One process that holds at least one IPv4 socket in the latest census.
struct AppUsage {
    QString name;
    QString path;
    quint32 pid = 0;
    quint32 tcpCount = 0;
    quint32 udpCount = 0;
};

// The indicators a user attaches to one application. They are recorded,
// shown and persisted; nothing here touches real traffic.
struct AppRule {
    bool dlLimit = false;
    bool ulLimit = false;
    bool blocked = false;
    QString priority = QStringLiteral("Normal");
    int dlKbps = 0;
    int ulKbps = 0;

    // A rule that carries no information and is therefore not stored.
    bool isEmpty() const {
        return !dlLimit && !ulLimit && !blocked && priority == QLatin1String("Normal") &&
               dlKbps <= 0 && ulKbps <= 0;
    }
};

// Switches one direction's limit on or off. A limit switched on without a
// value of its own takes the current default; switching off keeps the value.
inline void setLimit(bool &limitOn, int &kbps, bool on, int defaultKbps) {
    limitOn = on;
    if (on && kbps <= 0)
        kbps = defaultKbps;
}

// The limit a direction is shown with: its own value when set, else the default.
inline int effectiveLimit(int kbps, int defaultKbps) {
    return kbps > 0 ? kbps : defaultKbps;
}

// Byte count to text: "B", "KB", "MB", "GB", "TB" in steps of 1024, one decimal above bytes.
QString formatBytes(quint64 bytes);
