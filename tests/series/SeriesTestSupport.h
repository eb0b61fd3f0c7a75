// Series fixtures on the default store in Paris: a daily or weekly root from 1 January 2026 10:00
// with the series expander registered, and counts of its stored rows.
#pragma once

#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/predicate/Predicate.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "store/IOccurrenceExpander.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace km::test {

// Builds recurring events and their exceptions in a test store and reads the expanded occurrence
// rows back. The builders only insert objects; saving is left to the test. Times are seconds since
// 1 January 2001 UTC, and tests step through days by adding multiples of 86400, which keeps the
// Paris clock hour as long as no daylight saving change lies between.
constexpr double kDay = 86400;
// 9131 days from 2001 make 788918400 s; 32400 s more is 09:00 UTC, which is 10:00 in Paris in
// winter.
constexpr double kJan1At10 = 788950800;   // Thursday 1 January 2026 10:00, Europe/Paris

class SeriesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        pin = std::make_unique<TimeZonePin>(QStringLiteral("Europe/Paris"));
        SeriesServices::registerServices();
    }
    void TearDown() override
    {
        // The expanders are registered through static calls and would outlast this fixture, so
        // both are cleared before the store goes down.
        km::store::IRecurrenceExpander::setRegistered(nullptr);
        km::store::IOccurrenceExpander::setRegistered(nullptr);
        pin.reset();
        StoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }

    // A root from 1 January 10:00 lasting an hour (all-day: `days` whole days), repeating by type.
    km::ostore::ObjectRef<KMCalEvent> series(qint64 type = 0, std::optional<KMCalRecurrenceEnd> end = std::nullopt,
                                             bool allDay = false, int days = 1)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setIsAllDay(allDay);
        e->setStartDate(km::Date(kJan1At10));
        // An all-day end lies on the last day, not the day after: 1 day ends at its own start, 3
        // days end 2 * 86400 s later.
        e->setEndDate(km::Date(allDay ? kJan1At10 + (days - 1) * kDay : kJan1At10 + 3600));
        auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(type);
        rule->setInterval(1);
        rule->setRecurrenceEnd(end);
        e->setRecurrenceRuleFixRule(rule.get(), false);
        return e;
    }

    km::ostore::ObjectRef<KMCalEventException> exception(KMCalEvent *root, double original, bool deleted,
                                                         double moveBy = 0)
    {
        auto x = ctx()->insertAs<KMCalEventException>(QStringLiteral("KMCalEventException"));
        x->makeExceptionFromEvent(root);
        x->setOriginalOccurrenceTime(original);
        // Only the shown time moves; the original time still names the occurrence being replaced.
        // 8 January 10:00 with moveBy kDay + 3600 shows on 9 January from 11:00 to 12:00.
        x->setOccurrenceTime(original + moveBy);
        x->setEndTime(original + moveBy + 3600);
        x->setIsDeletedException(deleted);
        return x;
    }

    // Start times of the root's stored occurrence rows, ascending.
    QList<double> rowTimes(KMCalEvent *root)
    {
        km::ostore::FetchRequest request(QStringLiteral("KMCalEventOccurrence"));
        request.predicate = km::pred::Predicate::parse(
            u"rootItem == %@", {QVariant::fromValue(km::ostore::ObjectRef<>(root))});
        // The request sets no sort order, so the times are sorted below.
        QList<double> times;
        for (const auto &o : ctx()->fetch(request))
            times << dynamic_cast<KMCalEvent *>(o.get())->occurrenceTime();
        std::sort(times.begin(), times.end());
        return times;
    }

    // Counts the rows of all series together, not those of one root.
    qint64 rowCount()
    {
        km::ostore::FetchRequest all(QStringLiteral("KMCalEventOccurrence"));
        return ctx()->count(all);
    }

    std::unique_ptr<TimeZonePin> pin;
};

} // namespace km::test
