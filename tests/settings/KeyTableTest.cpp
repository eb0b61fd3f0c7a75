// The key table on an empty suite, the computed defaults, the start-up repairs and the logging
// options.
#include "SettingsFixture.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "settings/KMSettingsKeys.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/PropertyList.h"
#include "BuildConfig.h"
#include "link/NSBundleAlmanderHelper.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTimeZone>

using km::settings::KeyType;

namespace key_table_test {

// Checks the settings defaults and the start-up work against a real suite file in a fresh
// container. KeyTableTest opens an empty suite and runs initializeDefaults(), so what its tests
// read through defaults() is a registered or computed default. RepairTest leaves that call out of
// its set-up: each test calls startWith(), which writes a suite file, reopens the controller on it
// and then runs the same start-up, so repairs and logging options act on stored values. The tests
// share the process-wide state behind KMDefaultKeys and km::log, which is why they reset it or put
// it back.
class KeyTableTest : public km::test::SettingsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the container and resets the controller;
        // defaults registered before that would go to a controller that is then reset.
        SettingsTest::SetUp();
        KMDefaultKeys::initializeDefaults();
    }
};

// The exact kind a registered default must have, per type.
bool hasExactKind(const QVariant &v, KeyType type)
{
    // The comparison uses the exact type id and not canConvert(), since QVariant converts freely
    // between numbers, texts and booleans. A default written as a plain int would fail here,
    // because integers must be LongLong.
    switch (type) {
    case KeyType::Boolean: return v.typeId() == QMetaType::Bool;
    case KeyType::Integer: return v.typeId() == QMetaType::LongLong;
    case KeyType::Real: return v.typeId() == QMetaType::Double;
    case KeyType::String: return v.typeId() == QMetaType::QString;
    case KeyType::Date: return v.typeId() == qMetaTypeId<km::Date>();
    case KeyType::Data: return v.typeId() == QMetaType::QByteArray;
    case KeyType::Array: return v.typeId() == QMetaType::QVariantList;
    case KeyType::Dictionary: return v.typeId() == QMetaType::QVariantMap;
    // A colour is an ordinary list in the suite, so its shape is checked as well: four components,
    // each a double from 0 to 1. A list of the ints 1, 0, 0, 1 fails on its first component
    // although the numbers are in range.
    case KeyType::Rgba: {
        if (v.typeId() != QMetaType::QVariantList || v.toList().size() != 4)
            return false;
        for (const QVariant &c : v.toList())
            if (c.typeId() != QMetaType::Double || c.toDouble() < 0.0 || c.toDouble() > 1.0)
                return false;
        return true;
    }
    // Without a fixed type, the one thing left to ask is that a value exists.
    case KeyType::Any: return v.isValid();
    default: return false;
    }
}

