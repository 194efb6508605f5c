#pragma once

// Which interfaces carry the machine's metered traffic. Relays (bridges, veth
// pairs, VPN tunnels, VLANs, bond masters) carry the same bytes a second time,
// so only device-backed interfaces and modem links are counted automatically.
// Everything here is judged from the sysfs folder of an interface, by what can
// be read of it: a missing or unreadable file only means less is known.

#include "monitor/network_snapshot.h"

#include <QVector>

#include <string>
#include <string_view>
#include <vector>

// What one sys/class/net/<name> folder tells.
struct SysfsInterfaceFacts {
    bool hasType = false;
    quint64 type = 0; // ARPHRD_*
    std::string operstate;
    bool hasFlags = false;
    quint64 flags = 0;        // IFF_*
    bool hasDevice = false;   // a "device" entry: backed by hardware
    std::string devType;      // DEVTYPE= of uevent, "" when none
    bool hasBridge = false;   // bridge/
    bool hasBonding = false;  // bonding/
    bool hasTunFlags = false; // tun_flags
    bool hasWireless = false; // wireless/ or phy80211
    bool hasIfindex = false;
    quint64 ifindex = 0;
    bool hasIflink = false;
    quint64 iflink = 0; // the interface below it, for VLANs and the like
    std::string master; // name of the bridge or bond it is a port of, "" when none
};

// Reads the facts of an open sys/class/net/<name> folder; what cannot be read
// is left at its "not known" value.
void readSysfsInterfaceFacts(int devFd, SysfsInterfaceFacts &facts);
// The same in two parts. What the kernel fixed when it made the interface
// (its hardware type, index and lower link, its device type in uevent, the
// device link, the bridge, bonding, tun and wireless entries) stays the same
// for as long as its sysfs folder is listed; the flags, the state and the
// master it is a port of change while it lives. (A tun device's hardware
// type can be changed while it is down, which does not change its kind; an
// interface moved to another network namespace leaves this sysfs.) Each
// part sets only its own fields.
void readSysfsFixedFacts(int devFd, SysfsInterfaceFacts &facts);
void readSysfsChangingFacts(int devFd, SysfsInterfaceFacts &facts);

InterfaceKind linuxInterfaceKind(const SysfsInterfaceFacts &facts);

// Up and carrying traffic: operstate "up", or "unknown" (tunnels and PPP
// report no state) with the flags up and running; the loopback when it is up.
bool linuxInterfaceUp(const SysfsInterfaceFacts &facts);

// Device-backed interfaces of a carrying kind, and PPP links (a modem link is
// the metered link itself).
bool linuxCountedAutomatically(const SysfsInterfaceFacts &facts, InterfaceKind kind);

// The device name of each session in proc/net/pppoe, in file order. The header
// and malformed lines give none.
std::vector<std::string> parsePppoeDevices(std::string_view text);

// One interface of a reading with what the PPPoE rule needs to know of it.
struct LinuxInterface {
    std::string rawName;
    SysfsInterfaceFacts facts;
    InterfaceCounters counters;
};

// A PPPoE session is counted on its PPP interface; the Ethernet device under
// it carries the same bytes again, framed, so it is taken out of the automatic
// set. A session over a VLAN takes out the device below the VLAN.
void excludePppoeCarriers(QVector<LinuxInterface> &interfaces,
                          const std::vector<std::string> &pppoeDevices);
