// Events and tasks from the dictionaries of a fake quick-entry parser, under Paris time.
#include "ItemStoreTest.h"
#include "ModelTestSupport.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/INLParsers.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMProject.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "support/FakeEventKitBridge.h"
#include "support/TimeZonePin.h"

#include <cstring>

namespace km::model::test {
namespace {

constexpr double kHour = 3600;
// Seconds since 1 January 2001 UTC: 9260 days lead to 10 May 2026, and 22 hours more are midnight
// in Paris, which is two hours ahead in May.
constexpr double kMay11 = 800143200; // 11 May 2026 00:00 Paris
// Whole days of 86400 seconds are right here because no clock change falls between the two dates.
constexpr double kMay9 = kMay11 - 2 * 86400;

// The typed text is ignored and the prepared fields are returned for whatever is parsed. The
// preferred date is written through a pointer to the owner, so that a test can still read it after
// the parser has been destroyed.
class FakeParser : public km::model::NLParser {
public:
    FakeParser(QVariantMap fields, std::optional<km::Date> *preferred) : m_fields(std::move(fields)), m_preferred(preferred) {}
    void setPreferredDate(km::Date date) override { *m_preferred = date; }
    QVariantMap parseText(const QString &) override { return m_fields; }

private:
    QVariantMap m_fields;
    std::optional<km::Date> *m_preferred;
};

// The fields are copied into a parser when it is made, so a test must set them before it creates
// an event or task. Event and task parsers share the same fields and the same preferred date.
class FakeParsers : public km::model::INLParsers {
public:
    std::unique_ptr<km::model::NLParser> currentLanguageEventParser() override
    {
        return std::make_unique<FakeParser>(fields, &preferred);
    }
    std::unique_ptr<km::model::NLParser> currentLanguageTaskParser() override
    {
        return std::make_unique<FakeParser>(fields, &preferred);
    }
    QVariantMap fields;
    std::optional<km::Date> preferred;
};

// "weekly every=2 days=2,3" and the like; "" without a rule.
std::string ruleText(const KMCalCalendarItem *item)
{
    const auto *rule = item->recurrenceRule();
    if (!rule)
        return "";
    static const char *const kinds[] = {"daily", "weekly", "monthly", "yearly"};
    // The clamp keeps the index inside the four names; a type below or above that range would show
    // as daily or yearly.
    std::string text = std::string(kinds[std::clamp<qint64>(rule->recurrenceType(), 0, 3)]) +
                       " every=" + std::to_string(rule->interval());
    QStringList days;
    for (int d : rule->daysOfTheWeek().value_or(QList<int>()))
        days << QString::number(d);
    // Days are added only when the rule names some, so a rule without them reads "weekly every=2"
    // with nothing after it.
    if (!days.isEmpty())
        text += " days=" + days.join(u',').toStdString();
    return text;
}

class QuickEntryTest : public ItemStoreTest {
protected:
    void SetUp() override
    {
        ItemStoreTest::SetUp();
        // Registration takes a pointer to a member of this fixture, so TearDown must withdraw it
        // before the fixture goes away.
        km::model::INLParsers::setRegistered(&parsers);
        setDefault(QStringLiteral("KMDefaultNewEventDuration"), 1800);
    }
    void TearDown() override
    {
        km::model::INLParsers::setRegistered(nullptr);
        ItemStoreTest::TearDown();
    }
    void setDefault(const QString &key, const QVariant &value)
    {
        KMDefaultKeys::sharedGroupDefaults()->setValueForKey(value, key);
    }
    ObjectRef<> titled(const QString &entity, const QString &title)
    {
        ObjectRef<> o = ctx()->insert(entity);
        o->setValue(u"title", title);
        return o;
    }
    QStringList titles(const ObjectList &objects)
    {
        QStringList out;
        for (const auto &o : objects)
            out << o->value(u"title").toString();
        return out;
    }

