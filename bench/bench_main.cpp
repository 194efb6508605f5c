// The benchmark program: runs the benchmarks offscreen with a private settings
// folder, reports them as Google Benchmark does, and ends with a short table
// of the figures that have targets, as ratios taken within this one run.

#include "bench_support.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// One benchmark's kept result. Both times are stored in milliseconds, whatever unit the benchmark
// prints in, so the summary can compare and divide them directly.
struct Figure {
    double cpuMs = 0;
    double realMs = 0;
    std::map<std::string, double> counters;
};

// Forwards everything to the console and keeps one figure per benchmark: the
// median when repetitions were asked for, the single run otherwise.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal, tables always.
    SummaryReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    // The library calls this as results come in, so the figures build up over the whole run and
    // printSummary() reads them afterwards.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // A failed run stores nothing. If no other run has that name, find() returns null and
            // the summary leaves the line out.
            if (run.error_occurred)
                continue;
            // Mean, deviation and the other aggregates share their run name with the median, so
            // storing them would overwrite the figure wanted.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            const std::string name = run.run_name.str();
            // Once a median is stored, a single run of the same name may not replace it. Without a
            // median, the last run reported wins.
            if (!median && m_fromMedian.count(name))
                continue;
            // The adjusted times are in the run's own unit, and the multiplier is that unit's
            // count per second. For nanoseconds the factor is 1e3 / 1e9 = 1e-6, so 2,500,000 ns
            // becomes 2.5 ms; for seconds it is 1000.
            const double toMs = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            Figure figure;
            figure.cpuMs = run.GetAdjustedCPUTime() * toMs;
            figure.realMs = run.GetAdjustedRealTime() * toMs;
            for (const auto &counter : run.counters)
                figure.counters[counter.first] = counter.second.value;
            m_figures[name] = figure;
            if (median)
                m_fromMedian[name] = true;
        }
    }

    // Call after the benchmarks have run. A benchmark that was filtered out or failed has no
    // figure and its line is skipped, so a partial run gives a shorter table.
    void printSummary() const {
        std::printf("\nSummary (CPU time per run; ss is the CPU time of its own process)\n");
        plain("ss -tuanp", find("BM_SsCensus/"), true);
        plain("census, live", find("BM_ScanApplicationsLive/"));
        plain("census, live, nothing carried over", find("BM_ScanApplicationsLiveFresh/"));
        plain("whole tick, live, 100 rows, 200 rules", find("BM_Tick/"));
        plain("tick + repaint, shown offscreen", find("BM_TickShown/"));

        // Decides whether the ratios below get a verdict. They are printed either way.
        const bool sawLoad = liveCensusSawLoad();
        againstSs("census vs ss, in turn", find("BM_CensusAgainstSs/"), sawLoad, 0.5);
        againstSs("census, nothing carried, vs ss", find("BM_CensusFreshAgainstSs/"), sawLoad, 0.4);
        // Shown for information only: with judged false the target of 0 is never read.
        againstSs("  of it the descriptor walk alone", find("BM_DescriptorWalkAgainstSs/"), false,
                  0);
        againstSs("whole tick vs ss, in turn", find("BM_TickAgainstSs/"), sawLoad, 0.3);
        againstSs("census, Linux < 6.2, fresh walks",
                  find("BM_CensusOlderKernelAgainstSs/listed:0/"), false, 0);
        againstSs("census, Linux < 6.2, folders listed",
                  find("BM_CensusOlderKernelAgainstSs/listed:1/"), false, 0);

        // The result is in the counters, not in the times, so plain() cannot print it. The limit
        // is inclusive: 150 calls meet it, 151 do not.
        if (const Figure *calls = find("BM_SyscallsPerUnchangedTick/")) {
            const double fewest = counter(*calls, "fewest");
            std::printf("  %-40s %10.0f calls             target <= 150  %s\n",
                        "system calls, unchanged tick", fewest, fewest <= 150 ? "met" : "MISSED");
            std::printf("  %-40s %10.0f / %.0f calls\n", "  median / most of the ticks",
                        counter(*calls, "median"), counter(*calls, "most"));
        }

        // Growth over a range where the fixed costs of a census (the socket
        // tables, the interface reading) do not hide the cost per process.
        const Figure *small = find("BM_ScanApplicationsFixture/procs:500/");
        const Figure *large = find("BM_ScanApplicationsFixture/procs:5000/");
        plain("census, fixture 500 x 10", small);
        plain("census, fixture 1000 x 10", find("BM_ScanApplicationsFixture/procs:1000/"));
        plain("census, fixture 5000 x 10", large);
        // The ratio needs both sizes from this run and a divisor above zero.
        if (small && large && small->cpuMs > 0) {
            // Ten times the processes at a constant cost each would give 10, so the limit of 12
            // leaves a fifth for other growth: 2 ms and 23 ms give 11.5, met; 2 ms and 25 ms give
            // 12.5, missed.
            const double r = large->cpuMs / small->cpuMs;
            std::printf("  %-40s %10.1f x                 target <= 12   %s\n",
                        "fixture 5000 / fixture 500", r, r <= 12 ? "met" : "MISSED");
        }
        plain("readInterfaceTotals, live", find("BM_ReadInterfaceTotalsLive/"));
        plain("saveSettings, 0 rules", find("BM_SaveSettings/rules:0/changed:1/"));
        plain("saveSettings, 200 rules", find("BM_SaveSettings/rules:200/changed:1/"));
        plain("saveSettings, 2000 rules", find("BM_SaveSettings/rules:2000/changed:1/"));
        plain("saveSettings, 200 rules, nothing changed",
              find("BM_SaveSettings/rules:200/changed:0/"));
        plain("refreshDashboard, 1000 rows", find("BM_RefreshDashboard/"));

        // The usage history: wall time, as the window waits for it.
        target("history flush, 50 apps x 3 interfaces", find("BM_HistoryFlush/"), 1.0);
        target("History page, last 24 hours, a year", find("BM_HistoryPageOpen/range:0/"), 100.0);
        target("History page, this period, a year", find("BM_HistoryPageOpen/range:1/"), 100.0);
        target("History page, 12 months, a year", find("BM_HistoryPageOpen/range:2/"), 100.0);
        if (const Figure *year = find("BM_HistoryYearFile/")) {
            const double mib = counter(*year, "file_MiB");
            std::printf("  %-40s %10.2f MiB               target < 20    %s\n",
                        "history file after a simulated year", mib, mib < 20 ? "met" : "MISSED");
        }

        if (const Figure *memory = find("BM_TickMemory/")) {
            // Negative when resident memory shrank between the two readings, which also meets the
            // target. 2048 KiB is exactly 2 MiB and still passes.
            const double growthMiB = counter(*memory, "growth_KiB") / 1024.0;
            std::printf("  %-40s %10.2f MiB               target <= 2    %s\n",
                        "RSS after 10000 ticks - after 100", growthMiB,
                        growthMiB <= 2 ? "met" : "MISSED");
            std::printf("  %-40s %10.2f MiB\n", "RSS after 100 ticks",
                        counter(*memory, "rss_100_MiB"));
        }
        if (const Figure *live = find("BM_ScanApplicationsLive/")) {
            std::printf("  live census saw %.0f records, %.0f sockets; %.0f load processes with "
                        "%.0f sockets\n",
                        counter(*live, "records"), counter(*live, "sockets"),
                        counter(*live, "load_procs"), counter(*live, "load_sockets"));
            // Also reached when no load was announced; both expected numbers are then printed as
            // 0.
            if (!sawLoad)
                std::printf("  the live census did not find the expected load (%d processes with "
                            "%d sockets each): the ratios are not judged\n",
                            m_expectedProcs, m_expectedSockets);
        }
        std::fflush(stdout);
    }

    // The load the live figures must have seen, as "processes,sockets-each";
    // scripts/bench sets it from the load it started.
    void expectLoad(const QByteArray &loadText) {
        // "40,25" means 40 processes with 25 sockets each. With any other number of parts, as when
        // the variable is unset, both values stay 0 and no ratio is judged.
        const QList<QByteArray> parts = loadText.split(',');
        if (parts.size() == 2) {
            m_expectedProcs = parts[0].toInt();
            m_expectedSockets = parts[1].toInt();
        }
    }

