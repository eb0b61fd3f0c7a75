// Controls bound to settings through the bindings controller.
#include "SettingsFixture.h"

#include "settings/KMUserDefaultsController.h"

#include <QCheckBox>
#include <QComboBox>

// Checks that key paths and bound widgets stay in step with the stored settings in both
// directions. Binding first shows the current value without writing it; after that a change in the
// widget is stored and announced, and a change in the store moves the widget. A transformer can
// stand between the two, here between seconds and a list index.
class BindingsTest : public km::test::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Runs before the refreshes are cleared, so that tests count only the announcements they
        // cause themselves.
        KMDefaultKeys::initializeDefaults();
        clearRefreshes();
    }
    KMUserDefaultsController *bindings() { return KMUserDefaultsController::sharedUserDefaultsController(); }
};

TEST_F(BindingsTest, KeyPathsReadStoredOrInitialValues)
{
    EXPECT_EQ(bindings()->valueForKeyPath("values.KMFontSize"), QVariant(qint64(5)));
    // A path without the "values." prefix is refused for reading and writing alike.
    EXPECT_FALSE(bindings()->valueForKeyPath("KMFontSize").isValid());
    EXPECT_FALSE(bindings()->setValueForKeyPath(qint64(1), "KMFontSize"));
    ASSERT_TRUE(bindings()->setValueForKeyPath(int(10), "values.KMFontSize")); // an int is stored as an integer
    EXPECT_EQ(defaults()->dictionaryRepresentation().value("KMFontSize"), QVariant(qint64(10)));
    EXPECT_EQ(refreshes(), QStringList{"KMFontSize"});
}

TEST_F(BindingsTest, ControlsFollowTheirSettingsAndWriteThem)
{
    QCheckBox box;
    QComboBox alarm;
    // The items must exist before binding, since a combo box cannot select an index it lacks.
    for (int i = 0; i < 9; ++i)
        alarm.addItem(QString::number(i));
    ASSERT_TRUE(bindings()->bind(&box, "checked", "values.KMShowISOWeekNumbers"));
    ASSERT_TRUE(bindings()->bind(&alarm, "currentIndex", "values.KMDefaultAlarm", "DefaultAlarmTransformer"));
    // The failed bind leaves the earlier one working, as index 3 below shows.
    EXPECT_FALSE(bindings()->bind(&alarm, "currentIndex", "values.KMDefaultAlarm", "NoSuchTransformer"));
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(alarm.currentIndex(), 3); // 900 s
    EXPECT_TRUE(refreshes().isEmpty()); // showing a value writes nothing

    box.setChecked(true);
    alarm.setCurrentIndex(7);
    EXPECT_EQ(defaults()->objectForKey(KMKey::KMShowISOWeekNumbers), QVariant(true));
    EXPECT_EQ(defaults()->doubleForKey(KMKey::KMDefaultAlarm), 86400.0);
    EXPECT_EQ(refreshes(), (QStringList{"KMShowISOWeekNumbers", "KMDefaultAlarm"}));

    defaults()->setIntegerForKey(300, KMKey::KMDefaultAlarm);
    defaults()->reloadKey(KMKey::KMShowISOWeekNumbers);
    EXPECT_EQ(alarm.currentIndex(), 1);
    // Removal falls back to the default, which is off.
    defaults()->removeObjectForKey(KMKey::KMShowISOWeekNumbers);
    EXPECT_FALSE(box.isChecked());
}
