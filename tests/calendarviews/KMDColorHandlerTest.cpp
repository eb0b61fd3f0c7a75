// Day colours on the shared cache under two zones: keys by day (31 December and 1 January apart),
// only four numbers in 0-1 read as a colour, one cloud sync per opening of the colour dialog
// (at its close, or after it for a store that finishes late), removal syncing at once.
#include "calendarviews/KMDColorHandler.h"

#include "platform/base/NotificationCenter.h"
#include "store/KMCache.h"
#include "support/StoreTest.h"

#include <QColorDialog>
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using km::Date;

// The zone is named for each instant, so a case can build a time in one zone and ask for its key
// while another zone is the pinned default.
Date wallClock(const char *zone, int y, int m, int d, int h, int min)
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone(zone)));
}

// Counts what the handler announces and the cloud sync requests the shared cache sends.
class Recorder {
public:
    // Both observers and lists are set up before a test acts, so anything announced earlier is not
    // counted. A null second argument listens to posts whatever their sender, which lets
    // changeSenders tell the handler's posts from the senderless ones.
    Recorder()
    {
        auto &center = km::NotificationCenter::defaultCenter();
        // Other settings can travel under the same notification name, so only a post whose
        // defaultKey is KMForceSettingsSyncKey raises the count.
        m_tokens << center.observe(KMSettingToBeSyncedByCloud, nullptr, [this](const km::Notification &n) {
            if (n.userInfo.value(QStringLiteral("defaultKey")) == QStringLiteral("KMForceSettingsSyncKey"))
                ++syncs;
        });
        m_tokens << center.observe(KMColorChangedForDateNotification, nullptr, [this](const km::Notification &n) {
            changes << n.userInfo.value(QStringLiteral("date")).value<Date>();
            changeSenders << n.sender;
        });
        m_tokens << center.observe(KMColorHandlerDidClose, nullptr, [this](const km::Notification &n) {
            closes << n.userInfo;
        });
    }
    ~Recorder()
    {
        // The three lambdas capture this, so an observer left registered would write into a
        // destroyed recorder at the next post.
        for (auto t : m_tokens)
            km::NotificationCenter::defaultCenter().removeObserver(t);
    }
    int syncs = 0;
    QList<Date> changes;
    // Entry i belongs to entry i of changes. The pointers serve for comparison only and are not
    // dereferenced.
    QList<const void *> changeSenders;
    QList<QVariantMap> closes;

private:
    QList<km::NotificationCenter::Token> m_tokens;
};

class ColorHandlerTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        // The base class goes first, then the cache is emptied, and only then is the zone pinned.
        // TearDown undoes this in the opposite order.
        StoreTest::SetUp();
        KMCache::resetForTesting();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
    }
    void TearDown() override
    {
        // The dialog belongs to the shared handler and outlives a test, so one left open by a
        // failed ASSERT would carry its day into the next test. It is closed before settle, so
        // that whatever the close starts still runs against this test's cache.
        if (QColorDialog *panel = KMDColorHandler::sharedInstance()->colorPanel(); panel->isVisible())
            panel->close();
        settle();
        pin.reset();
        KMCache::resetForTesting();
        StoreTest::TearDown();
    }
    // The cache's queued stores, then their main-queue hops.
    static void settle()
    {
        // The order matters: a store's completion reaches the main queue only once the store is
        // done. Draining first could return before the completions were queued, and the counts
        // read next would be too low.
        KMCache::sharedCache()->waitUntilIdle();
        drainMainQueue();
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
};

