// System calls of one tick on the live machine, counted by tracing the
// thread that runs it (see syscall_counter.h). Nothing is timed here.

#include "bench_support.h"
#include "syscall_counter.h"

#include "app/sonderi_window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

std::uint64_t total(const SyscallCounter::Counts &counts) {
    return std::accumulate(counts.begin(), counts.end(), std::uint64_t(0));
}

// Counts the calls `work` makes; false with the reason in `error` when the
// thread cannot be traced.
template <typename Work>
bool countCalls(SyscallCounter &counter, Work work, SyscallCounter::Counts &counts,
                std::string &error) {
    if (!counter.start(&error))
        return false;
    work();
    return counter.stop(counts, &error);
}

// Ticks with nothing changed by the benchmark, on the window as the program
// builds it (default settings, 200 rules). The machine itself may change
// between two ticks (a process starting anywhere makes a tick read more), so
// the figure judged is the smallest of the measured ticks: the tick in which
// nothing changed; the median shows what a busy machine adds. The calls the
// counter itself makes are measured on an empty stretch and taken off; its
// helper process is started before the ticks that warm the window up, so
// that they have seen it.
void BM_SyscallsPerUnchangedTick(benchmark::State &state) {
    const int ticks = int(state.range(0));
    auto window = makeBenchWindow(200);
    SyscallCounter counter;
    std::string error;
    SyscallCounter::Counts empty{};
    if (!countCalls(
            counter, [] {}, empty, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 3; ++i) {
        window->tick();
        drainEvents();
    }
    if (!countCalls(
            counter, [] {}, empty, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::uint64_t overhead = total(empty);
    for (auto _ : state) {
        std::vector<std::uint64_t> totals;
        SyscallCounter::Counts fewest{};
        std::uint64_t fewestTotal = ~std::uint64_t(0);
        for (int i = 0; i < ticks; ++i) {
            SyscallCounter::Counts counts{};
            if (!countCalls(
                    counter, [&] { window->tick(); }, counts, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            drainEvents();
            const std::uint64_t calls = total(counts) - std::min(total(counts), overhead);
            totals.push_back(calls);
            if (calls < fewestTotal) {
                fewestTotal = calls;
                fewest = counts;
            }
        }
        std::sort(totals.begin(), totals.end());
        state.counters["fewest"] = double(totals.front());
        state.counters["median"] = double(totals[totals.size() / 2]);
        state.counters["most"] = double(totals.back());
        // What the fewest tick spent its calls on, largest first.
        std::vector<int> order(fewest.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return fewest[std::size_t(a)] > fewest[std::size_t(b)]; });
        for (int i = 0; i < 6 && fewest[std::size_t(order[std::size_t(i)])] > 0; ++i)
            state.counters[SyscallCounter::name(order[std::size_t(i)])] =
                double(fewest[std::size_t(order[std::size_t(i)])]);
    }
}
BENCHMARK(BM_SyscallsPerUnchangedTick)->ArgName("ticks")->Arg(15)->Iterations(1);

} // namespace
