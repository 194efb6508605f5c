// Whole ticks, the store write and the dashboard rebuild, measured on a real
// window built offscreen with a private settings folder.

#include "bench_support.h"

#include "app/sonderi_window.h"

#include <QSettings>
#include <QTableWidget>

#include <benchmark/benchmark.h>

namespace {

void countTables(benchmark::State &state, const SonderiWindow &window) {
    state.counters["apps"] = window.apps.size();
    state.counters["app_rows"] = window.appTable ? window.appTable->rowCount() : 0;
    state.counters["rule_rows"] = window.rulesTable ? window.rulesTable->rowCount() : 0;
}

// Runs `step` once per iteration. The event loop's work after each step
// (layouts, deferred deletes) runs between iterations but is not counted.
template <typename Step> void measureWithoutEvents(benchmark::State &state, Step step) {
    for (auto _ : state) {
        step();
        state.PauseTiming();
        drainEvents();
        state.ResumeTiming();
    }
}

// One tick on the live machine with the default settings (100 table rows) and
// 200 rules: census, accounting, both table rebuilds, the store's check, with
// the counters changing as with traffic (written once a minute).
void BM_Tick(benchmark::State &state) {
    auto window = makeBenchWindow(200);
    // The first tick fills the icon cache and the set of known applications.
    tickWithTraffic(*window);
    drainEvents();
    measureWithoutEvents(state, [&] { tickWithTraffic(*window); });
    countTables(state, *window);
}
BENCHMARK(BM_Tick)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same with the window shown (offscreen) and the event loop's work after
// the tick counted too: relayout and repaint of what the tick changed.
void BM_TickShown(benchmark::State &state) {
    auto window = makeBenchWindow(200);
    window->show();
    tickWithTraffic(*window);
    drainEvents();
    for (auto _ : state) {
        tickWithTraffic(*window);
        drainEvents();
    }
    countTables(state, *window);
}
BENCHMARK(BM_TickShown)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Saves that write: a counter changes before each one, as traffic changes
// the day's and month's counters from tick to tick. range(1) = 0 changes
// nothing, which measures the check that skips a save of what the store
// already holds.
void BM_SaveSettings(benchmark::State &state) {
    const int ruleCount = int(state.range(0));
    const bool changing = state.range(1) != 0;
    auto window = makeBenchWindow(ruleCount);
    window->saveSettings();
    // Every generated rule is non-empty, so every one must be in the store.
    const int stored = QSettings().value(QStringLiteral("rules/size"), 0).toInt();
    if (stored != ruleCount) {
        state.SkipWithError("the store does not hold every rule");
        return;
    }
    for (auto _ : state) {
        if (changing)
            ++window->todayBytes;
        window->saveSettings();
    }
}
BENCHMARK(BM_SaveSettings)
    ->ArgNames({"rules", "changed"})
    ->Args({0, 1})
    ->Args({200, 1})
    ->Args({2000, 1})
    ->Args({100000, 1})
    ->Args({200, 0})
    ->Args({100000, 0})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Loading a store of range(0) rules as a start does: QSettings' reading and
// the check that the file was read cleanly (its bytes read and judged line
// by line beside it).
void BM_LoadSettings(benchmark::State &state) {
    const int ruleCount = int(state.range(0));
    auto window = makeBenchWindow(ruleCount);
    window->saveSettings();
    for (auto _ : state) {
        StoredSettings values;
        QMap<QString, AppRule> rules;
        SettingsStore store;
        store.load(values, rules, QDate::currentDate());
        if (rules.size() != ruleCount || !store.takeNotice().isEmpty()) {
            state.SkipWithError("the store did not load cleanly");
            return;
        }
    }
}
BENCHMARK(BM_LoadSettings)
    ->ArgName("rules")
    ->Arg(200)
    ->Arg(100000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The dashboard rebuild (with the rules table it rebuilds) at its largest:
// 1,000 census records, all of them listed.
void BM_RefreshDashboard(benchmark::State &state) {
    auto window = makeBenchWindow();
    window->maxTableRows = 1000;
    window->apps.clear();
    for (int i = 0; i < 1000; ++i) {
        AppUsage app;
        app.name = QStringLiteral("census-app-%1").arg(i, 4, 10, QLatin1Char('0'));
        app.pid = quint32(10000 + i);
        app.tcpCount = quint32(1 + (1000 - i) / 100);
        app.udpCount = quint32(i % 3);
        window->apps.append(app);
    }
    window->refreshDashboard();
    drainEvents();
    measureWithoutEvents(state, [&] { window->refreshDashboard(); });
    countTables(state, *window);
}
BENCHMARK(BM_RefreshDashboard)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// One tick of a window holding range(0) rules, on the live machine, the
// dashboard page shown (range(1) = 0) or the Rules Manager (1). The counters
// change as with traffic, so the store is written once a minute; the rules
// never change, so no tick should rewrite or rebuild anything the size of
// the rules except the table of a shown Rules Manager.
void BM_TickManyRules(benchmark::State &state) {
    auto window = makeBenchWindow(int(state.range(0)));
    if (state.range(1) != 0)
        window->showRulesPage();
    else
        window->showDashboardPage();
    window->show();
    tickWithTraffic(*window);
    drainEvents();
    measureWithoutEvents(state, [&] { tickWithTraffic(*window); });
    countTables(state, *window);
}
BENCHMARK(BM_TickManyRules)
    ->ArgNames({"rules", "rules_page"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Resident memory of a window on the live machine after 100 and after 10,000
// ticks, driven back to back with the event loop's work in between.
void BM_TickMemory(benchmark::State &state) {
    const int ticks = int(state.range(0));
    for (auto _ : state) {
        auto window = makeBenchWindow(200);
        quint64 early = 0;
        for (int i = 1; i <= ticks; ++i) {
            tickWithTraffic(*window);
            drainEvents();
            if (i == 100)
                early = residentBytes();
        }
        const quint64 late = residentBytes();
        state.counters["rss_100_MiB"] = double(early) / (1024.0 * 1024.0);
        state.counters["rss_end_MiB"] = double(late) / (1024.0 * 1024.0);
        state.counters["growth_KiB"] = (double(late) - double(early)) / 1024.0;
    }
}
BENCHMARK(BM_TickMemory)
    ->ArgName("ticks")
    ->Arg(10000)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond);

} // namespace