// Walks the whole key table once, so a new key is covered as soon as it is in the table. The
// counts at the end then have to be raised by hand, both the total and the one for its type.
TEST_F(KeyTableTest, EveryKeyReadsItsDefaultWithItsTypeOnAnEmptySuite)
{
    // Either a missing file or an empty one will do as a starting point; what must not happen is
    // that stored values hide the defaults.
    ASSERT_FALSE(QFile::exists(suitePath()) && !defaults()->dictionaryRepresentation().isEmpty());
    int withDefault = 0;
    QMap<KeyType, int> perType;
    for (const km::settings::KeyInfo &k : km::settings::keyTable()) {
        const QVariant v = defaults()->objectForKey(k.name);
        // A key declared without a default must read as invalid, not as zero or an empty text, and
        // stays out of the counts below.
        if (!k.hasDefault) {
            EXPECT_FALSE(v.isValid()) << k.name.toStdString();
            continue;
        }
        ++withDefault;
        ++perType[k.type];
        // A fatal check, because the kind and getter checks below mean nothing for an invalid
        // value: boolForKey() and v.toBool() could both give false and agree.
        ASSERT_TRUE(v.isValid()) << k.name.toStdString();
        EXPECT_TRUE(hasExactKind(v, k.type)) << k.name.toStdString() << " is a " << v.metaType().name();
        // The typed getters agree with the object reading, and the key-value reading has nothing.
        switch (k.type) {
        case KeyType::Boolean: EXPECT_EQ(defaults()->boolForKey(k.name), v.toBool()) << k.name.toStdString(); break;
        case KeyType::Integer: EXPECT_EQ(defaults()->integerForKey(k.name), v.toLongLong()) << k.name.toStdString(); break;
        case KeyType::Real: EXPECT_EQ(defaults()->doubleForKey(k.name), v.toDouble()) << k.name.toStdString(); break;
        case KeyType::String: EXPECT_EQ(defaults()->stringForKey(k.name), v.toString()) << k.name.toStdString(); break;
        case KeyType::Array:
        case KeyType::Rgba: EXPECT_EQ(defaults()->arrayForKey(k.name), v.toList()) << k.name.toStdString(); break;
        case KeyType::Dictionary: EXPECT_EQ(defaults()->dictionaryForKey(k.name), v.toMap()) << k.name.toStdString(); break;
        // The object reading was valid above, so the default for data is present but holds no
        // bytes.
        case KeyType::Data: EXPECT_TRUE(defaults()->dataForKey(k.name).isEmpty()); break;
        // Date defaults are the distant past, so code that reads such a key gets a real date and
        // must test isDistantPast() to recognise it as unset.
        case KeyType::Date: EXPECT_TRUE(v.value<km::Date>().isDistantPast()) << k.name.toStdString(); break;
        default: break;
        }
        // These three keys are the ones whose stored values the start-up repairs, as RepairTest
        // shows, and they are left out of the check that nothing is stored under the key.
        if (k.name != QLatin1String("KMTaskHierarchyMode") && k.name != QLatin1String("KMCalendarItemDisplayLength") &&
            k.name != QLatin1String("KMWeekViewSetup")) {
            EXPECT_FALSE(defaults()->valueForKey(k.name).isValid()) << k.name.toStdString();
        }
    }
    // The ten counts below add up to this total: 70 + 61 + 22 + 19 + 19 + 1 + 15 + 7 + 5 + 1 =
    // 220. If a key changes its type, two of them move and the total stays.
    EXPECT_EQ(withDefault, 220);
    EXPECT_EQ(perType[KeyType::Boolean], 70);
    EXPECT_EQ(perType[KeyType::Integer], 61);
    EXPECT_EQ(perType[KeyType::Dictionary], 22);
    EXPECT_EQ(perType[KeyType::Rgba], 19);
    EXPECT_EQ(perType[KeyType::String], 19);
    EXPECT_EQ(perType[KeyType::Any], 1); // KMWeatherPlacemark: a keyed archive, or the empty text
    EXPECT_EQ(perType[KeyType::Array], 15); // with KMGoogleCalendarReadOnlyCalendarSuffixes
    EXPECT_EQ(perType[KeyType::Date], 7);
    EXPECT_EQ(perType[KeyType::Real], 5);
    EXPECT_EQ(perType[KeyType::Data], 1);
    // Nothing was stored by the start-up on an empty suite (the repairs found nothing to repair).
    EXPECT_TRUE(defaults()->dictionaryRepresentation().isEmpty());
}

