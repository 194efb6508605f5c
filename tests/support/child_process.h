#pragma once

// For the tests that run their own program again as children (the crash and
// race tests of tests/reliability): the child's side and the parent's.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QtGlobal>

// The child's side: one line to the parent, unbuffered, so that what the
// parent reads is exactly what happened before a kill.
void sayToParent(const QByteArray &line);

// Starts this test program again as a child with `env`, its errors going to
// ours. Waiting for the start is the caller's.
void startSelf(QProcess &child, const QProcessEnvironment &env);

// Reads what the child writes into `out` until it holds `text`, for at most
// `timeoutMs`; whether it does.
bool readUntil(QProcess &child, QByteArray &out, const QByteArray &text, int timeoutMs = 10000);

// Kills the child (SIGKILL) and adds what it wrote before to `out`; whether
// it ended within 10 s.
bool killAndCollect(QProcess &child, QByteArray &out);

// How many times a crash test kills its child, and the seed of its random
// moments: KELVO_CRASH_KILLS and KELVO_CRASH_SEED, or 200 kills (60 in a
// sanitizer tree, where every start is several times slower) and a fresh
// seed. Logged, so that a failed run can be repeated.
struct CrashRun {
    int kills;
    quint32 seed;
};
CrashRun crashRunFromEnvironment();

// The id of a process that has ended and been reaped.
qint64 deadPid();

// The main() of such a test: `child` when `childVariable` is set in the
// environment, else the test object's slots under an application of type App.
template <typename App, typename Test>
int childOrTest(const char *childVariable, int (*child)(int, char **), int argc, char **argv) {
    if (qEnvironmentVariableIsSet(childVariable))
        return child(argc, argv);
    App app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
