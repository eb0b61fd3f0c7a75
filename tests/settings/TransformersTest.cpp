// The value transformers of preference bindings.
#include "SettingsFixture.h"

#include "platform/base/Date.h"
#include "settings/PreferencesBindingTransformers.h"

#include <QDateTime>
#include <QTimeZone>

using km::BindingTransformer;

namespace {
// Checks the transformers that turn a stored setting into the value a control shows and back. T()
// fetches one by name, and the tests run transformedValue() from stored to control and
// reverseTransformedValue() the other way. An input without a match gives an invalid QVariant,
// which the tables use as the expected result. The time-of-day transformer also depends on the
// zone provider in KMDefaultKeys, so its test runs on the settings fixture while the others need
// none.
std::shared_ptr<BindingTransformer> T(const char *name) { return BindingTransformer::valueTransformerForName(QLatin1String(name)); }
} // namespace

TEST(Transformers, OneSharedInstancePerName)
{
    // Comparing shared pointers compares addresses, so this asks for the very same object and not
    // for an equal one.
    EXPECT_EQ(T("DefaultAlarmTransformer"), T("DefaultAlarmTransformer"));
    EXPECT_NE(T("DefaultAlarmTransformer"), T("TaskModeTransformer"));
    // An unknown name gives a null pointer, so T(name)-> in the other tests relies on the name
    // being registered.
    EXPECT_EQ(T("NoSuchTransformer"), nullptr);
    EXPECT_TRUE(T("KMFontSizeTransformer")->allowsReverseTransformation());
    EXPECT_FALSE(T("LocalizationValueTransformer")->allowsReverseTransformation());
}

TEST(Transformers, TablesBothWays)
{
    struct Case { const char *name; QVariant stored; QVariant control; };
    // A miss gives an invalid value and not the nearest entry: 1000 lies just past 900 and still
    // finds nothing. Numbers match across integer and real, but the text 900 does not match the
    // number.
    const Case forward[] = {
        {"DefaultAlarmTransformer", qint64(900), qint64(3)},
        {"DefaultAlarmTransformer", qint64(86400), qint64(7)},  // an integer finds the real entry
        {"DefaultAlarmTransformer", 86400.0, qint64(7)},
        {"DefaultAlarmTransformer", qint64(-1), qint64(0)},
        {"DefaultAlarmTransformer", qint64(1000), QVariant()},
        {"DefaultAlarmTransformer", QStringLiteral("900"), QVariant()}, // not a number
        {"PastAppointmentStyleTransformer", qint64(3), qint64(1)},
        {"LoggingOptionsTransformer", qint64(62), qint64(6)},
        {"LoggingOptionsTransformer", qint64(6), QVariant()},    // two categories: no entry
        {"CanChangeFirstDayOfWeekViewTransformer", qint64(5), false},
        {"CanChangeFirstDayOfWeekViewTransformer", qint64(14), true},
        {"FirstDayOfMonthViewTransformer", qint64(1), qint64(0)},
        {"AutomaticBackupPreferencesTransformer", 10080.0, qint64(7)},
        {"AlarmSoundTransformer", QStringLiteral("Temple.aif"), qint64(15)},
        {"AlarmSoundTransformer", qint64(15), QVariant()},        // its forward direction takes texts
        {"BusyStatusTransformer", qint64(-1), qint64(-1)},
    };
    for (const Case &c : forward)
        EXPECT_EQ(T(c.name)->transformedValue(c.stored), c.control) << c.name << " " << c.stored.toString().toStdString();
    // The two directions are not always inverse. Stored 3 shows as control 1 for
    // PastAppointmentStyleTransformer, yet control 1 is stored as 2; likewise 14 shows as true,
    // and true goes back as 7. Writing back an untouched control can therefore change the setting.
    const Case reverse[] = {
        {"DefaultAlarmTransformer", qint64(900), qint64(3)},
        {"DefaultAlarmTransformer", 86400.0, qint64(7)},
        {"PastAppointmentStyleTransformer", qint64(1), qint64(2)},
        {"LoggingOptionsTransformer", qint64(62), qint64(6)},
        {"DefaultPriorityTransformer", qint64(15), 1.0},          // a real control value compares by value
        {"AlarmSoundTransformer", QString(""), qint64(0)},
        {"TaskModeTransformer", qint64(1), qint64(0)},
        {"CanChangeFirstDayOfWeekViewTransformer", qint64(7), true}, // the first match
        {"DefaultAlarmTransformer", QVariant(), qint64(99)},
        {"DefaultAlarmTransformer", QVariant(), QStringLiteral("3")},
    };
    for (const Case &c : reverse) {
        const QVariant back = T(c.name)->reverseTransformedValue(c.control);
        // Validity is compared first, because an invalid result could otherwise look like an empty
        // text, which is a real stored value for AlarmSoundTransformer.
        EXPECT_EQ(back.isValid(), c.stored.isValid()) << c.name;
        if (c.stored.isValid()) {
            // Compared as text, so a real and an integer of the same value may pass as equal; the
            // check after the loop fixes the kind for one entry.
            EXPECT_EQ(km::settings::stringValue(back), km::settings::stringValue(c.stored)) << c.name;
        }
    }
    EXPECT_EQ(T("DefaultAlarmTransformer")->reverseTransformedValue(qint64(7)).typeId(), QMetaType::Double);
}

