/*
 * Checks the system-backed monitor when no backend exists, then swaps a fake in as the shared
 * monitor and follows its status changes through the shared pointer to a connected listener.
 */
#include "platform/systemevents/Reachability.h"
#include "support/FakeReachability.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

using km::sysevents::Reachability;
using Status = Reachability::Status;

TEST(Reachability, WithoutANetworkManagerTheNetworkCountsAsOnline)
{
    // The system bus here is the test's own, with no NetworkManager on it.
    km::sysevents::NetworkReachability system;
    EXPECT_FALSE(system.hasBackend());
    EXPECT_EQ(system.status(), Status::Online);
    EXPECT_TRUE(system.isReachable());
}

TEST(Reachability, TheFakeDrivesTheChangedSignalOfTheSharedMonitor)
{
    // Declared outside the inner block because the lambda holds it by reference and it is read
    // after the fake is destroyed.
    QList<Status> seen;
    {
        // Starting at Unknown makes the first case, Disconnected, a real change; Unknown itself is
        // therefore tested last.
        km::test::FakeReachability fake(Status::Unknown);
        Reachability::setShared(&fake);
        ASSERT_EQ(Reachability::shared(), &fake);
        QObject::connect(Reachability::shared(), &Reachability::statusChanged, [&](Status s) { seen << s; });
        struct Case {
            Status status;
            bool reachable;
            const char *text;
        };
        // Local and Site count as reachable even without Online; Unknown does not.
        const Case cases[] = {{Status::Disconnected, false, "disconnected"},
                              {Status::Local, true, "local"},
                              {Status::Site, true, "site"},
                              {Status::Online, true, "online"},
                              {Status::Unknown, false, "unknown"}};
        for (const Case &c : cases) {
            fake.setStatus(c.status);
            EXPECT_EQ(Reachability::shared()->isReachable(), c.reachable) << c.text;
            EXPECT_EQ(Reachability::statusText(c.status), QLatin1String(c.text));
        }
    }
    // The exact comparison expects one signal per setStatus call, in order, so a missed, repeated
    // or extra emission fails.
    EXPECT_EQ(seen, (QList<Status>{Status::Disconnected, Status::Local, Status::Site, Status::Online, Status::Unknown}));
    // The fake is gone: the system's monitor answers again.
    EXPECT_NE(Reachability::shared(), nullptr);
    EXPECT_NE(qobject_cast<km::sysevents::NetworkReachability *>(Reachability::shared()), nullptr);
}

} // namespace
