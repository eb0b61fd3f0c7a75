// Moves a TestClock forward in steps, letting the serial queues and the main thread run what
// became due after each step, so request timers and watchdogs fire in order without waiting.
// Transport time-outs are real time: tests set them to milliseconds in the request.
#pragma once

#include <QList>

namespace km {
class SerialQueue;
}

namespace km::test {

class TestClock;

// Advances clock by total seconds in steps of step seconds (the last one shorter); after each
// step the blocks queued on each queue and the main thread's pending events run.
void advanceClockInSteps(TestClock &clock, double total, double step, const QList<km::SerialQueue *> &queues = {});

// Runs what is queued on the queues and the main thread now, twice over, so blocks one of them
// queued on another run too.
void drainQueues(const QList<km::SerialQueue *> &queues);

} // namespace km::test