TEST(Transformers, ColourArrays)
{
    auto t = T("KMColorArrayTransformer");
    // A colour needs exactly the list form with all its components: three numbers are refused, and
    // so is a text that spells out four.
    EXPECT_FALSE(t->transformedValue(QVariantList{1, 0, 0}).isValid());
    EXPECT_FALSE(t->transformedValue(QStringLiteral("{1, 0, 0, 1}")).isValid());
    const QVariant colour = t->transformedValue(QVariantList{1, 0, 0, 0.85});
    ASSERT_EQ(colour.typeId(), qMetaTypeId<km::Color>());
    // Compared as floats with a small tolerance, since a component may lose some precision on its
    // way through km::Color.
    EXPECT_FLOAT_EQ(float(colour.value<km::Color>().alpha()), 0.85f);
    const QVariantList back = t->reverseTransformedValue(colour).toList();
    ASSERT_EQ(back.size(), 4);
    EXPECT_FLOAT_EQ(back[0].toFloat(), 1.0f);
    EXPECT_FLOAT_EQ(back[1].toFloat(), 0.0f);
    EXPECT_FLOAT_EQ(back[3].toFloat(), 0.85f);
    EXPECT_FALSE(t->reverseTransformedValue(QStringLiteral("red")).isValid());
}

class TimeOfDayTransformerTest : public km::test::SettingsTest {};

TEST_F(TimeOfDayTransformerTest, SecondsAfterMidnightShowTheSameWallClockTime)
{
    // The zones put 8:00 on 1 January 2001 at very different moments: 19:00 UTC the same day in
    // Apia, then eleven hours behind, but 21:00 UTC on 31 December in Lord Howe. A conversion that
    // takes the date from UTC would fail there.
    for (const char *zoneName : {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "UTC"}) {
        const QTimeZone zone(zoneName);
        // The transformer is shared between rounds, so it must follow the provider's current zone
        // and not keep the one from the first round.
        KMDefaultKeys::setLocalTimeZoneProvider([zone] { return zone; });
        auto t = T("SecondsIntegerToDateTransformer");
        // 28800 = 8 * 3600 seconds. An invalid value gives the same date, so a setting that is not
        // there shows as 8:00.
        const QVariant eight = t->transformedValue(qint64(28800));
        EXPECT_EQ(t->transformedValue(QVariant()).value<km::Date>(), eight.value<km::Date>()) << zoneName;
        const QDateTime local = eight.value<km::Date>().toQDateTime().toTimeZone(zone);
        EXPECT_EQ(local.time(), QTime(8, 0)) << zoneName;
        EXPECT_EQ(local.date(), QDate(2001, 1, 1)) << zoneName;
        EXPECT_EQ(t->reverseTransformedValue(eight), QVariant(28800.0)) << zoneName;
        EXPECT_EQ(t->reverseTransformedValue(QStringLiteral("8:00")), QVariant(qint64(28800))) << zoneName;
        // The fraction is dropped and not rounded, which would give 28801.
        EXPECT_EQ(t->transformedValue(28800.9), eight) << zoneName; // whole seconds
    }
}

TEST(Transformers, LocalisedLabels)
{
    auto t = T("LocalizationValueTransformer");
    // A text without a translation comes back unchanged, so a label is never blank for want of
    // one; a number is refused.
    EXPECT_EQ(t->transformedValue(QStringLiteral("No label here")), QVariant(QStringLiteral("No label here")));
    EXPECT_FALSE(t->transformedValue(qint64(3)).isValid());
}
