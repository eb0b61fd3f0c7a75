// The date functions read "KMTimeZoneSupport" from the shared settings when no reader is pinned.
#include "foundation/DateTimeFunctions.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "settings/SettingsTestSupport.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(processDefaultTimeZone().name(), QStringLiteral("Australia/Lord_Howe"));
}