TEST_F(KeyTableTest, NotableDefaults)
{
    struct Case { const char *key; QVariant expected; };
    // The values are literal on purpose, so that a changed default shows up here. Some colour
    // components are float literals widened to double: double(0.783f) is not quite 0.783, and a
    // default written with the other kind of literal would not compare equal.
    const Case cases[] = {
        {"KMFontSize", qint64(5)},
        {"KMDefaultAlarm", qint64(900)},
        {"KMDayStartsAtHourInDaysView", qint64(-1)},
        {"KMTaskEditorFeatureMask", qint64(4094)},
        {"DefaultViewIdentifier", qint64(110)},
        {"KMTaskAlarmDatedSetAtTime", qint64(28800)},
        {"KMAutomaticBackup", 1440.0},
        {"KMLocationRadiusDefault", 1600.0},
        {"KMAudioVolumeDefault", 1.0},
        {"KMDShowMenuStatusItem", true},
        {"KMShowISOWeekNumbers", false},
        {"KMNoteEditorFontFamily", QStringLiteral("Helvetica Neue")},
        {"KMAlarmNotificationNotificationSoundTaskDefault", QStringLiteral("Temple.aif")},
        {"KMTimeZoneSupport", QString()},
        {"KMTaskBuiltInCalendarColor", QStringLiteral("{0.000, 0.000, 0.000, 1.000}")},
        {"KMFirstDayOfWeekView", qint64(0)},
        {"KMTaskGroupings", QVariantMap{{"Completed", qint64(-5)}, {"All Active", qint64(9)}}},
        {"KMSearchViewOptions", QVariantMap{{"Events", true}, {"Tasks", true}, {"CompletedTasks", false},
                                            {"Contacts", false}, {"Notes", false}, {"Comments", false},
                                            {"DateRange", qint64(3)}}},
        {"KMColorTaskOverdue", QVariantList{1.0, 0.0, 0.0, 0.85}},
        {"KMColorWorkHours", QVariantList{0.882, 0.949, 0.956, 0.5}},
        {"KMCalPriorityColor_Free", QVariantList{2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1.0}},
        {"KMCalPriorityColor_OutOfOffice", QVariantList{0.02800000086426735, double(0.783f), double(0.363f), 1.0}},
        {"KMCalPriorityColor_Tentative", QVariantList{0.0, double(0.9f), 1.0, 1.0}},
    };
    for (const Case &c : cases) {
        const QVariant v = defaults()->objectForKey(QString::fromLatin1(c.key));
        // An empty expected text is compared as text, so a null and an empty string count as the
        // same. In the other branch QVariant compares numbers by value across kinds; the exact
        // kind is what hasExactKind() checks.
        if (c.expected.typeId() == QMetaType::QString && c.expected.toString().isEmpty())
            EXPECT_EQ(v.toString(), QString()) << c.key;
        else
            EXPECT_EQ(v, c.expected) << c.key;
    }
    // Qt counts Monday as 1 to Sunday as 7, while the settings count Sunday as 1 to Saturday as 7.
    // Monday gives 1 % 7 + 1 = 2 and Sunday gives 7 % 7 + 1 = 1. The expectation follows the
    // system locale, so it holds on machines with different regions.
    const int firstWeekday = int(QLocale::system().firstDayOfWeek()) % 7 + 1;
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFirstDayOfMonthView), firstWeekday);
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFirstDayOfDaysView), firstWeekday);
    EXPECT_GT(defaults()->doubleForKey(KMKey::KMNoteEditorTextSize), 0.0);
}

TEST_F(KeyTableTest, WorkHoursAreMondayToFridayEightToFiveToday)
{
    // Today is taken in the zone the settings use and not in the system's, because near midnight
    // the two can be on different dates.
    const QTimeZone zone = KMDefaultKeys::localTimeZone();
    const QDate today = QDateTime::currentDateTime().toTimeZone(zone).date();
    const QVariantMap start = defaults()->dictionaryForKey(KMKey::KMWorkHoursStartTimeDictionary);
    const QVariantMap end = defaults()->dictionaryForKey(KMKey::KMWorkHoursEndTimeDictionary);
    // The days are text keys, and QVariantMap returns its keys sorted, so the comparison does not
    // depend on the order in which they were inserted.
    EXPECT_EQ(start.keys(), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(end.keys(), start.keys());
    for (const QString &day : start.keys()) {
        // The stored values are points in time, not times of day, so they show 8:00 and 17:00 only
        // after conversion to the zone they were computed in.
        const QDateTime s = start[day].value<km::Date>().toQDateTime().toTimeZone(zone);
        const QDateTime e = end[day].value<km::Date>().toQDateTime().toTimeZone(zone);
        EXPECT_EQ(s.date(), today);
        EXPECT_EQ(s.time(), QTime(8, 0));
        EXPECT_EQ(e.time(), QTime(17, 0));
    }
}

TEST_F(KeyTableTest, WorkHoursFollowTheRegisteredZone)
{
    // The provider changes after SetUp() has already registered defaults for the earlier zone. The
    // test therefore asks defaultDictionary() for a newly computed set instead of reading through
    // defaults().
    KMDefaultKeys::setLocalTimeZoneProvider([] { return QTimeZone("Pacific/Apia"); });
    const QVariantMap start = KMDefaultKeys::defaultDictionary().value("KMWorkHoursStartTimeDictionary").toMap();
    const QDateTime s = start["1"].value<km::Date>().toQDateTime().toTimeZone(QTimeZone("Pacific/Apia"));
    EXPECT_EQ(s.time(), QTime(8, 0));
    EXPECT_EQ(s.date(), QDateTime::currentDateTime().toTimeZone(QTimeZone("Pacific/Apia")).date());
}

TEST_F(KeyTableTest, FocusSectionsInOrder)
{
    // The order of the list is part of the default, so sections are compared by position. Five of
    // the twelve are on: the first four and the tenth, KMTodayShowMeetings.
    const QVariantList sections = defaults()->arrayForKey(KMKey::KMTodayViewSections);
    ASSERT_EQ(sections.size(), 12);
    const char *ids[] = {"KMTodayShowWeather",        "KMTodayShowEvents",       "KMTodayShowDueTasks",
                         "KMTodayShowOverdueTasks",   "KMTodayShowInProgress",   "KMTodayShowTaskStarting",
                         "KMTodayShowNextActions",    "KMTodayShowStarredTasks", "KMTodayShowCompletedTasks",
                         "KMTodayShowMeetings",       "KMTodayShowNotes",        "KMTodayShowAlarms"};
    const bool on[] = {true, true, true, true, false, false, false, false, false, true, false, false};
    for (int i = 0; i < 12; ++i) {
        const QVariantMap s = sections[i].toMap();
        EXPECT_EQ(s.size(), 3);
        EXPECT_EQ(s["KMTodayViewSectionTypeKey"], QStringLiteral("KMTodayViewSectionTypeStandard"));
        EXPECT_EQ(s["KMTodayViewSectionIDKey"], QString::fromLatin1(ids[i]));
        EXPECT_EQ(s["KMTodayViewSectionEnabledKey"], QVariant(on[i])) << ids[i];
    }
    // The sidebar has a key of its own but starts with the same list, so a change to one default
    // must be made to both.
    EXPECT_EQ(defaults()->arrayForKey(KMKey::KMTodaySidebarViewSections), sections);
}

// Start-up repairs, on a suite written before the controller opens it.
class RepairTest : public km::test::SettingsTest {
protected:
    // The order matters: the file must exist before reopen(), so that the controller reads it, and
    // the refreshes are cleared before initializeDefaults(), so that those recorded afterwards
    // come from the start-up. It can be called several times in a test; each call replaces the
    // whole suite.
    void startWith(const QVariantMap &stored)
    {
        QDir().mkpath(QFileInfo(suitePath()).absolutePath());
        ASSERT_TRUE(km::PropertyList::writeFile(suitePath(), stored));
        reopen();
        clearRefreshes();
        KMDefaultKeys::initializeDefaults();
    }
};

TEST_F(RepairTest, OutOfRangeValuesAreRepairedOthersKept)
{
    struct Case { const char *key; qint64 stored; qint64 after; bool written; };
    // The cases sit on the edges of each range. KMCalendarItemDisplayLength keeps 0 and 3 but
    // turns -1 and 4 into 0, while KMTaskHierarchyMode falls back to 1 from both 0 and 2.
    const Case cases[] = {
        {"KMWeekViewSetup", 3, 0, true},       {"KMWeekViewSetup", 2, 2, false},
        {"KMTaskHierarchyMode", 0, 1, true},   {"KMTaskHierarchyMode", 2, 1, true},
        {"KMTaskHierarchyMode", 1, 1, false},  {"KMCalendarItemDisplayLength", -1, 0, true},
        {"KMCalendarItemDisplayLength", 4, 0, true}, {"KMCalendarItemDisplayLength", 0, 0, false},
        {"KMCalendarItemDisplayLength", 3, 3, false},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        startWith({{key, c.stored}});
        EXPECT_EQ(defaults()->integerForKey(key), c.after) << c.key << " " << c.stored;
        // A repair is an ordinary write: in the file and announced once.
        EXPECT_EQ(km::PropertyList::readFile(suitePath()).toMap().value(key).toLongLong(), c.after) << c.key;
        // A value in range must cause no refresh at all, otherwise each start would announce
        // settings that did not change.
        EXPECT_EQ(refreshes().count(key), c.written ? 1 : 0) << c.key << " " << c.stored;
    }
}

TEST_F(RepairTest, StoredWeekViewSetupOneMakesTheWeekViewStartOnTwo)
{
    // 1 is a valid setup and stays stored. KMFirstDayOfWeekView itself is not in the file, so the
    // 2 is its computed default, where an empty suite gives 0.
    startWith({{"KMWeekViewSetup", qint64(1)}});
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFirstDayOfWeekView), 2);
    startWith({{"KMWeekViewSetup", qint64(3)}}); // repaired to 0 after the defaults were computed
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMWeekViewSetup), 0);
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFirstDayOfWeekView), 0);
}

TEST_F(RepairTest, FirstDayOfMonthViewEightReadsAsSunday)
{
    // Only the 8 is mapped, to 1; 0 and 5 come back as stored, so callers must be ready for a 0.
    startWith({{"KMFirstDayOfMonthView", qint64(8)}});
    EXPECT_EQ(KMDefaultKeys::firstDayOfMonthView(), 1);
    startWith({{"KMFirstDayOfMonthView", qint64(0)}});
    EXPECT_EQ(KMDefaultKeys::firstDayOfMonthView(), 0);
    startWith({{"KMFirstDayOfMonthView", qint64(5)}});
    EXPECT_EQ(KMDefaultKeys::firstDayOfMonthView(), 5);
}

