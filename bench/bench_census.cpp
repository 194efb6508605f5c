// The census and the interface reading, on the live machine and on generated
// fixture trees, and the standard tool doing the same census for comparison.

#include "bench_support.h"
#include "fixture_tree.h"

#include "app/sonderi_window.h"
#include "monitor/network_snapshot.h"
#include "monitor/network_snapshot_linux.h"

#include <benchmark/benchmark.h>

namespace {

// Name of the load generator's processes as the census reports them.
const QString kLoadName = QStringLiteral("kelvo-bench-load");

// The census of the machine as it is: under scripts/bench that includes the
// load generator's processes, which are counted so a run shows what it saw.
void BM_ScanApplicationsLive(benchmark::State &state) {
    auto window = makeBenchWindow();
    QVector<AppUsage> apps;
    for (auto _ : state) {
        apps = window->scanApplications();
        benchmark::DoNotOptimize(apps.constData());
    }
    int loadProcesses = 0;
    int loadSockets = 0;
    int sockets = 0;
    for (const AppUsage &app : apps) {
        sockets += int(app.tcpCount + app.udpCount);
        if (app.name == kLoadName) {
            ++loadProcesses;
            loadSockets += int(app.tcpCount + app.udpCount);
        }
    }
    state.counters["records"] = apps.size();
    state.counters["sockets"] = sockets;
    state.counters["load_procs"] = loadProcesses;
    state.counters["load_sockets"] = loadSockets;
}
BENCHMARK(BM_ScanApplicationsLive)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same with nothing carried over from the previous census.
void BM_ScanApplicationsLiveFresh(benchmark::State &state) {
    auto window = makeBenchWindow();
    for (auto _ : state) {
        window->snapshotSource = std::make_unique<LinuxSnapshotSource>();
        QVector<AppUsage> apps = window->scanApplications();
        benchmark::DoNotOptimize(apps.constData());
    }
}
BENCHMARK(BM_ScanApplicationsLiveFresh)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Checks that the census of a fixture tree found exactly what the tree holds,
// so that a reader that silently fails cannot pass for a fast one.
QString fixtureMismatch(const QVector<AppUsage> &apps, const FixtureShape &shape) {
    if (apps.size() != shape.processes)
        return QStringLiteral("census found %1 of %2 processes")
            .arg(apps.size())
            .arg(shape.processes);
    const FixtureExpectation e = fixtureExpectation(shape);
    for (const AppUsage &app : apps) {
        const int index = int(app.pid) - int(shape.firstPid);
        if (index < 0 || index >= shape.processes ||
            app.name != QString::fromStdString(fixtureProcessName(index)))
            return QStringLiteral("pid %1 is named \"%2\"").arg(app.pid).arg(app.name);
        if (int(app.tcpCount) != e.tcpPerProcess || int(app.udpCount) != e.udpPerProcess)
            return QStringLiteral("pid %1 has %2 TCP and %3 UDP sockets")
                .arg(app.pid)
                .arg(app.tcpCount)
                .arg(app.udpCount);
    }
    return {};
}

void BM_ScanApplicationsFixture(benchmark::State &state) {
    FixtureShape shape;
    shape.processes = int(state.range(0));
    shape.socketsPerProcess = int(state.range(1));
    const QString root = fixtureTreeRoot(shape.processes, shape.socketsPerProcess);
    if (root.isEmpty()) {
        state.SkipWithError("the fixture tree could not be written");
        return;
    }
    auto window = makeBenchWindow();
    window->snapshotSource = std::make_unique<LinuxSnapshotSource>(root);
    const QString mismatch = fixtureMismatch(window->scanApplications(), shape);
    if (!mismatch.isEmpty()) {
        state.SkipWithError(mismatch.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        QVector<AppUsage> apps = window->scanApplications();
        benchmark::DoNotOptimize(apps.constData());
    }
    state.SetItemsProcessed(state.iterations() * shape.processes);
}
BENCHMARK(BM_ScanApplicationsFixture)
    ->ArgNames({"procs", "sockets"})
    ->Args({500, 10})
    ->Args({1000, 10})
    ->Args({5000, 10})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReadInterfaceTotalsLive(benchmark::State &state) {
    InterfaceTotals totals;
    for (auto _ : state) {
        totals = readInterfaceTotals();
        benchmark::DoNotOptimize(totals.rxBytes);
    }
    state.counters["interfaces"] = totals.interfaces.size();
    state.counters["ok"] = totals.ok ? 1 : 0;
}
BENCHMARK(BM_ReadInterfaceTotalsLive)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace
