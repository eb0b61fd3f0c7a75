/*
 * Checks that snapshot properties can be reached by name with no store object behind them: filled
 * from a dictionary, read back through valueForKey, and evaluated inside parsed predicates. A last
 * fixture changes the shared default settings and checks what a week theme makes of them.
 */
#include "intermediary/BXAttendee.h"
#include "intermediary/BXLocationBookmark.h"
#include "intermediary/BXTag.h"
#include "intermediary/BXWeekTheme.h"

#include "platform/predicate/Predicate.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

TEST(SnapshotPropertiesTest, DictionaryCreationIgnoresWhatItCannotSet)
{
    auto a = BXIntermediaryObject::initWithDictionaryUsingPropertyNames<BXAttendee>({
        {QStringLiteral("commonName"), QStringLiteral("Ada")},
        {QStringLiteral("isRequired"), true},
        {QStringLiteral("status"), 2},
        {QStringLiteral("noSuchProperty"), 5},                  // unknown
        {QStringLiteral("isCurrentUser"), true},                 // read-only
        {QStringLiteral("email"), QVariant::fromValue(QUrl())}, // another kind
    });
    EXPECT_EQ(a->commonName(), QStringLiteral("Ada"));
    EXPECT_TRUE(a->isRequired());
    EXPECT_EQ(a->status(), 2u);
    // The QUrl given under this name is dropped, not turned into text, so the property keeps its
    // empty default.
    EXPECT_TRUE(a->email().isEmpty());
    EXPECT_FALSE(a->isInserted());
    EXPECT_FALSE(a->valueForKey(QStringLiteral("noSuchProperty")).isValid());

    // A subclass answers its base classes' names too.
    auto b = BXIntermediaryObject::initWithDictionaryUsingPropertyNames<BXLocationBookmark>(
        {{QStringLiteral("title"), QStringLiteral("Office")}, {QStringLiteral("latitude"), 48.5}});
    EXPECT_EQ(b->title(), QStringLiteral("Office"));
    EXPECT_DOUBLE_EQ(b->latitude(), 48.5);
}

TEST(SnapshotPropertiesTest, PredicatesReadSnapshotsByName)
{
    auto tag = BXTag::initWithTitle(QStringLiteral("Work"));
    tag->setIcon(QStringLiteral("W"));
    // titleWithIcon joins icon and title with a space, so W and Work begin with 'W Wo'. The tag
    // has no stored object, hence isInserted is NO.
    struct Case {
        const char *format;
        bool expected;
    } const cases[] = {
        {"title == 'Work'", true},
        {"titleWithIcon BEGINSWITH 'W Wo'", true},
        {"isInserted == YES", false},
        {"title == 'Home'", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(km::pred::Predicate::parse(QString::fromLatin1(c.format)).evaluate(*tag), c.expected);
    }
}

class WeekThemeTest : public km::test::ContainerTest {};

TEST_F(WeekThemeTest, DefaultThemeReadsTheWeekSettings)
{
    KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(5, QStringLiteral("KMDNumberOfDaysToShowInWeekView"));
    const BXWeekTheme theme;
    EXPECT_EQ(theme.numberOfDaysInWeek(), 5);
    // The same const theme answers 5 and then 7, so it reads the setting at each call. A stored 0
    // comes out as 7 days.
    KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(0, QStringLiteral("KMDNumberOfDaysToShowInWeekView"));
    EXPECT_EQ(theme.numberOfDaysInWeek(), 7);
    // This test sets no first day, so only the range 0 to 7 is checked.
    EXPECT_GE(theme.firstDayOfWeek(), 0);
    EXPECT_LE(theme.firstDayOfWeek(), 7);
}

} // namespace