TEST_F(RepairTest, LoggingOptionsFollowTheSettingAndItsReload)
{
    // The mask holds one bit per topic: 62 = 2 + 4 + 8 + 16 + 32, which switches on the five
    // topics checked below.
    startWith({{"KMLogging", qint64(62)}});
    EXPECT_EQ(km::log::topicMask(), 62);
    for (int topic : {km::log::Sync, km::log::Alarms, km::log::DebugOnly, km::log::RecurrenceOnly, km::log::EK})
        EXPECT_TRUE(km::log::topicEnabled(topic));
    // Another program changes the suite; "KMReloadSettings" reloads settings and options.
    ASSERT_TRUE(km::PropertyList::writeFile(suitePath(), QVariantMap{{"KMLogging", qint64(1)}}));
    // The checks follow at once, with no event loop in between, so the reload has to be complete
    // when post() returns.
    km::NotificationCenter::defaultCenter().post(QStringLiteral("KMReloadSettings"));
    EXPECT_EQ(km::log::topicMask(), 1);
    EXPECT_FALSE(km::log::topicEnabled(km::log::Sync));
    // The mask belongs to km::log and not to the fixture, so it is put back to keep later tests
    // from logging by it.
    km::log::setTopicMask(0);
}

TEST_F(RepairTest, LoggingOptionsAreLoggedByName)
{
    // File logging starts before the first startWith(), because the line under test is written
    // during the start-up.
    ASSERT_TRUE(km::log::startFileLogging(containerDir(), QStringLiteral("com.example.settings-test")));
    struct Case { qint64 mask; const char *line; };
    // Five names are joined by single spaces, and a topic that is off leaves its place empty. Mask
    // 10 = 8 + 2 gives Sync, a gap, DebugOnly and two trailing spaces. Mask 1 names none of the
    // five, so its line equals that of 0.
    const Case cases[] = {
        {62, "Logging Settings: Sync Alarms DebugOnly RecurrenceOnly EK"},
        {0, "Logging Settings:     "},
        {10, "Logging Settings: Sync  DebugOnly  "},
        {1, "Logging Settings:     "},
    };
    QStringList lines;
    for (const Case &c : cases) {
        startWith({{"KMLogging", c.mask}});
        EXPECT_EQ(km::log::topicMask(), int(c.mask));
        // Flushed first, so that the line is in the file before it is read back.
        km::log::flush();
        QFile f(km::log::currentLogFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The log can still hold the lines of earlier rounds, so the last match is the one that
        // belongs to this mask.
        QString last;
        for (const QString &l : lines)
            if (l.contains(QLatin1String("Logging Settings:")))
                last = l;
        // Only the end is compared, which leaves room for a prefix on the line; the trailing
        // spaces count.
        EXPECT_TRUE(last.endsWith(QLatin1String(c.line))) << c.mask << ": " << last.toStdString();
    }
    // Stopped before TearDown(), as the log was started in this test's container.
    km::log::stopFileLogging();
    km::log::setTopicMask(0);
    // The per-installation identifier never reaches the log.
    const QRegularExpression anyUuid(QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
    EXPECT_FALSE(anyUuid.match(lines.join(QLatin1Char('\n'))).hasMatch());
}

TEST_F(KeyTableTest, ContainerNamesComeFromTheTeamAndTheMainApplication)
{
    // The expected name is built from the build's team identifier and the main application's
    // bundle identifier. The suite's file name repeats it, so a change to either part makes the
    // program look for its settings in another file.
    const QString group = QStringLiteral(ALMANDER_TEAM_ID) + QLatin1Char('.') + getAlmanderMainBundleID();
    EXPECT_EQ(KMDefaultKeys::appContainerName(), group);
    EXPECT_EQ(KMDefaultKeys::defaultsContainerName(), group);
    EXPECT_EQ(suitePath(), containerDir() + QStringLiteral("/Library/Preferences/") + group + QStringLiteral(".plist"));
    EXPECT_EQ(defaults()->persistentDomainForName(group), defaults()->dictionaryRepresentation());
    EXPECT_TRUE(defaults()->persistentDomainForName(QStringLiteral("com.example.other")).isEmpty());
}

} // namespace key_table_test
