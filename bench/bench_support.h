#pragma once

// Helpers shared by the benchmark programs: private settings folders, windows
// built for measuring, generated rules, fixture trees and process figures.

#include <QString>

#include <memory>

class SonderiWindow;

// Points QSettings' user scope (and XDG_CONFIG_HOME, XDG_DATA_HOME) at a
// private temporary folder. Called once, before the application object exists.
void useBenchSettingsRoot();

// A window as the program builds it, but with a settings store of its own in
// a fresh folder (so it starts from the defaults), `ruleCount` generated rules
// and its refresh timer stopped: the benchmark drives the ticks.
std::unique_ptr<SonderiWindow> makeBenchWindow(int ruleCount = 0);

// Puts `count` non-empty rules for generated application names into the
// window's rule store: a mix of limits, blocks and priorities.
void addBenchRules(SonderiWindow &window, int count);

// One tick as with traffic on the network: the day's counter changes, as the
// machine may have no counted traffic of its own during a run (loopback is
// not counted), and the tick takes the census, not at rest, as it does
// whenever an interface counter moved. The tick writes the store only when
// its minute for the counters is up, as with real traffic.
void tickWithTraffic(SonderiWindow &window);

// Lets the event loop do what it would do between two ticks: posted events,
// deferred deletions.
void drainEvents();

// Resident set size of this process in bytes (0 when unreadable).
quint64 residentBytes();

// Root of a fixture tree with the given shape, written on first use and kept
// until the program ends. Empty when it could not be written.
QString fixtureTreeRoot(int processes, int socketsPerProcess);
void removeFixtureTrees();

// CPU time (user + system) in seconds that one run of `ss -tuanp` took in
// its own process, its output discarded. Negative when it could not be run or
// did not exit with status 0.
double ssCensusCpuSeconds();

// CPU time of this process so far (all threads, user + system), in seconds.
double processCpuSeconds();
