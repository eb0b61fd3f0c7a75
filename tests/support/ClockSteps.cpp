/*
 * Each piece of time is followed by a full drain, so work made due by one advance runs before the
 * clock moves again.
 */
#include "support/ClockSteps.h"

#include "support/TestClock.h"

#include "platform/base/SerialQueue.h"

#include <QCoreApplication>
#include <algorithm>

namespace km::test {

void drainQueues(const QList<km::SerialQueue *> &queues)
{
    // The second round picks up blocks that the first round's main-thread events put on a queue
    // already passed.
    for (int round = 0; round < 2; ++round) {
        for (km::SerialQueue *q : queues)
            q->sync([] {});
        QCoreApplication::processEvents();
    }
}

void advanceClockInSteps(TestClock &clock, double total, double step, const QList<km::SerialQueue *> &queues)
{
    // A zero or negative step would keep the loop from ever reaching total, so the whole time goes
    // in one advance.
    if (step <= 0)
        step = total;
    for (double done = 0; done < total;) {
        // With total 10 and step 4 the clock moves 4, 4 and then 2, never past total.
        const double next = std::min(step, total - done);
        clock.advance(next);
        done += next;
        drainQueues(queues);
    }
}

} // namespace km::test