private:
    bool liveCensusSawLoad() const {
        const Figure *live = find("BM_ScanApplicationsLive/");
        // Without this check an expected load of 0 would equal counters of 0 and the ratios would
        // be judged with no load present.
        if (!live || m_expectedProcs <= 0)
            return false;
        // Both counts must match exactly: 40 processes with 25 sockets each need 1000 load
        // sockets, and 999 leave the ratios unjudged. Multiplying as double keeps large values
        // from overflowing int.
        return counter(*live, "load_procs") == m_expectedProcs &&
               counter(*live, "load_sockets") == double(m_expectedProcs) * m_expectedSockets;
    }

    // The figure whose full name starts with `prefix` (the suffixes name the
    // time measure and iteration settings).
    const Figure *find(const std::string &prefix) const {
        // The first name not sorting before the prefix is the only candidate to check. The closing
        // slash in the callers' prefixes matters: "BM_Tick/" cannot match BM_TickShown, nor
        // "procs:500/" the run with procs:5000.
        const auto it = m_figures.lower_bound(prefix);
        if (it == m_figures.end() || it->first.compare(0, prefix.size(), prefix) != 0)
            return nullptr;
        return &it->second;
    }

    // A counter the benchmark did not set reads as 0, the same as a measured 0.
    static double counter(const Figure &figure, const std::string &name) {
        const auto it = figure.counters.find(name);
        return it == figure.counters.end() ? 0 : it->second;
    }

    // Manual-time benchmarks report their measure as real time.
    static void plain(const char *label, const Figure *figure, bool manual = false) {
        if (figure)
            std::printf("  %-40s %10.3f ms\n", label, manual ? figure->realMs : figure->cpuMs);
    }

    // Judges wall time with a strict limit: exactly 100 ms misses a target of 100.
    static void target(const char *label, const Figure *figure, double targetMs) {
        if (figure)
            std::printf("  %-40s %10.3f ms (wall)        target < %-5g %s\n", label, figure->realMs,
                        targetMs, figure->realMs < targetMs ? "met" : "MISSED");
    }

    static void againstSs(const char *label, const Figure *figure, bool judged, double target) {
        if (!figure)
            return;
        // The benchmark supplies the ratio itself; it is not divided here from the two times. The
        // verdict uses the unrounded value, so 0.504 prints as 0.50 yet misses 0.5.
        const double r = counter(*figure, "ratio");
        std::printf("  %-40s %6.2f / %6.2f ms = %4.2f x ss", label, counter(*figure, "ours_ms"),
                    counter(*figure, "ss_ms"), r);
        if (judged)
            std::printf("   target <= %.1f  %s", target, r <= target ? "met" : "MISSED");
        std::printf("\n");
    }

    // Must stay an ordered map, because find() searches it by prefix.
    std::map<std::string, Figure> m_figures;
    std::map<std::string, bool> m_fromMedian;
    // 0 means no load was announced.
    int m_expectedProcs = 0;
    int m_expectedSockets = 0;
};

} // namespace

int main(int argc, char **argv) {
    // Never a window on the user's screen, never the user's settings.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useBenchSettingsRoot();
    // Takes the library's own options out of argv. Whatever is left is refused below, so Qt
    // options cannot be passed on this command line.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Has to exist before the first benchmark builds a window, since widgets need an application
    // object.
    QApplication app(argc, argv);
    // A default-constructed QSettings finds its store through these two names, so they are set
    // before any benchmark runs.
    QCoreApplication::setApplicationName(QStringLiteral("Kelvo Network Monitor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvo"));

    SummaryReporter reporter;
    reporter.expectLoad(qgetenv("KELVO_BENCH_EXPECT_LOAD"));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    // Only after the last benchmark, as fixture trees are kept and shared between benchmarks that
    // ask for the same shape.
    removeFixtureTrees();
    benchmark::Shutdown();
    return 0;
}
