// An event made without saying whether it is all-day is a timed event: the store's date windows
// ("isAllDay == 0 OR isAllDay == 1") must find it, through SQL and in memory alike.
#include "FetchStoreTest.h"

#include "store/KMCalCalendarStoreFetchRequests.h"

namespace fetch
{
namespace event_flag_default_test
{

class EventFlagDefaultTest : public FetchStoreTest
{
};

TEST_F(EventFlagDefaultTest, EventWithoutAllDayFlagIsTimedAndInItsWindow)
{
    pinZone(QStringLiteral("Europe/Paris"));
    ManagedObject *unsaid = make(QStringLiteral("KMCalEvent"), QStringLiteral("unsaid"),
                                 {{"title", "Unsaid"},
                                  {"startDateInternal", QVariant::fromValue(local(2026, 3, 10, 9))},
                                  {"endDateInternal", QVariant::fromValue(local(2026, 3, 10, 10))}});
    ASSERT_EQ(unsaid->value(u"isAllDay"), QVariant(false));
    saveFixture();
    const auto request =
        KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(local(2026, 3, 9), local(2026, 3, 15));
    EXPECT_EQ(fetched(request), QStringList{QStringLiteral("unsaid")});
    EXPECT_EQ(evaluated(request), QStringList{QStringLiteral("unsaid")});
}

} // namespace event_flag_default_test
} // namespace fetch
