#pragma once

// A second start of the one-instance guard on another thread, as another
// program would run it, so that the test thread's event loop can answer it.

#include "app/single_instance.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class SecondStart {
public:
    SecondStart(const QString &folder, int timeoutMs) {
        thread.reset(QThread::create([this, folder, timeoutMs] {
            SingleInstance second(folder);
            role = second.start(timeoutMs);
            done = true;
        }));
        thread->start();
    }
    ~SecondStart() { thread->wait(); }
    std::unique_ptr<QThread> thread;
    std::atomic<bool> done{false};
    std::atomic<SingleInstance::Role> role{SingleInstance::Role::Primary};
};
