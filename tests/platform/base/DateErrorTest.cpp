/*
 * Checks that dates keep their exact seconds when converted, compared and carried in a QVariant,
 * that errors tell null from set and describe themselves, and that the app group's folder follows
 * the environment. A Date counts seconds from the start of 2001 in UTC, and its Unix form differs
 * by one fixed offset. An invalid date-time becomes the distant future, which serves as the value
 * for "no date". The last test changes environment variables of the whole process and relies on
 * its base fixture for the container override.
 */
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "BuildConfig.h"

#include <QVariant>
#include <gtest/gtest.h>

using km::Date;

TEST(Date, ReferenceAndUnixEdgesAreExact)
{
    struct Case { double unix; double ref; };
    const Case cases[] = {
        {978307200.0, 0.0},
        {0.0, -978307200.0},
        {978307200.123456789, 0.123456789 + 0.0},
        {1798761600.0, 820454400.0}, // 2027-01-01
    };
    for (const auto &c : cases) {
        const Date d = Date::fromUnixTime(c.unix);
        // Near 978307200 a double steps by about 0.0000001 seconds, so the fraction .123456789
        // cannot survive the subtraction exactly and needs a tolerance.
        EXPECT_NEAR(d.seconds(), c.ref, 1e-6) << c.unix;
        EXPECT_EQ(Date(c.ref).unixTime(), c.ref + Date::kUnixOffset);
    }
    // No rounding through milliseconds on the value itself.
    const Date sub(0.0001);
    // 0.0001 seconds is a tenth of a millisecond and would become 0 if the value passed through
    // whole milliseconds.
    EXPECT_EQ(sub.seconds(), 0.0001);
    EXPECT_EQ(Date(0).toIsoString(), QStringLiteral("2001-01-01T00:00:00Z"));
}

TEST(Date, DistantFutureAndInvalidQDateTime)
{
    EXPECT_TRUE(Date::distantFuture().isDistantFuture());
    EXPECT_EQ(Date::distantFuture().seconds(), 63113904000.0);
    EXPECT_TRUE(Date::fromQDateTime(QDateTime()).isDistantFuture());
    EXPECT_LT(Date::distantPast(), Date(0));
}

TEST(Date, QVariantKeepsItsOwnType)
{
    const QVariant v = QVariant::fromValue(Date(12.5));
    // A date has to stay distinguishable from a plain number inside a QVariant, although both come
    // down to a double.
    EXPECT_EQ(v.metaType(), QMetaType::fromType<Date>());
    EXPECT_NE(v.metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(v.value<Date>(), Date(12.5));
}

TEST(Error, NullAndDescription)
{
    km::Error none;
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(none);
    const auto e = km::Error::make(QStringLiteral("KMSyncErrorDomain"), 600, QStringLiteral("Step timed out"));
    EXPECT_TRUE(e);
    EXPECT_TRUE(e.is(QStringLiteral("KMSyncErrorDomain"), 600));
    EXPECT_EQ(e.localizedDescription(), QStringLiteral("Step timed out"));
    EXPECT_TRUE(km::Error(QStringLiteral("X"), 3).localizedDescription().contains(QStringLiteral("X error 3")));
}

#include "platform/base/AppGroupContainer.h"
#include "support/TestContainer.h"

class AppGroup : public km::test::ContainerTest {};

TEST_F(AppGroup, IdentifierAndContainerOverride)
{
    EXPECT_EQ(km::appGroupIdentifier(), QStringLiteral(ALMANDER_TEAM_ID ".com.larvickworks.almander"));
    EXPECT_EQ(km::appGroupContainerRoot(), containerDir());
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    // With the override gone, the root is made from XDG_DATA_HOME and the group identifier.
    qunsetenv("ALMANDER_CONTAINER_DIR");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-test");
    EXPECT_EQ(km::appGroupContainerRoot(), QStringLiteral("/tmp/xdg-test/" ALMANDER_TEAM_ID ".com.larvickworks.almander"));
    qputenv("XDG_DATA_HOME", savedXdg);
}
