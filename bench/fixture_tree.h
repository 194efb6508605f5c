#pragma once

// Writes a fake /proc + /sys tree of a chosen size for the Linux snapshot
// source (LinuxSnapshotSource over that root), in the layout of the test fixtures: socket tables
// in proc/net/tcp and proc/net/udp, per process proc/<pid>/comm, an exe link
// and one fd link "socket:[inode]" per socket, and two interfaces (lo and
// eth0) below sys/class/net. Plain POSIX calls, so that 5,000 processes with
// ten sockets each are written in well under a second.

#include <string>

struct FixtureShape {
    int processes = 100;
    int socketsPerProcess = 10;
    unsigned firstPid = 1000;
};

// What a census of the tree must find for every process.
struct FixtureExpectation {
    int tcpPerProcess = 0;
    int udpPerProcess = 0;
};

FixtureExpectation fixtureExpectation(const FixtureShape &shape);

// The name the tree gives process number `index` (0-based): its comm text and
// the file name of its exe link.
std::string fixtureProcessName(int index);

// Creates the tree below `root` (which must exist and be empty). Returns false
// and fills `error` on the first failed write.
bool writeFixtureTree(const std::string &root, const FixtureShape &shape, std::string *error);

// Removes `root` and everything below it.
void removeFixtureTree(const std::string &root);
