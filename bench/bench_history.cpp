// The usage history: the minute flush, opening the History page over a year
// of data, and the size of the database after a simulated year.

#include "bench_support.h"
#include "history_fixture.h"

#include "app/sonderi_window.h"
#include "history/history_recorder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The end of every simulated year, and the shape of its worst case: 50
// applications and 3 interfaces with bytes in every minute and hour.
const QDateTime yearEnd(QDate(2026, 11, 20), QTime(18, 30));

HistoryFixtureShape yearShape() {
    HistoryFixtureShape shape;
    shape.days = 365;
    shape.applications = 50;
    shape.interfaces = 3;
    shape.everyNameEveryStep = true;
    return shape;
}

QTemporaryDir &historyRoot() {
    static QTemporaryDir dir;
    return dir;
}

// A year of history, written on first use (it takes half a minute) and
// shared. KELVO_BENCH_HISTORY_YEAR names one written before by
// `kelvo-history-fixture <file> 365 50 --every-step --end 2026-11-20T18:30`,
// for repeated runs.
QString yearDatabase() {
    static const QString path = [] {
        const QString given = qEnvironmentVariable("KELVO_BENCH_HISTORY_YEAR");
        if (!given.isEmpty())
            return given;
        const QString p = historyRoot().filePath(QStringLiteral("year.sqlite"));
        return fillHistoryFixture(p, yearEnd, yearShape()) ? p : QString();
    }();
    return path;
}

// The minute flush of 50 applications and 3 interfaces into a database that
// already holds a year: one minute's bytes per name, then the flush.
void BM_HistoryFlush(benchmark::State &state) {
    const QString year = yearDatabase();
    if (year.isEmpty()) {
        state.SkipWithError("could not write the year of history");
        return;
    }
    const QString copy = historyRoot().filePath(QStringLiteral("flush.sqlite"));
    QFile::remove(copy);
    QFile::copy(year, copy);
    HistoryRecorder recorder(copy);
    const QDate day = yearEnd.date();
    qint64 minute = yearEnd.toSecsSinceEpoch() / 60;
    QStringList apps;
    for (int i = 0; i < 50; ++i)
        apps << QStringLiteral("app-%1").arg(i);
    const QStringList interfaces = {"eth0", "wlan0", "tun0"};
    auto fill = [&] {
        for (const QString &name : interfaces)
            recorder.record(HistoryKind::Interface, name, day, minute, 123456, 7890);
        for (const QString &name : apps)
            recorder.record(HistoryKind::Application, name, day, minute, 2345, 678);
    };
    fill();
    recorder.flush(day, minute); // names known, statements warm
    for (auto _ : state) {
        state.PauseTiming();
        ++minute;
        fill();
        state.ResumeTiming();
        if (!recorder.flush(day, minute)) {
            state.SkipWithError("flush failed");
            break;
        }
    }
    state.counters["rows"] = 3 * 53;
}
BENCHMARK(BM_HistoryFlush)->Unit(benchmark::kMillisecond);

// Opening the History page on a window whose history holds a year: the flush
// the page does first, the range read and the chart and table filled. Each
// range in turn; the argument is the range's index in the page's choice.
void BM_HistoryPageOpen(benchmark::State &state) {
    const QString year = yearDatabase();
    if (year.isEmpty()) {
        state.SkipWithError("could not write the year of history");
        return;
    }
    // The window opens the history in the data folder: put the year there.
    const QString target = SonderiWindow::historyDatabasePath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    QFile::copy(year, target);
    auto window = makeBenchWindow();
    window->currentDate = [] { return yearEnd.date(); };
    window->wallClockMs = [] { return yearEnd.toMSecsSinceEpoch(); };
    window->renewalDay = 15;
    window->historyRangeCombo->setCurrentIndex(int(state.range(0)));
    window->show();
    drainEvents();
    for (auto _ : state) {
        state.PauseTiming();
        window->showDashboardPage();
        drainEvents();
        state.ResumeTiming();
        window->showHistoryPage();
        drainEvents(); // layout and paint of the page
    }
    window.reset();
    QFile::remove(target);
}
BENCHMARK(BM_HistoryPageOpen)
    ->ArgName("range")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Writes a year of the worst case and reports the file's size.
void BM_HistoryYearFile(benchmark::State &state) {
    double mib = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("year.sqlite"));
        if (!fillHistoryFixture(path, yearEnd, yearShape())) {
            state.SkipWithError("could not write the year of history");
            return;
        }
        qint64 bytes = 0;
        for (const QString &file : QDir(dir.path()).entryList(QDir::Files))
            bytes += QFileInfo(dir.filePath(file)).size();
        mib = double(bytes) / (1024.0 * 1024.0);
    }
    state.counters["file_MiB"] = mib;
}
BENCHMARK(BM_HistoryYearFile)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
