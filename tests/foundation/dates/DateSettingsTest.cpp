// The date functions read "KMTimeZoneSupport" from the shared settings when no reader is pinned.
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/ZoneCalendar.h"
#include "platform/base/Date.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "settings/SettingsTestSupport.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

// Runs the date functions against the shared settings themselves instead of a pinned reader. Each
// test stores a zone name and calls resetDateTimeCaches, because the default zone is cached, and
// then compares what the functions return. Every store is asserted, so a failed write ends the
// test at once.
class DateSettings : public km::test::ContainerTest {};

TEST_F(DateSettings, DefaultZoneFollowsTheSharedSetting)
{
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    km::test::resetDateCaches();

    ASSERT_TRUE(defaults->setObjectForKey(QStringLiteral("Pacific/Apia"), QStringLiteral("KMTimeZoneSupport")));
    resetDateTimeCaches();
    EXPECT_EQ(cachedDefaultTimeZone().name(), QStringLiteral("Pacific/Apia"));

    // An unknown name leaves the zone as it was.
    ASSERT_TRUE(defaults->setObjectForKey(QStringLiteral("Mars/Olympus_Mons"), QStringLiteral("KMTimeZoneSupport")));
    resetDateTimeCaches();
    EXPECT_EQ(cachedDefaultTimeZone().name(), QStringLiteral("Pacific/Apia"));

    ASSERT_TRUE(defaults->setObjectForKey(QStringLiteral("Australia/Lord_Howe"), QStringLiteral("KMTimeZoneSupport")));
    resetDateTimeCaches();
    // The last step reads the zone through processDefaultTimeZone, which must follow the same
    // setting as cachedDefaultTimeZone.
    EXPECT_EQ(processDefaultTimeZone().name(), QStringLiteral("Australia/Lord_Howe"));
}

TEST_F(DateSettings, WorkHoursComeFromTheSharedSettings)
{
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    km::test::resetDateCaches();
    ASSERT_TRUE(defaults->setObjectForKey(QStringLiteral("Europe/Paris"), QStringLiteral("KMTimeZoneSupport")));
    resetDateTimeCaches();
    const km::TimeZone paris = cachedDefaultTimeZone();
    // 3 January 2024 is a Wednesday, stored under key "3", one less than its weekday number 4. The
    // half second must come back exactly, since the checks compare doubles for equality.
    const double start = km::zonecal::timeFromComponents(paris, 2024, 1, 3, 8, 30, 0.5);
    const double end = km::zonecal::timeFromComponents(paris, 2024, 1, 3, 17, 15);
    ASSERT_TRUE(defaults->setObjectForKey(QVariantMap{{QStringLiteral("3"), QVariant::fromValue(km::Date(start))}},
                                          QStringLiteral("KMWorkHoursStartTimeDictionary")));
    ASSERT_TRUE(defaults->setObjectForKey(QVariantMap{{QStringLiteral("3"), QVariant::fromValue(km::Date(end))}},
                                          QStringLiteral("KMWorkHoursEndTimeDictionary")));
    double s = -1, e = -1;
    // The query is in May but the January times are expected back unchanged: the weekday selects
    // the entry, and the stored date is not moved to the queried day.
    workHoursForTime(km::zonecal::timeFromComponents(paris, 2024, 5, 15, 12, 0), &s, &e); // a Wednesday
    EXPECT_EQ(s, start);
    EXPECT_EQ(e, end);
    workHoursForTime(km::zonecal::timeFromComponents(paris, 2024, 5, 19, 12, 0), &s, &e); // a Sunday: no entry
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
}
