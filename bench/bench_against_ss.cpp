// The standard tool doing the same census (socket tables plus the owning
// processes), and our census and tick measured in turn with it, so that both
// sides of each ratio meet the same load of the machine.

#include "bench_support.h"

#include "app/sonderi_window.h"
#include "monitor/fs_io_linux.h"
#include "monitor/network_snapshot_linux.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The time of one run is the CPU time of the ss process itself (user +
// system, from wait4), reported as manual time.
void BM_SsCensus(benchmark::State &state) {
    for (auto _ : state) {
        const double seconds = ssCensusCpuSeconds();
        if (seconds < 0) {
            state.SkipWithError("ss -tuanp could not be run (iproute2 missing?)");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_SsCensus)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each iteration runs ss once and then `ours` once. The benchmark's time is
// our CPU time (the whole process, manual time); the counters give the CPU
// time of ss over the same iterations and the ratio of the two sums.
template <typename Ours> void againstSs(benchmark::State &state, Ours ours) {
    double oursTotal = 0;
    double ssTotal = 0;
    for (auto _ : state) {
        const double ss = ssCensusCpuSeconds();
        if (ss < 0) {
            state.SkipWithError("ss -tuanp could not be run (iproute2 missing?)");
            return;
        }
        const double start = processCpuSeconds();
        ours();
        const double spent = processCpuSeconds() - start;
        state.SetIterationTime(spent);
        oursTotal += spent;
        ssTotal += ss;
        drainEvents();
    }
    const double runs = double(state.iterations());
    state.counters["ss_ms"] = ssTotal / runs * 1e3;
    state.counters["ours_ms"] = oursTotal / runs * 1e3;
    state.counters["ratio"] = ssTotal > 0 ? oursTotal / ssTotal : 0;
}

void BM_CensusAgainstSs(benchmark::State &state) {
    auto window = makeBenchWindow();
    againstSs(state, [&] {
        QVector<AppUsage> apps = window->scanApplications();
        benchmark::DoNotOptimize(apps.constData());
    });
}
BENCHMARK(BM_CensusAgainstSs)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The same census with nothing carried over from an earlier one: the first
// census of a run, and the complete read the census repeats every 30 s.
void BM_CensusFreshAgainstSs(benchmark::State &state) {
    auto window = makeBenchWindow();
    againstSs(state, [&] {
        window->snapshotSource = std::make_unique<LinuxSnapshotSource>();
        QVector<AppUsage> apps = window->scanApplications();
        benchmark::DoNotOptimize(apps.constData());
    });
}
BENCHMARK(BM_CensusFreshAgainstSs)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The census on a kernel before 6.2, whose fd folders report no count of
// their descriptors: each folder listed to count them (listed:1), against a
// fresh walk at every census (listed:0), as such kernels had before.
void BM_CensusOlderKernelAgainstSs(benchmark::State &state) {
    const bool listed = state.range(0) != 0;
    auto window = makeBenchWindow();
    auto source = std::make_unique<LinuxSnapshotSource>(
        QStringLiteral("/"),
        listed ? LinuxSnapshotSource::OwnerWalk::Automatic : LinuxSnapshotSource::OwnerWalk::Fresh);
    source->owners().folderSizeCounts = [](int) { return false; };
    window->snapshotSource = std::move(source);
    window->scanApplications(); // the first census, a complete read
    againstSs(state, [&] {
        QVector<AppUsage> apps = window->scanApplications();
        benchmark::DoNotOptimize(apps.constData());
    });
}
BENCHMARK(BM_CensusOlderKernelAgainstSs)
    ->ArgName("listed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The least any census from nothing does, and ss too: list every process's
// fd folder and read the link of every descriptor in it, keeping nothing.
// What a census from nothing costs beyond it is the socket tables, the names
// and its own work.
void BM_DescriptorWalkAgainstSs(benchmark::State &state) {
    double descriptors = 0;
    againstSs(state, [&] {
        const UniqueFd proc = openDirAt(AT_FDCWD, "/proc");
        DirLister pids;
        DirLister fds;
        char link[64];
        descriptors = 0;
        pids.list(proc.get(), [&](std::string_view pid, unsigned char) {
            if (pid.empty() || pid[0] < '1' || pid[0] > '9')
                return true;
            char path[32];
            std::snprintf(path, sizeof path, "%.*s/fd", int(pid.size()), pid.data());
            const UniqueFd fdDir = openDirAt(proc.get(), path);
            if (fdDir.valid())
                fds.list(fdDir.get(), [&](std::string_view name, unsigned char) {
                    descriptors += 1;
                    benchmark::DoNotOptimize(
                        ::readlinkat(fdDir.get(), name.data(), link, sizeof link));
                    return true;
                });
            return true;
        });
    });
    state.counters["descriptors"] = descriptors;
}
BENCHMARK(BM_DescriptorWalkAgainstSs)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The whole tick with the default settings (100 rows) and 200 rules.
void BM_TickAgainstSs(benchmark::State &state) {
    auto window = makeBenchWindow(200);
    tickWithTraffic(*window);
    drainEvents();
    againstSs(state, [&] { tickWithTraffic(*window); });
}
BENCHMARK(BM_TickAgainstSs)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
