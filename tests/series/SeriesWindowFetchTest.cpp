// A day's window fetch through a fresh context on the background queue (as the Today list reads)
// takes only the series with something in the day from the stored rows: each day it shows what the
// first fetch of that day, which made the rows, showed; moved, deleted and all-day occurrences and
// ended series included.
#include "SeriesTestSupport.h"

#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <QStringList>

namespace series_window_fetch_test {

using km::Date;
using km::test::kDay;
using km::test::kJan1At10;

// Midnight of Thursday 1 January 2026 in Paris.
constexpr double kJan1 = kJan1At10 - 10 * 3600;
constexpr int kDays = 19;

class SeriesWindowFetchTest : public km::test::SeriesTest {
protected:
    // Daily and weekly series, a weekly one whose 8 January moved to 9 January 11:00, one whose
    // 15 January is deleted, a weekly all-day one, a daily one of three days.
    void fixture()
    {
        series()->setTitle(QStringLiteral("daily"));
        series(1)->setTitle(QStringLiteral("weekly"));
        auto moved = series(1);
        moved->setTitle(QStringLiteral("moved"));
        exception(moved.get(), kJan1At10 + 7 * kDay, false, kDay + 3600)->setTitle(QStringLiteral("moved"));
        auto dropped = series(1);
        dropped->setTitle(QStringLiteral("dropped"));
        exception(dropped.get(), kJan1At10 + 14 * kDay, true);
        series(1, std::nullopt, true)->setTitle(QStringLiteral("all-day"));
        series(0, KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(3))->setTitle(QStringLiteral("ended"));
        ASSERT_FALSE(store()->saveChanges());
    }
    // "title@hours since 1 January" of each item of the day, sorted.
    static QString shown(KMCalCalendarStore *s, int day)
    {
        const KMFetchRequest request = KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(
            Date(kJan1 + day * kDay), Date(kJan1 + (day + 1) * kDay - 1));
        QStringList items;
        for (const auto &o : KMCalCalendarStoreFetching::eventsAndOccurrencesForFetchRequest(s, &request))
            if (const auto *e = dynamic_cast<const KMCalEvent *>(o.get()))
                items << QStringLiteral("%1@%2").arg(e->title()).arg((e->occurrenceTime() - kJan1) / 3600);
        items.sort();
        return items.join(u' ');
    }
};

TEST_F(SeriesWindowFetchTest, EachDayFromStoredRowsShowsWhatItsFirstFetchShowed)
{
    fixture();
    QStringList first;
    for (int day = 0; day < kDays; ++day)
        first << shown(store(), day);
    store()->saveChanges();
    ASSERT_FALSE(store()->hasChanges());

    // What the days show, by the rules: the moved occurrence on the 9th, none of "dropped" on the 15th.
    EXPECT_EQ(first[0].toStdString(), "all-day@0 daily@10 dropped@10 ended@10 moved@10 weekly@10");
    EXPECT_EQ(first[2].toStdString(), "daily@58 ended@58");
    EXPECT_EQ(first[3].toStdString(), "daily@82");
    EXPECT_EQ(first[7].toStdString(), "all-day@168 daily@178 dropped@178 weekly@178");
    EXPECT_EQ(first[8].toStdString(), "daily@202 moved@203");
    EXPECT_EQ(first[14].toStdString(), "all-day@336 daily@346 moved@346 weekly@346");

    QStringList warm, again;
    store()->performBlockAndWait([&](KMCalCalendarStore *threadStore) {
        for (int day = 0; day < kDays; ++day)
            warm << shown(threadStore, day);
        threadStore->saveChanges();
    });
    for (int day = 0; day < kDays; ++day)
        again << shown(store(), day);
    for (int day = 0; day < kDays; ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(warm[day].toStdString(), first[day].toStdString());
        EXPECT_EQ(again[day].toStdString(), first[day].toStdString());
    }
}

} // namespace series_window_fetch_test
