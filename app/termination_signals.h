#pragma once

// The signals that ask a program to end (SIGTERM from `kill` or a logout,
// SIGINT from Ctrl+C, SIGHUP from a closed terminal), turned into a call on
// the event loop, so that the program can save and quit as from its own Exit
// command. The handler only writes the signal number into a pipe; a socket
// notifier on the other end makes the call. Each handler is used once: a
// second signal of the same kind, while the first one's quit is still on its
// way, ends the program as if nothing were installed.
//
// Where the platform has no such signals (Windows, where the session end
// arrives as a message instead), nothing is installed.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    // Installs the handlers; `onSignal` gets the signal number. One object at
    // a time: the handlers belong to the whole process.
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject *parent = nullptr);
    // Puts back the handlers that were there before.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the handlers could not be installed (or there are none here).
    bool installed() const { return m_installed; }

private:
    void readSignals();

    std::function<void(int)> m_onSignal;
    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};
