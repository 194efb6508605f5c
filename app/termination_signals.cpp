/*
 * Signals cross from the handler to the event loop as single bytes in a process-wide pipe, which
 * readSignals() drains into the callback. The constructor sets up pipe, notifier and handlers in
 * that order, and the destructor undoes them in reverse. Off Unix the bodies are empty and
 * installed() stays false.
 */
#include "app/termination_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int handledCount = int(sizeof handledSignals / sizeof handledSignals[0]);

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[handledCount];

extern "C" void onTerminationSignal(int signal) {
    // Only what is safe in a signal handler: one write, errno kept.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The write end is non-blocking, so a full pipe drops the byte instead of hanging the
    // interrupted thread.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

void closePipe() {
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace
#endif

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
#ifdef Q_OS_UNIX
    Q_ASSERT(g_pipe[0] < 0);
    // Returning here leaves m_installed false, so the destructor touches neither handlers nor
    // pipe.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readSignals(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: the program goes on undisturbed until the
    // event loop gets to the call. Reset after one use: see the header.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < handledCount; ++i)
        ::sigaction(handledSignals[i], &action, &g_previous[i]);
    m_installed = true;
#endif
}

TerminationSignals::~TerminationSignals() {
#ifdef Q_OS_UNIX
    if (!m_installed)
        return;
    // Handlers go back first: one running after closePipe() would write to descriptor -1 or a
    // reused number.
    for (int i = 0; i < handledCount; ++i)
        ::sigaction(handledSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    closePipe();
#endif
}

void TerminationSignals::readSignals() {
#ifdef Q_OS_UNIX
    unsigned char bytes[16];
    ssize_t got;
    // An interrupted read gives -1, so the inner loop runs zero times and the read is retried; an
    // empty pipe gives EAGAIN and ends the loop.
    while ((got = ::read(g_pipe[0], bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR))
        for (ssize_t i = 0; i < got; ++i)
            if (m_onSignal)
                m_onSignal(bytes[i]);
#endif
}
