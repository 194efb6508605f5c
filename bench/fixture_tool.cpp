// Writes a fake /proc + /sys tree for profiling the Linux snapshot source by
// hand, e.g. with perf or callgrind on a census of a chosen size.
//
//   kelvo-bench-fixture DIR [-n processes] [-k sockets-per-process]
//
// DIR is created when missing and must be empty otherwise.

#include "fixture_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isEmptyDir(const char *path) {
    DIR *dir = ::opendir(path);
    if (!dir)
        return false;
    int entries = 0;
    while (const dirent *entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++entries;
    ::closedir(dir);
    return entries == 0;
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: kelvo-bench-fixture DIR [-n processes] [-k sockets-per-process]\n");
    std::exit(2);
}

int count(const char *text) {
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 1000000)
        usage();
    return static_cast<int>(value);
}

} // namespace

int main(int argc, char **argv) {
    FixtureShape shape;
    int opt;
    while ((opt = ::getopt(argc, argv, "n:k:h")) != -1) {
        if (opt == 'n')
            shape.processes = count(optarg);
        else if (opt == 'k')
            shape.socketsPerProcess = count(optarg);
        else
            usage();
    }
    if (optind + 1 != argc)
        usage();
    const char *root = argv[optind];
    if (::mkdir(root, 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "kelvo-bench-fixture: %s: %s\n", root, std::strerror(errno));
        return 1;
    }
    if (!isEmptyDir(root)) {
        std::fprintf(stderr, "kelvo-bench-fixture: %s is not an empty folder\n", root);
        return 1;
    }
    std::string error;
    if (!writeFixtureTree(root, shape, &error)) {
        std::fprintf(stderr, "kelvo-bench-fixture: %s\n", error.c_str());
        return 1;
    }
    const FixtureExpectation e = fixtureExpectation(shape);
    std::printf("%s: %d processes, %d TCP and %d UDP sockets each\n", root, shape.processes,
                e.tcpPerProcess, e.udpPerProcess);
    return 0;
}
