// Any bytes as what a later start sends to the running instance's socket,
// and as what it gets back. The running instance comes to the front exactly
// when the bytes begin with the request, answers only then, never keeps a
// connection it has judged, and still listens afterwards. Judging the bytes
// piece by piece, as they arrive, always ends where judging them whole does.

#include "app/instance_protocol.h"
#include "app/single_instance.h"
#include "fuzz_check.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>

namespace {

using instance_protocol::Verdict;

QCoreApplication *application = nullptr;
QTemporaryDir *folder = nullptr;
SingleInstance *primary = nullptr;
int activations = 0;

// Every prefix is either undecided or already decided the way the whole is.
void checkPieceByPiece(const QByteArray &bytes, Verdict (*judge)(const QByteArray &),
                       const QByteArray &message) {
    const Verdict whole = judge(bytes);
    FUZZ_CHECK((whole == Verdict::Accepted) == bytes.startsWith(message));
    FUZZ_CHECK((whole == Verdict::Incomplete) ==
               (bytes.size() < message.size() && message.startsWith(bytes)));
    bool decided = false;
    for (qsizetype n = 0; n <= std::min(bytes.size(), message.size() + 1); ++n) {
        const Verdict part = judge(bytes.left(n));
        FUZZ_CHECK(!decided || part == whole);
        if (part != Verdict::Incomplete) {
            FUZZ_CHECK(part == whole);
            decided = true;
        }
    }
}

template <typename Condition> bool serveUntil(Condition done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Sends `bytes` to the running instance in pieces whose size the first byte
// chooses, as a client would.
void sendToInstance(const QByteArray &bytes) {
    const int before = activations;
    const Verdict verdict = instance_protocol::judgeRequest(bytes);
    QLocalSocket client;
    QByteArray answer;
    QObject::connect(&client, &QLocalSocket::readyRead, [&] { answer += client.readAll(); });
    client.connectToServer(primary->serverName());
    FUZZ_CHECK(serveUntil([&] { return client.state() == QLocalSocket::ConnectedState; }, 2000));
    const qsizetype piece = bytes.isEmpty() ? 1 : 1 + (uchar(bytes.front()) % 8);
    for (qsizetype at = 0; at < bytes.size() && client.state() == QLocalSocket::ConnectedState;
         at += piece) {
        client.write(bytes.mid(at, piece));
        client.flush();
        QCoreApplication::processEvents();
    }
    if (verdict == Verdict::Incomplete) {
        // The request never completes: the client gives up.
        client.abort();
    } else {
        FUZZ_CHECK(
            serveUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 2000));
    }
    FUZZ_CHECK(serveUntil([] { return primary->openConnections() == 0; }, 2000));
    if (verdict == Verdict::Accepted) {
        FUZZ_CHECK(activations == before + 1);
        // A client that goes on writing after its request may find the
        // connection reset by the close and lose the answer.
        FUZZ_CHECK(answer == instance_protocol::activatedAnswer ||
                   (answer.isEmpty() && bytes.size() > instance_protocol::activateRequest.size()));
    } else {
        FUZZ_CHECK(activations == before);
        FUZZ_CHECK(answer.isEmpty());
    }
    FUZZ_CHECK(primary->isListening());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    std::signal(SIGPIPE, SIG_IGN);
    application = new QCoreApplication(*argc, *argv);
    folder = new QTemporaryDir;
    FUZZ_CHECK(folder->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder->path());
    primary = new SingleInstance(folder->path());
    FUZZ_CHECK(primary->start(1000) == SingleInstance::Role::Primary);
    primary->setActivationHandler([] { ++activations; });
    return 0;
}

extern "C" void kelvoFuzzCleanup() {
    delete primary;
    delete folder;
    delete application;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkPieceByPiece(bytes, instance_protocol::judgeRequest, instance_protocol::activateRequest);
    checkPieceByPiece(bytes, instance_protocol::judgeAnswer, instance_protocol::activatedAnswer);
    // Beyond the request's length only the first bytes count; longer inputs
    // would only make each run slower.
    if (size <= 4096)
        sendToInstance(bytes);
    return 0;
}
