#include "foundation/PlatformNotices.h"
#include "platform/base/NotificationCenter.h"
#include "foundation/dates/TimeZone.h"
#include "foundation/dates/ZoneCalendar.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using km::PlatformNotices;

class PlatformNoticesTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // The observer names no notification and no sender, and the callback keeps the names that
        // begin with NS. An unexpected notice of that kind therefore also shows up and fails the
        // comparison.
        token = km::NotificationCenter::defaultCenter().observe(QString(), nullptr, [this](const km::Notification &n) {
            if (n.name.startsWith(QLatin1String("NS")))
                posted << n.name;
        });
    }
    void TearDown() override
    {
        // The callback holds this, so it has to go before the fixture does.
        km::NotificationCenter::defaultCenter().removeObserver(token);
        ContainerTest::TearDown();
    }
    // Runs the event loop until pred holds or ms have passed. The last call to pred decides the
    // result, so a condition met in the final round still counts. As pred runs at least twice, it
    // must not change anything.
    bool spinUntil(const std::function<bool()> &pred, int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }
    // Turns off the system bus and the clock watch, so that events of the machine running the
    // tests do not mix with those the test makes.
    static PlatformNotices::Options options(const QString &localtime)
    {
        PlatformNotices::Options o;
        o.localtimePath = localtime;
        o.useSystemBus = false;
        o.watchClock = false;
        return o;
    }

    // Names in order of arrival, repeats included, so equality with a one-name list also proves
    // that nothing was posted twice.
    QStringList posted;
    km::NotificationCenter::Token token = 0;
};

TEST_F(PlatformNoticesTest, ASymlinkSwapOfTheZoneFilePostsOneNotice)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("etc")));
    const QString localtime = root.filePath(QStringLiteral("etc/localtime"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo/Europe/Paris"), localtime));
    PlatformNotices notices(options(localtime));

    // An unrelated file in the same folder changes nothing.
    QFile other(root.filePath(QStringLiteral("etc/hostname")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QCoreApplication::processEvents();
    // The absence of a notice can't be waited for with a condition, so a late one gets 200 ms to
    // arrive.
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.isEmpty());

    // The way timedatectl does it: a new link renamed over the old one.
    const QString tmp = root.filePath(QStringLiteral("etc/.localtime.new"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo/America/New_York"), tmp));
    // QFile::rename refuses to replace an existing file, while the system call swaps the link in
    // one step.
    ASSERT_EQ(::rename(tmp.toLocal8Bit().constData(), localtime.toLocal8Bit().constData()), 0);
    EXPECT_TRUE(spinUntil([&] { return !posted.isEmpty(); }));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, QStringList{PlatformNotices::kTimeZoneChanged});
}

TEST_F(PlatformNoticesTest, LocaleChangeEventPostsTheLocaleNotice)
{
    QTemporaryDir root;
    PlatformNotices notices(options(root.filePath(QStringLiteral("localtime"))));
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers before it returns, so the list can be checked without running the loop.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(posted, QStringList{PlatformNotices::kLocaleChanged});
}

// Midnight in zones whose days are not 24 hours or that skipped a whole day.
TEST_F(PlatformNoticesTest, NextDayStartInOddZones)
{
    struct Case {
        const char *zone;
        int y, m, d, hour;                  // local wall-clock "now"
        int ny, nm, nd;                     // the day whose start is next
        double expectedLength;              // seconds from the start of now's day to the next one
    };
    const Case cases[] = {
        {"Pacific/Apia", 2011, 12, 29, 12, 2011, 12, 31, 86400},    // 30 December 2011 never happened there
        {"Australia/Lord_Howe", 2024, 4, 7, 1, 2024, 4, 8, 88200},  // the half-hour fall-back day
        {"Australia/Lord_Howe", 2024, 10, 6, 1, 2024, 10, 7, 84600},
        {"Europe/Paris", 2024, 3, 31, 5, 2024, 4, 1, 82800},
        {"UTC", 2024, 2, 28, 23, 2024, 2, 29, 86400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        const km::TimeZone zone = *km::TimeZone::named(QString::fromLatin1(c.zone));
        const double now = km::zonecal::timeFromComponents(zone, c.y, c.m, c.d, c.hour);
        // Adding 86400 seconds to the day's start would not do: on 7 April in Lord Howe it gives
        // 23:30 of the same day, as that day lasts 24.5 hours, or 88200 seconds.
        const double next = PlatformNotices::nextDayStart(zone, now);
        EXPECT_EQ(next, km::zonecal::timeFromComponents(zone, c.ny, c.nm, c.nd));
        EXPECT_EQ(next - km::zonecal::startOfDay(zone, now), c.expectedLength);
    }
}

TEST_F(PlatformNoticesTest, DayChangeIsPostedAtMidnightOfTheDefaultZone)
{
    km::test::TimeZonePin pin(QStringLiteral("Australia/Lord_Howe"));
    const km::TimeZone zone = *km::TimeZone::named(QStringLiteral("Australia/Lord_Howe"));
    const double midnight = km::zonecal::timeFromComponents(zone, 2024, 4, 7);
    // The zone and the clock are set before the notices are made, since the first day change is
    // worked out from both.
    km::test::TestClock clock(midnight - 0.3);
    QTemporaryDir root;
    PlatformNotices notices(options(root.filePath(QStringLiteral("localtime"))));
    EXPECT_EQ(notices.nextDayChange(), midnight);

    // The real timer fires after about 0.3 s; the clock is moved past midnight before it does.
    clock.set(midnight + 0.01);
    EXPECT_TRUE(spinUntil([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted, QStringList{PlatformNotices::kDayChanged});
    // After posting, the next midnight is already planned, so the notice repeats day after day.
    EXPECT_EQ(notices.nextDayChange(), km::zonecal::timeFromComponents(zone, 2024, 4, 8));
}

} // namespace
