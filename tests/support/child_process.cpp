/*
 * Both ends of the pipe between a test and the copies of itself that it starts. The child writes
 * straight to descriptor 1, while the parent gathers the output in a buffer that the caller keeps
 * from call to call. A parent calls startSelf, then readUntil as often as needed, then
 * killAndCollect, which appends to the same buffer.
 */
#include "child_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <unistd.h>

void sayToParent(const QByteArray &line) {
    const QByteArray out = line + '\n';
    qsizetype done = 0;
    while (done < out.size()) {
        // write() may take only part of the line, so the next round goes on from `done`.
        const ssize_t n = ::write(1, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

void startSelf(QProcess &child, const QProcessEnvironment &env) {
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
}

bool readUntil(QProcess &child, QByteArray &out, const QByteArray &text, int timeoutMs) {
    QElapsedTimer wait;
    wait.start();
    while (!out.contains(text) && wait.elapsed() < timeoutMs) {
        // The 100 ms slice bounds how far the wait can run past timeoutMs.
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    return out.contains(text);
}

qint64 deadPid() {
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() > 0 ? p.processId() : 999999;
}

bool killAndCollect(QProcess &child, QByteArray &out) {
    child.kill();
    const bool ended = child.waitForFinished(10000);
    // Read after the end, so lines still in the pipe at the kill are kept.
    out += child.readAllStandardOutput();
    return ended;
}

CrashRun crashRunFromEnvironment() {
#if defined(__SANITIZE_ADDRESS__)
    const int defaultKills = 60;
#else
    const int defaultKills = 200;
#endif
    CrashRun run;
    run.kills = qEnvironmentVariableIsSet("KELVO_CRASH_KILLS")
                    ? qEnvironmentVariableIntValue("KELVO_CRASH_KILLS")
                    : defaultKills;
    run.seed = qEnvironmentVariableIsSet("KELVO_CRASH_SEED")
                   ? quint32(qEnvironmentVariableIntValue("KELVO_CRASH_SEED"))
                   : QRandomGenerator::global()->generate();
    qInfo("seed %u (KELVO_CRASH_SEED repeats a run), %d kills", run.seed, run.kills);
    return run;
}
