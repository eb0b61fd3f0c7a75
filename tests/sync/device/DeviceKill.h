// The kill tests of the device programs: a device started on a sync is killed (SIGKILL) once the
// fake service holds an answer open for it; the held answer is then let go.
#pragma once

#include "peers/PeerProcess.h"
#include "support/FakeHttpServer.h"

#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace km::test {

// Whether the device was held (exactly one answer held open) before it was killed.
inline ::testing::AssertionResult killWhileHeld(FakeHttpServer &server, const QString &program, const QStringList &args)
{
    PeerProcess child;
    if (!child.start(program, args))
        return ::testing::AssertionFailure() << "the device did not start";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (server.heldOpen() == 0 && child.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int held = server.heldOpen();
    const ::testing::AssertionResult result = held == 1
        ? ::testing::AssertionSuccess()
        : ::testing::AssertionFailure() << "held " << held << ": " << child.output().toStdString()
                                        << child.errors().right(2000).toStdString();
    child.kill();
    server.releaseHeld();
    return result;
}

} // namespace km::test
