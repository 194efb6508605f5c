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

// Byte count to text: "B", "KB", "MB", "GB", "TB" in steps of 1024, one decimal above bytes.
QString formatBytes(quint64 bytes);
