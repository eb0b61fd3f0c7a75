// Runs the main loop until a condition holds: for tests whose answers arrive on the main thread.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace km::test {

// False when `seconds` pass first: a generous bound, the verdict is the condition's.
inline bool runMainLoopUntil(const std::function<bool()> &pred, double seconds = 120)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace km::test