TEST_F(ColorHandlerTest, KeysFollowTheDayInTheDefaultZone)
{
    struct Case {
        const char *zone;
        Date time;
        const char *key;
    };
    // 03:00 UTC is 04:00 on 1 January in Paris but 22:00 on 31 December in New York, so this one
    // instant must give two different keys below.
    const Date newYearUTC = Date::fromQDateTime(QDateTime(QDate(2027, 1, 1), QTime(3, 0), QTimeZone::utc()));
    // The two Paris wall times lie one minute apart across midnight and must not share a key. Year
    // 987 shows that the year is padded to four digits, which keeps the date part eight digits
    // long.
    const Case cases[] = {
        {"Europe/Paris", wallClock("Europe/Paris", 2026, 12, 31, 23, 59), "UIColor-20261231"},
        {"Europe/Paris", wallClock("Europe/Paris", 2027, 1, 1, 0, 0), "UIColor-20270101"},
        {"Europe/Paris", newYearUTC, "UIColor-20270101"},
        {"America/New_York", newYearUTC, "UIColor-20261231"},
        {"America/New_York", wallClock("America/New_York", 2027, 1, 1, 0, 30), "UIColor-20270101"},
        {"America/New_York", wallClock("America/New_York", 987, 3, 5, 12, 0), "UIColor-09870305"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        pin->setZone(QString::fromLatin1(c.zone));
        EXPECT_EQ(KMDColorHandler::colorKeyForTime(c.time.seconds()), QString::fromLatin1(c.key));
    }
}

TEST_F(ColorHandlerTest, OnlyFourUnitNumbersMakeAColour)
{
    struct Case {
        const char *name;
        QVariant stored;
        bool colour;
    };
    // Each rejected row breaks one rule: the count, the range or the type. The text "1" matters
    // because QVariant would convert it to a number, so the check has to look at the stored type
    // and not at whether a conversion succeeds.
    const Case cases[] = {
        {"rgba", QVariantList{0.0, 0.5, 1.0, 1.0}, true},
        {"integers 0 and 1", QVariantList{0, 1, 0, 1}, true},
        {"three numbers", QVariantList{0.1, 0.2, 0.3}, false},
        {"five numbers", QVariantList{0.1, 0.2, 0.3, 1.0, 1.0}, false},
        {"above one", QVariantList{0.1, 2.0, 0.3, 1.0}, false},
        {"negative", QVariantList{-0.1, 0.2, 0.3, 1.0}, false},
        {"not a number", QVariantList{qQNaN(), 0.2, 0.3, 1.0}, false},
        {"text", QVariantList{QStringLiteral("1"), 0.2, 0.3, 1.0}, false},
        {"archived object", QByteArray("bplist00\xd4\x01\x02"), false},
        {"text value", QStringLiteral("#ff0000"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KMDColorHandler::colorFromStoredForm(c.stored).has_value(), c.colour);
    }
    // What sync could have put in the cache reads the same way.
    const double noon = wallClock("Europe/Paris", 2026, 6, 1, 12, 0).seconds();
    // The malformed list is written straight to the cache under a proper key, past the dialog, so
    // reading by time has to refuse it by itself.
    KMCache::sharedCache()->setObjectForKey(QVariantList{0.1, 0.2, 0.3}, KMDColorHandler::colorKeyForTime(noon));
    EXPECT_FALSE(KMDColorHandler::colorForTime(noon));
    KMCache::sharedCache()->setObjectForKey(KMDColorHandler::storedFormOfColor(QColor(255, 0, 0)),
                                            KMDColorHandler::colorKeyForTime(noon));
    // 13:00 finds the colour stored for 12:00, since both times fall on the same day and share its
    // key.
    EXPECT_EQ(KMDColorHandler::colorForTime(noon + 3600)->rgb(), qRgb(255, 0, 0));
}

TEST_F(ColorHandlerTest, ManyChangesInOneOpeningSyncOnceAtTheClose)
{
    Recorder recorder;
    const Date day = wallClock("Europe/Paris", 2026, 12, 31, 10, 0);
    QWidget anchor;
    KMDColorHandler::pickNewColorFromViewRelativeToRectCurrentColorForDate(&anchor, QRect(5, 5, 10, 10), std::nullopt, day);
    QColorDialog *panel = KMDColorHandler::sharedInstance()->colorPanel();
    ASSERT_TRUE(panel->isVisible());
    // The three colours differ from one another because QColorDialog signals a change only when
    // the current colour really changes.
    for (const QColor &c : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)})
        panel->setCurrentColor(c);
    settle();
    // Each change carries the Date given at the opening, 10:00 included, and not the start of its
    // day.
    EXPECT_EQ(recorder.changes, (QList<Date>{day, day, day}));
    EXPECT_EQ(recorder.changeSenders.first(), KMDColorHandler::sharedInstance());
    EXPECT_EQ(recorder.syncs, 0);
    // 10:00 plus twelve hours is 22:00, still 31 December, and the last of the three colours has
    // replaced the earlier ones.
    EXPECT_EQ(KMDColorHandler::colorForTime(day.seconds() + 12 * 3600)->rgb(), qRgb(0, 0, 255));
    // The next day keeps none.
    EXPECT_FALSE(KMDColorHandler::colorForTime(day.seconds() + 86400));

    panel->close();
    settle();
    EXPECT_EQ(recorder.syncs, 1);
    ASSERT_EQ(recorder.closes.size(), 1);
    EXPECT_EQ(recorder.closes.first().value(QStringLiteral("date")).value<Date>(), day);

    // A change reaching the closed dialog has no day: nothing is stored.
    panel->setCurrentColor(QColor(10, 10, 10));
    // Settling first gives a wrongly queued store the time to finish, so an unchanged count of 3
    // means that none was made.
    settle();
    EXPECT_EQ(recorder.changes.size(), 3);
    EXPECT_EQ(KMDColorHandler::colorForTime(day.seconds())->rgb(), qRgb(0, 0, 255));
}

