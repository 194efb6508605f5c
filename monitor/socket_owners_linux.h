#pragma once

// Which process owns a socket: Linux keeps no owner with the socket, so the
// owners are found by walking every process's open file descriptors once.

#include <QtGlobal>

#include <vector>

// Finds the owner of each of `inodes` (ascending, unique, none 0) by one pass
// over <proc>/<pid>/fd, where `procFd` is the open proc folder. Returns the
// owners in the order of `inodes`, 0 where no process was seen holding it.
// When several processes share a socket the lowest pid owns it. Processes
// whose fd folder cannot be read (another user's, or one that has just ended)
// are passed over.
std::vector<quint32> findSocketOwners(int procFd, const std::vector<quint64> &inodes);
