// A saved repeating event is expanded over the view's range, widened to 30 days from its first day
// when the view shows fewer, and only for the days the view asks, as the range moves.
#include "calendarviews/KMDBaseCalendarViewController.h"

#include "model/KMCalEvent.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/Date.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMFetchRequest.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using km::Date;

class RangeController : public KMDBaseCalendarViewController {
public:
    BXCalendarDateRange range;
    BXCalendarDateRange visibleDateRange() const override { return range.copy(); }
};

class RecurrenceCacheExpansionTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        SeriesServices::registerServices();
        store();
    }
    void TearDown() override
    {
        drainMainQueue();
        StoreTest::TearDown();
    }
    static Date paris(int month, int day, int hour = 0)
    {
        // Days past the month's end roll over into the next months.
        return Date::fromQDateTime(
            QDateTime(QDate(2027, month, 1).addDays(day - 1), QTime(hour, 0), QTimeZone("Europe/Paris")));
    }
    // First and last stored occurrence day of the series (days after 1 March) once the background
    // expansion reached lastDay or the time ran out; nullopt when none came.
    std::optional<std::pair<int, int>> occurrenceDays(const km::ostore::ObjectRef<KMCalEvent> &root, int lastDay)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // Polled: the background block may need main, which must not block on its queue.
            drainMainQueue();
            if (store()->backgroundWorkQueue()->operationCount() > 0 && timer.elapsed() < 60000) {
                QThread::msleep(5);
                continue;
            }
            KMFetchRequest request(QStringLiteral("KMCalEventOccurrence"));
            request.predicate = km::pred::Predicate::parse(u"rootItem == %@", {QVariant::fromValue(km::ostore::ObjectRef<>(root.get()))});
            int first = 1000, last = -1000;
            for (const auto &row : store()->objectsForFetchRequest(request)) {
                const double t = row->value(u"occurrenceDateInternal").value<Date>().seconds();
                const int day = int(std::floor((t - paris(3, 1).seconds()) / 86400));
                first = std::min(first, day);
                last = std::max(last, day);
            }
            if (last >= lastDay || timer.elapsed() > 10000)
                return last < first ? std::nullopt : std::optional(std::make_pair(first, last));
            QThread::msleep(5);
        }
    }
};

TEST_F(RecurrenceCacheExpansionTest, ShortViewsExpandThirtyDaysFromTheirFirstDayLongerOnesTheirOwnRange)
{
    km::test::TimeZonePin zone(QStringLiteral("Europe/Paris"));
    struct Step {
        const char *name;
        bool newSeries;
        int fromDay, viewDays;
        int firstOccurrence, lastOccurrence; // stored occurrence days after 1 March
    };
    // A series daily at 10:00 from 20 February, saved (new, or edited) while the view shows a
    // range; 28 March, a day of 23 hours, lies inside the ranges.
    const Step steps[] = {
        {"new, 29-day view", true, 10, 29, 10, 39},
        {"new, 40-day view", true, 10, 40, 10, 49},
        {"new, 3-day view", true, 10, 3, 10, 39},
        {"edited, the view 30 days later", false, 40, 3, 10, 69},
    };
    km::ostore::ObjectRef<KMCalEvent> root;
    RangeController view;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        view.range = BXCalendarDateRange(paris(3, 1 + step.fromDay),
                                         Date(paris(3, 1 + step.fromDay + step.viewDays).seconds() - 1));
        if (step.newSeries) {
            root = store()->managedObjectContext()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
            root->setStartDate(paris(2, 20, 10));
            root->setEndDate(paris(2, 20, 11));
            auto rule = store()->managedObjectContext()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
            rule->setRecurrenceType(0);
            rule->setInterval(1);
            rule->setRecurrenceEnd(std::nullopt);
            root->setRecurrenceRuleFixRule(rule.get(), false);
        }
        root->setTitle(QString::fromLatin1(step.name));
        ASSERT_TRUE(store()->saveChanges().isNull());

        const auto days = occurrenceDays(root, step.lastOccurrence);
        ASSERT_TRUE(days) << "no expansion";
        EXPECT_EQ(days->first, step.firstOccurrence);
        EXPECT_EQ(days->second, step.lastOccurrence);
    }
}

} // namespace