TEST_F(ColorHandlerTest, AStoreFinishingAfterTheCloseSyncsItselfAndAnOpeningWithoutChangesSyncsNothing)
{
    Recorder recorder;
    const Date day = wallClock("Europe/Paris", 2027, 1, 1, 9, 0);
    KMDColorHandler::pickNewColorFromViewRelativeToRectCurrentColorForDate(nullptr, QRect(), QColor(1, 2, 3), day);
    QColorDialog *panel = KMDColorHandler::sharedInstance()->colorPanel();
    // Opening with a start colour stores nothing.
    settle();
    EXPECT_TRUE(recorder.changes.isEmpty());
    panel->setCurrentColor(QColor(200, 100, 0));
    panel->close(); // before the store's completion reached the main queue
    // The completion waits for the main queue, which has not run yet, so the close has no finished
    // store to sync for.
    EXPECT_EQ(recorder.syncs, 0);
    settle();
    // The late store sends the sync that the close left out. The total is 1, so the two paths do
    // not both send one.
    EXPECT_EQ(recorder.syncs, 1);
    EXPECT_EQ(recorder.changes.size(), 1);

    KMDColorHandler::pickNewColorFromViewRelativeToRectCurrentColorForDate(nullptr, QRect(), std::nullopt, day);
    panel->close();
    settle();
    // The second opening raises closes to 2 but leaves syncs at 1: a close without a change has
    // nothing to send.
    EXPECT_EQ(recorder.syncs, 1);
    EXPECT_EQ(recorder.closes.size(), 2);
}

TEST_F(ColorHandlerTest, RemovalAnnouncesWithoutSenderAndSyncsAtOnce)
{
    Recorder recorder;
    pin->setZone(QStringLiteral("America/New_York"));
    // 20:00 in New York on 31 December is already 02:00 on 1 January in Paris. A key made in the
    // zone pinned by SetUp would therefore name the wrong day.
    const Date day = wallClock("America/New_York", 2026, 12, 31, 20, 0);
    // Writing to the cache directly announces no colour change, so the single change expected
    // below can only come from the removal.
    KMCache::sharedCache()->setObjectForKey(KMDColorHandler::storedFormOfColor(Qt::yellow),
                                            KMDColorHandler::colorKeyForTime(day.seconds()));
    ASSERT_TRUE(KMDColorHandler::colorForTime(day.seconds()));
    KMDColorHandler::removeColorForTime(day.seconds());
    settle();
    EXPECT_FALSE(KMDColorHandler::colorForTime(day.seconds()));
    EXPECT_EQ(recorder.changes, QList<Date>{day});
    // A removal carries no sender, unlike a change made in the dialog, whose sender is the shared
    // handler.
    EXPECT_EQ(recorder.changeSenders, QList<const void *>{nullptr});
    EXPECT_EQ(recorder.syncs, 1);
}

} // namespace
