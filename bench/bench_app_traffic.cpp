// What per-application traffic costs a tick: the TCP dump with and without
// each connection's tcp_info, on the live machine (under scripts/bench with
// the load generator's sockets), and the accountant's update over a reading
// of that size.

#include "monitor/app_traffic_accountant.h"
#include "monitor/sock_diag_linux.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>

namespace {

// range(0): 1 with the counters (as a tick reads), 0 without.
void BM_SockDiagTcpDump(benchmark::State &state) {
    const bool counters = state.range(0) != 0;
    QVector<ProcSocketLine> lines;
    for (auto _ : state) {
        if (!readSockDiagTable(IPPROTO_TCP, lines, counters)) {
            state.SkipWithError("the socket diagnostics are not available");
            return;
        }
        benchmark::DoNotOptimize(lines.constData());
    }
    int counted = 0;
    for (const ProcSocketLine &line : lines)
        counted += line.hasByteCounts ? 1 : 0;
    state.counters["sockets"] = lines.size();
    state.counters["with_counters"] = counted;
}
BENCHMARK(BM_SockDiagTcpDump)
    ->ArgName("tcp_info")
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// One update over range(0) sockets of 300 processes; with range(1) every
// connection carried a little since the previous reading, without it none.
void BM_AppTrafficUpdate(benchmark::State &state) {
    const int sockets = int(state.range(0));
    const bool busy = state.range(1) != 0;
    QVector<AppUsage> apps;
    for (quint32 pid = 1000; pid < 1300; ++pid)
        apps.append({QStringLiteral("app%1").arg(pid), QString(), pid, 13, 0});
    QVector<TcpSocketRow> rows(sockets);
    for (int i = 0; i < sockets; ++i) {
        rows[i].cookie = quint64(i) + 1;
        rows[i].pid = 1000 + quint32(i % 300);
        rows[i].hasByteCounts = true;
        rows[i].state = TcpEstablished;
        rows[i].localAddress = htonl(0xC0000201); // 192.0.2.1
    }
    ClosedTcpSockets closed;
    closed.available = true;
    AppTrafficAccountant accountant;
    accountant.update(appTrafficReading(rows, closed, apps));
    for (auto _ : state) {
        state.PauseTiming();
        for (TcpSocketRow &row : rows) {
            row.bytesReceived += busy ? 1500 : 0;
            row.bytesAcked += busy ? 100 : 0;
        }
        AppTrafficReading reading = appTrafficReading(rows, closed, apps);
        state.ResumeTiming();
        const AppTrafficTick &tick = accountant.update(reading);
        benchmark::DoNotOptimize(tick.attributed.download);
    }
    state.counters["apps"] = accountant.lastTick().apps.size();
}
BENCHMARK(BM_AppTrafficUpdate)
    ->ArgNames({"sockets", "busy"})
    ->Args({4000, 0})
    ->Args({4000, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