    // As a member this is built before SetUp runs, so the store and the defaults are already set
    // up under Paris time.
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    FakeParsers parsers;
};

TEST_F(QuickEntryTest, EventTimesFromMealsDatesAndDefaults)
{
    // The expected default start comes from the same function for the same moment, so the rows
    // without a date test its use and not its rule.
    const double defaultStart = ::defaultStartTimeForTime(cachedDefaultTimeZone(), kNow);
    // With a day but no time, lunch means 12:00 and breakfast 8:00, and breakfast wins if both are
    // given. A meal without a date starts at kNow. A default duration of 82800 seconds, 23 hours,
    // is kept, while 82801 falls back to one hour.
    struct Case {
        const char *name;
        QVariantMap fields;
        qint64 defaultDuration;
        // An end of 0 is not checked; the all-day row uses it.
        double start, end;
        bool allDay;
    } cases[] = {
        {"lunch on a day", {{"startDate", date(kMay11)}, {"startDateHasTime", false}, {"lunch", true}}, 1800,
         kMay11 + 12 * kHour, kMay11 + 12.5 * kHour, false},
        {"dinner keeps a given time",
         {{"startDate", date(kMay11 + 19.5 * kHour)}, {"startDateHasTime", true}, {"dinner", true}}, 1800,
         kMay11 + 19.5 * kHour, kMay11 + 20 * kHour, false},
        {"breakfast before lunch", {{"startDate", date(kMay11)}, {"startDateHasTime", false}, {"lunch", 1}, {"breakfast", 1}},
         1800, kMay11 + 8 * kHour, kMay11 + 8.5 * kHour, false},
        {"a meal without a date", {{"lunch", true}}, 1800, kNow, kNow + 1800, false},
        {"no date", {}, 1800, defaultStart, defaultStart + 1800, false},
        // The all-day event's own setters place its end.
        {"a day without a meal", {{"startDate", date(kMay11)}, {"startDateHasTime", false}}, 1800, kMay11, 0, true},
        {"an end of its own", {{"startDate", date(kMay11 + 9 * kHour)}, {"endDate", date(kMay11 + 11 * kHour)}}, 1800,
         kMay11 + 9 * kHour, kMay11 + 11 * kHour, false},
        {"default duration 82800", {}, 82800, defaultStart, defaultStart + 82800, false},
        {"default duration over 82800", {}, 82801, defaultStart, defaultStart + kHour, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setDefault(QStringLiteral("KMDefaultNewEventDuration"), c.defaultDuration);
        parsers.fields = c.fields;
        KMCalEvent *e = KMCalEvent::eventFromNLPStringReferenceTime(QStringLiteral("typed"), kNow);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->startTime(), c.start);
        if (c.end) {
            EXPECT_EQ(e->endTime(), c.end);
        }
        EXPECT_EQ(e->isAllDay(), c.allDay);
        // The reference time must also reach the parser as its preferred date, or relative words
        // would be read against another day.
        ASSERT_TRUE(parsers.preferred);
        EXPECT_EQ(parsers.preferred->seconds(), kNow);
    }
    // No reference time means now.
    parsers.fields = {{"lunch", true}};
    EXPECT_EQ(KMCalEvent::eventFromNLPString(QStringLiteral("typed"))->startTime(), kNow);
}

TEST_F(QuickEntryTest, RepeatFrequenciesMakeTheirRules)
{
    // The frequencies -57 and -27 stand for fixed sets of days and ignore the interval: -27 with 3
    // still gives every=1. From 0 to 3 the interval counts, with 0 or none read as 1. An unknown
    // frequency such as 7, or an interval alone, makes no rule.
    const struct {
        QVariantMap fields;
        const char *rule;
    } cases[] = {
        {{{"repeatFrequency", -57}}, "weekly every=1 days=2,3,4,5,6"},
        {{{"repeatFrequency", -27}, {"repeatInterval", 3}}, "weekly every=1 days=1,7"},
        {{{"repeatFrequency", 1}, {"repeatInterval", 2}}, "weekly every=2"},
        {{{"repeatFrequency", 0}}, "daily every=1"},
        {{{"repeatFrequency", 2}, {"repeatInterval", 0}}, "monthly every=1"},
        {{{"repeatFrequency", 3}, {"repeatInterval", 4}}, "yearly every=4"},
        {{{"repeatFrequency", 7}}, ""},
        {{{"repeatInterval", 2}}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        parsers.fields = c.fields;
        // Setting the rule fixes a plain weekly rule on the item's weekday: compare what the
        // table names.
        const auto named = [&](const KMCalCalendarItem *item) { return ruleText(item).substr(0, std::strlen(c.rule)); };
        KMCalEvent *e = KMCalEvent::eventFromNLPStringReferenceTime(QStringLiteral("typed"), kNow);
        EXPECT_EQ(named(e), c.rule);
        // For an empty expected text the prefix comparison above always succeeds, so this line is
        // what proves that no rule was made.
        EXPECT_EQ(ruleText(e).empty(), !*c.rule);
        ObjectRef<KMCalTask> t = KMCalTask::taskFromNLPString(QStringLiteral("typed"));
        EXPECT_EQ(named(t.get()), c.rule);
        // A task with a rule still reports 0 as its own recurrenceType, whichever frequency the
        // rule has.
        if (*c.rule) {
            EXPECT_EQ(t->recurrenceType(), 0);
        }
    }
    save();
}

TEST_F(QuickEntryTest, NamedCalendarsPlacesAndTagsAreLookedUpIgnoringCase)
{
    ObjectRef<> work = titled(QStringLiteral("KMCalCalendar"), QStringLiteral("Work"));
    ObjectRef<> home = titled(QStringLiteral("KMTag"), QStringLiteral("Home"));
    ObjectRef<> errands = titled(QStringLiteral("KMTag"), QStringLiteral("Errands"));
    ObjectRef<> kept = titled(QStringLiteral("KMTag"), QStringLiteral("Kept"));
    save();
    // The default tag is stored as the URI of its object ID. It shows below whether the tags found
    // by name replace the defaults or are added to them.
    setDefault(QStringLiteral("KMDefaultTagsEvent"), QVariantList{kept->objectID().uriRepresentation().toString()});

    parsers.fields = {{"description", "Lunch"}, {"calendar", "WORK"}, {"location", "Caf\u00E9 Nord"},
                      {"tags", " home ,unknown,, ERRANDS"}};
    // The tag text is split at commas and each name trimmed: " home ,unknown,, ERRANDS" finds Home
    // and Errands, while the unknown and the empty entry are dropped. Kept is absent from the
    // result, so found tags replace the default ones.
    KMCalEvent *e = KMCalEvent::eventFromNLPStringReferenceTime(QStringLiteral("Lunch at Café Nord"), kNow);
    EXPECT_EQ(e->title(), QStringLiteral("Lunch"));
    EXPECT_EQ(e->calendar(), work.get());
    // No location was put into the store beforehand, so unlike a tag or calendar a place that is
    // not found is created.
    EXPECT_EQ(titles(e->toMany(u"locations")), QStringList{QStringLiteral("Caf\u00E9 Nord")});
    QStringList tagTitles = titles(e->tags());
    tagTitles.sort();
    EXPECT_EQ(tagTitles, (QStringList{"Errands", "Home"}));

    // Only unknown names: the defaults stay; an empty description gives the typed text.
    titled(QStringLiteral("KMTag"), QStringLiteral(""));
    // A tag with an empty title has just been added, so that the blank entries in "unknown, ,"
    // would find it if they were looked up.
    parsers.fields = {{"description", ""}, {"calendar", "Nowhere"}, {"tags", "unknown, ,"}};
    e = KMCalEvent::eventFromNLPStringReferenceTime(QStringLiteral("Lunch"), kNow);
    EXPECT_EQ(e->title(), QStringLiteral("Lunch"));
    EXPECT_EQ(e->calendar(), KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store()));
    EXPECT_EQ(titles(e->tags()), QStringList{QStringLiteral("Kept")});
    EXPECT_TRUE(e->toMany(u"locations").isEmpty());
    save();
}

TEST_F(QuickEntryTest, TaskDatesFromMeals)
{
    const double today = kMay9;
    // A meal sets the time of a start day if there is one, otherwise that of the due date, which
    // is today if none is given. A date that already has a time keeps it: dinner leaves 9:00
    // alone.
    struct Case {
        const char *name;
        QVariantMap fields;
        double due, start; // 0: none
        bool dueHasTime, startHasTime;
    } cases[] = {
        {"lunch, no date: today at noon", {{"lunch", true}}, today + 12 * kHour, 0, true, false},
        {"lunch and a start day: the start moves", {{"lunch", true}, {"startDate", date(kMay11)}, {"startDateHasTime", false}},
         0, kMay11 + 12 * kHour, false, true},
        {"a timed due date stays", {{"dinner", true}, {"dueDate", date(kMay11 + 9 * kHour)}, {"dueDateHasTime", true}},
         kMay11 + 9 * kHour, 0, true, false},
        {"a due day without meal", {{"dueDate", date(kMay11)}, {"dueDateHasTime", false}}, kMay11, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        parsers.fields = c.fields;
        ObjectRef<KMCalTask> t = KMCalTask::taskFromNLPString(QStringLiteral("typed"));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->dueDateIncludesTime(), c.dueHasTime);
        EXPECT_EQ(t->startDateIncludesTime(), c.startHasTime);
        if (c.due) {
            // A due date without a time is held as the end of its day, so the row's midnight is
            // converted before comparing; a timed one is compared as it is.
            EXPECT_EQ(t->dueTime(), c.dueHasTime ? c.due : ::endOfDayInTimeZone(cachedDefaultTimeZone(), c.due));
        }
        if (c.start)
            EXPECT_EQ(t->startTime(), c.start);
        else
            EXPECT_FALSE(t->startDate());
    }
    // With a start, the due date of the meal (now) is not moved.
    parsers.fields = {{"lunch", true}, {"startDate", date(kMay11)}};
    ObjectRef<KMCalTask> t = KMCalTask::taskFromNLPString(QStringLiteral("typed"));
    // The due date still falls on today but has no time, so lunch was not applied to it.
    EXPECT_FALSE(t->dueDateIncludesTime());
    EXPECT_TRUE(::isSameDay(t->dueDate()->seconds(), kNow));
}

TEST_F(QuickEntryTest, TaskProjectContextAndTags)
{
    ObjectRef<> holiday = titled(QStringLiteral("KMProject"), QStringLiteral("Holiday"));
    ObjectRef<> calls = titled(QStringLiteral("KMContext"), QStringLiteral("Calls"));
    titled(QStringLiteral("KMTag"), QStringLiteral("Home"));
    save();

    parsers.fields = {{"description", "Book flights"}, {"project", "HOLIDAY"}, {"context", "calls"},
                      {"tags", "home,unknown"}, {"location", "Airport"}};
    ObjectRef<KMCalTask> t = KMCalTask::taskFromNLPString(QStringLiteral("Book flights"));
    EXPECT_EQ(t->title(), QStringLiteral("Book flights"));
    // Project and context are found despite their different case, "HOLIDAY" for Holiday and
    // "calls" for Calls.
    EXPECT_EQ(t->toOne(u"project"), holiday.get());
    EXPECT_EQ(t->toOne(u"context"), calls.get());
    EXPECT_EQ(titles(t->tags()), QStringList{QStringLiteral("Home")});
    EXPECT_EQ(titles(t->toMany(u"locations")), QStringList{QStringLiteral("Airport")});

    parsers.fields = {{"project", "Nowhere"}, {"context", "Nowhere"}};
    ObjectRef<KMCalTask> other = KMCalTask::taskFromNLPString(QStringLiteral("x"));
    // With an unknown project name the task may still get some default project, so only the wrong
    // match is ruled out. An unknown context must leave none.
    EXPECT_NE(other->toOne(u"project"), holiday.get());
    EXPECT_FALSE(other->toOne(u"context"));
    save();
}

TEST_F(QuickEntryTest, ASystemReminderIgnoresTheStartAndGetsTheDefaultAlarms)
{
    // The bridge is a local object registered by pointer, so it is withdrawn right after the task
    // is made, before a check could end the test and destroy it.
    km::test::FakeEventKitBridge bridge;
    bridge.remindersOn = true;
    km::store::IEventKitBridge::setRegistered(&bridge);
    // The task becomes a system reminder through this default calendar together with the bridge
    // that reports reminders as on; the parsed fields say nothing about it.
    setDefault(QStringLiteral("KMDefaultTaskCalendarID_URL"), QStringLiteral("reminders://"));
    parsers.fields = {{"startDate", date(kMay11)}, {"dueDate", date(kMay11 + 10 * kHour)}, {"dueDateHasTime", true}};
    ObjectRef<KMCalTask> t = KMCalTask::taskFromNLPString(QStringLiteral("typed"));
    km::store::IEventKitBridge::setRegistered(nullptr);
    EXPECT_TRUE(t->isEKReminder());
    // The parsed start of 11 May is dropped, while the timed due date is kept and brings one
    // alarm.
    EXPECT_FALSE(t->startDate());
    EXPECT_EQ(t->dueTime(), kMay11 + 10 * kHour);
    EXPECT_EQ(t->toMany(u"alarms").size(), 1);
}

TEST_F(QuickEntryTest, WithoutParsersTheTextIsTheTitle)
{
    // SetUp has registered the fake parsers, so they are taken away again here; TearDown may then
    // clear the registration a second time.
    km::model::INLParsers::setRegistered(nullptr);
    // Without a parser nothing is taken out of the text, so even "tomorrow" stays in the title.
    EXPECT_EQ(KMCalEvent::eventFromNLPString(QStringLiteral("Dentist tomorrow"))->title(), QStringLiteral("Dentist tomorrow"));
    EXPECT_EQ(KMCalTask::taskFromNLPString(QStringLiteral("Call Bob"))->title(), QStringLiteral("Call Bob"));
    save();
}

} // namespace
} // namespace km::model::test
