// The appearance reset: every appearance key removed and announced in order, the shared cache
// emptied, and the settings reloaded.
#include "SettingsFixture.h"

#include "platform/base/NotificationCenter.h"

using namespace km::test;

namespace {

class AppearanceResetTest : public SettingsTest {
protected:
    void TearDown() override
    {
        KMDefaultKeys::setSharedCacheReset({});
        SettingsTest::TearDown();
    }
};

TEST_F(AppearanceResetTest, RemovesEveryKeyAnnouncesEachAndReloads)
{
    ASSERT_EQ(KMDefaultKeys::appearanceKeys().size(), 29);
    defaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    defaults()->setIntegerForKey(9, QStringLiteral("KMFontSize"));
    defaults()->setObjectForKey(KMDefaultKeys::arrayForRedGreenBlueAlpha(1, 0, 0, 1), QStringLiteral("KMColorToday"));
    defaults()->setIntegerForKey(14, QStringLiteral("KMWeekViewFontSize")); // a key without default
    defaults()->setBoolForKey(true, QStringLiteral("KMShowISOWeekNumbers")); // not an appearance key
    clearRefreshes();

    QStringList order;
    int cacheResets = 0, reloads = 0;
    KMDefaultKeys::setSharedCacheReset([&] {
        order << QStringLiteral("cache");
        ++cacheResets;
    });
    auto token = km::NotificationCenter::defaultCenter().observe(QStringLiteral("KMReloadSettings"), nullptr,
                                                                 [&](const km::Notification &) {
                                                                     order << QStringLiteral("reload");
                                                                     ++reloads;
                                                                 });
    KMDefaultKeys::resetAppearance();
    km::NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(defaults()->integerForKey(QStringLiteral("KMFontSize")), 5);
    EXPECT_FALSE(defaults()->valueForKey(QStringLiteral("KMColorToday")).isValid());
    EXPECT_EQ(defaults()->arrayForKey(QStringLiteral("KMColorToday")),
              KMDefaultKeys::defaultDictionary().value(QStringLiteral("KMColorToday")).toList());
    EXPECT_FALSE(defaults()->valueForKey(QStringLiteral("KMWeekViewFontSize")).isValid());
    EXPECT_TRUE(defaults()->boolForKey(QStringLiteral("KMShowISOWeekNumbers")));
    // Stored or never stored, every key reaches the main application once, in the list's order.
    EXPECT_EQ(refreshes(), KMDefaultKeys::appearanceKeys());
    EXPECT_EQ(cacheResets, 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(order, (QStringList{QStringLiteral("cache"), QStringLiteral("reload")}));

    // A new start reads the suite: the removals reached the file.
    reopen();
    EXPECT_FALSE(defaults()->valueForKey(QStringLiteral("KMFontSize")).isValid());
}

} // namespace
