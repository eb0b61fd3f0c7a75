// New events from the defaults, copies and duplicates, and the .ics file of a dragged event.
#include "ItemStoreTest.h"

#include "foundation/dates/TimeZone.h"
#include "icalendar/ICCalendar.h"
#include "icalendar/ICEvent.h"
#include "model/IMeetingRequester.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/NSManagedObjectExtensions.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "support/SpawnPeer.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace km::model::test {
namespace {

double paris(const char *text)
{
    // Only the date and time parts of the parsed value are used; the zone comes from the last
    // line. The reading "2001-01-02 01:00:00" gives a wall value of 1 * 86400 + 3600 = 90000
    // seconds, which is then converted from Paris time to an instant.
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const double wall = QDate(2001, 1, 1).daysTo(dt.date()) * 86400.0 + dt.time().msecsSinceStartOfDay() / 1000.0;
    return km::TimeZone::named(QStringLiteral("Europe/Paris"))->timeFromLocalTime(wall);
}

// A PUBLISH calendar with the events' titles, written as the invitations layer would.
class FakeMeetingRequester : public km::model::IMeetingRequester {
public:
    QString icsStringForEvents(const km::ostore::ObjectList &events, int type) override
    {
        // Any other message type yields an empty string, so a caller asking for the wrong type
        // gets no file content.
        if (type != kPublish)
            return {};
        QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Drag//EN\r\nMETHOD:PUBLISH\r\n");
        for (const auto &e : events) {
            QString summary = e->value(u"title").toString();
            // The backslash has to be escaped first, or the ones added for semicolons and commas
            // would be doubled. "Lunch; with, Ann" becomes "Lunch\; with\, Ann".
            summary.replace(u'\\', QStringLiteral("\\\\")).replace(u';', QStringLiteral("\\;")).replace(u',', QStringLiteral("\\,"));
            // Both values go into a single arg() call, so a "%1" or "%2" inside a title is not
            // replaced a second time. The start is the same for any event, as the tests read back
            // only the count and the summary.
            text += QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20260310T120000Z\r\nDTSTART:20260310T090000Z\r\n"
                                   "SUMMARY:%2\r\nEND:VEVENT\r\n")
                        .arg(e->value(u"uid").toString(), summary);
        }
        return text + QStringLiteral("END:VCALENDAR\r\n");
    }
};

class EventCreationTest : public ItemStoreTest {
protected:
    // The base comes first because it sets up what the rest changes. The clock stands at noon on
    // 10 March 2026, which makes 5 March in the tests "another day". Registered defaults act as
    // fallbacks, and set() overrides single keys.
    void SetUp() override
    {
        ItemStoreTest::SetUp();
        clock.set(paris("2026-03-10 12:00:00"));
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        km::model::IMeetingRequester::setRegistered(&requester);
    }
    void TearDown() override
    {
        // The registration points at a member of this fixture, so it is withdrawn before the
        // fixture goes away.
        km::model::IMeetingRequester::setRegistered(nullptr);
        ItemStoreTest::TearDown();
    }
    static void set(const char *key, const QVariant &value)
    {
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(value, QString::fromLatin1(key));
    }

    // As a member it is constructed before SetUp runs and lives until after TearDown, so the store
    // is opened, used and closed in Paris time.
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    FakeMeetingRequester requester;
};

TEST_F(EventCreationTest, DefaultsFactoryTable)
{
    // The requested time is 14:30 in each row. A duration of 86400 makes the event all-day, from
    // midnight to 23:59:59. With 3600 the exact flag decides: set, the event runs 14:30 to 15:30;
    // unset, it starts at 08:00 on that day and ends at 09:00. For the alarm, -1 means none,
    // whereas 0 is a real alarm with a trigger of zero.
    struct Case {
        const char *label;
        qint64 duration, alarm;
        bool exact;
        const char *start, *end;
        bool allDay;
        int alarms;
    } cases[] = {
        {"all-day", 86400, 900, false, "2026-03-05 00:00:00", "2026-03-05 23:59:59", true, 1},
        {"exact hour", 3600, -1, true, "2026-03-05 14:30:00", "2026-03-05 15:30:00", false, 0},
        {"another day at eight", 3600, 0, false, "2026-03-05 08:00:00", "2026-03-05 09:00:00", false, 1},
    };
    for (const Case &c : cases) {
        set("KMDefaultNewEventDuration", c.duration);
        set("KMDefaultAlarm", c.alarm);
        KMCalEvent *e = KMCalEvent::eventWithDefaultsUsingCalendar(calendar().get(), paris("2026-03-05 14:30:00"),
                                                                   c.exact, store());
        ASSERT_TRUE(e) << c.label;
        EXPECT_EQ(e->isAllDay(), c.allDay) << c.label;
        EXPECT_EQ(e->startTime(), paris(c.start)) << c.label;
        EXPECT_EQ(e->endTime(), paris(c.end)) << c.label;
        // An ASSERT, as the code below takes the first alarm and needs the list to be filled.
        ASSERT_EQ(e->countOf(u"alarms"), c.alarms) << c.label;
        if (c.alarms) {
            auto *alarm = dynamic_cast<KMCalAlarm *>(e->toMany(u"alarms").first().get());
            // The setting is taken over with its sign and unit unchanged: 900 stays 900.
            EXPECT_EQ(alarm->relativeTrigger(), double(c.alarm)) << c.label;
            EXPECT_EQ(alarm->value(u"action").toLongLong(), 3) << c.label;
        }
        EXPECT_EQ(e->busyStatus(), 0);
    }
    save();
}

TEST_F(EventCreationTest, SystemCalendarsTagsFromSettings)
{
    // Saved before its URI goes into the setting. The two entries ahead of it there, a URI that
    // leads to no object and a text that is no URI, must be skipped without losing this last one.
    ObjectRef<> tag = ctx()->insert(QStringLiteral("KMTag"));
    save();
    set("KMDefaultTagsEvent", QVariantList{QStringLiteral("x-coredata://nowhere/KMTag/p99"), QStringLiteral("not a uri"),
                                           objectURI(tag.get()).toString()});
    ObjectRef<> system = ctx()->insert(QStringLiteral("KMCalCalendarEK"));
    // The entity of the new event follows that of its calendar: a system calendar gets the
    // matching event entity.
    KMCalEvent *mirror = KMCalEvent::eventWithDefaultsUsingCalendar(system.get(), kNow, false, store());
    EXPECT_TRUE(mirror->isKindOfEntity(u"KMCalEventEK"));
    EXPECT_EQ(mirror->tags(), ObjectList{tag});
    // An explicit entity name overrides that choice. The template then carries the identifier of
    // its intended calendar as its external identifier.
    KMCalEvent *prepared = KMCalEvent::eventWithDefaultsUsingCalendar(system.get(), kNow, false, store(),
                                                                      QStringLiteral("KMCalEventTemplate"));
    EXPECT_TRUE(prepared->isTemplate());
    EXPECT_EQ(prepared->externalIdentifier(), AlmanderID::AlmanderIDFromObject(system.get()).stringValue());
}

TEST_F(EventCreationTest, DuplicatingTheThirdOccurrenceOfAWeeklySeries)
{
    // The series starts on Monday, 2 March, at 10:00, which puts the third weekly occurrence on 16
    // March.
    ObjectRef<KMCalEvent> root = event(paris("2026-03-02 10:00:00"));
    root->setTitle(QStringLiteral("Standup"));
    ObjectRef<KMCalAlarm> alarm = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
    alarm->setRelativeTrigger(600);
    root->setToMany(u"alarms", {ObjectRef<>(alarm.get())});
    ObjectRef<> place = ctx()->insert(QStringLiteral("KMLocation"));
    place->setValue(u"title", QStringLiteral("Room 4"));
    root->setToMany(u"locations", {place});
    ObjectRef<KMCalRecurrenceRule> rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    rule->setValue(u"recurrenceTypeInteger", 2);
    root->setRecurrenceRuleFixRule(rule.get(), false);
    // The occurrence gets just its root and its time. The title, alarm and location expected on
    // the copy can therefore only come from the root.
    ObjectRef<KMCalEvent> third = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEventOccurrence"));
    third->setToOne(u"rootItem", root.get());
    third->setOccurrenceTime(paris("2026-03-16 10:00:00"));
    save();

    KMCalEvent *copy = third->duplicateEventUsingStore(store());
    ASSERT_TRUE(copy);
    save();
    // The second half matters: the copy has to be an independent event, not another occurrence of
    // the series.
    EXPECT_TRUE(copy->isKindOfEntity(u"KMCalEvent") && !copy->isKindOfEntity(u"KMCalEventOccurrence"));
    EXPECT_EQ(copy->title(), QStringLiteral("Standup"));
    // The copy takes the occurrence's day, not the root's 2 March, and keeps the length of one
    // hour.
    EXPECT_EQ(copy->startTime(), paris("2026-03-16 10:00:00"));
    EXPECT_EQ(copy->endTime(), paris("2026-03-16 11:00:00"));
    EXPECT_FALSE(copy->hasRecurrence());
    EXPECT_EQ(copy->toOne(u"recurrenceRule"), nullptr);
    ASSERT_EQ(copy->countOf(u"alarms"), 1);
    // The alarm and the location must be new objects. Shared ones would tie the copy to the
    // series, so that an edit or a deletion on one side reached the other.
    EXPECT_NE(copy->toMany(u"alarms").first(), ObjectRef<>(alarm.get()));
    ASSERT_EQ(copy->countOf(u"locations"), 1);
    EXPECT_NE(copy->toMany(u"locations").first(), place);
    EXPECT_EQ(copy->toMany(u"locations").first()->value(u"title").toString(), QStringLiteral("Room 4"));
    // A shared UID would make the two events look like the same one.
    EXPECT_NE(copy->uid(), root->uid());
    // The series keeps its own objects.
    EXPECT_EQ(root->toMany(u"alarms"), ObjectList{ObjectRef<>(alarm.get())});
    EXPECT_EQ(root->toOne(u"recurrenceRule"), rule.get());

    const QString before = root->title();
    // Copying an event onto itself must do nothing. Code that empties the target before reading
    // the source would lose the title or the rule here. The copy was saved above, so a pending
    // change could only come from this call.
    root->copyEventDataFromEvent(root.get());
    EXPECT_EQ(root->title(), before);
    EXPECT_EQ(root->toOne(u"recurrenceRule"), rule.get());
    EXPECT_FALSE(ctx()->hasChanges());
}

TEST_F(EventCreationTest, DraggedFileNamesAreOneVisibleNameInTheFolder)
{
    // Slashes and backslashes turn into hyphens and leading dots go away: "../x" becomes "..-x"
    // and then "-x". A title with nothing left falls back to "New Event". The colon stays, while
    // the question mark at the end is dropped.
    const std::pair<const char *, const char *> cases[] = {
        {"../x", "-x.ics"}, {"a/b", "a-b.ics"}, {"a\\b", "a-b.ics"}, {"", "New Event.ics"},
        {".", "New Event.ics"}, {"..", "New Event.ics"}, {"Plan: Q3?", "Plan: Q3.ics"},
    };
    for (const auto &[title, name] : cases)
        EXPECT_EQ(KMCalEvent::draggedFileNameForTitle(QString::fromUtf8(title)).toStdString(), name) << title;
    // The limit counts UTF-8 bytes, not characters, and includes the suffix. That leaves 251 bytes
    // for the title, which must be cut before ".ics" is added.
    const QString longName = KMCalEvent::draggedFileNameForTitle(QString(300, u'x'));
    EXPECT_LE(longName.toUtf8().size(), 255);
    EXPECT_TRUE(longName.endsWith(QStringLiteral(".ics")));
}

TEST_F(EventCreationTest, DraggedEventsBecomeOneFileInTheDropFolder)
{
    QTemporaryDir drop;
    // Occupies the name that the title "Kept" would get, so the export has to pick another one
    // instead of overwriting this file.
    QFile existing(drop.filePath(QStringLiteral("Kept.ics")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("original");
    existing.close();

    const QString longTitle(300, u'x');
    // Covers path parts, an empty title, a lone dot, an overlong name, the occupied name, and
    // characters that need escaping inside the file.
    const QString titles[] = {QStringLiteral("../x"), QStringLiteral("a/b"), QString(), QStringLiteral("."),
                              longTitle, QStringLiteral("Kept"), QStringLiteral("Lunch; with, Ann")};
    QStringList written;
    for (const QString &title : titles) {
        ObjectRef<KMCalEvent> e = event(kNow);
        e->setTitle(title);
        save(); // the default title fills an empty one
        // The call writes the file at once and returns its path; an empty path means that nothing
        // was written.
        const QString path = KMCalEvent::PromiseFileURLForAlmanderID(AlmanderID::AlmanderIDFromObject(e.get()), drop.path());
        ASSERT_FALSE(path.isEmpty()) << title.toStdString();
        // The parent must be the drop folder itself. With "../x" taken literally the file would
        // land one level higher.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(drop.path()).absoluteFilePath()) << title.toStdString();
        EXPECT_TRUE(path.endsWith(QStringLiteral(".ics")));
        EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255);
        written << path;

        km::Error error;
        // The lambda's file object is destroyed on return, so the file is closed again before its
        // content is parsed.
        const auto parsed = ICCalendar::calendarWithUTF8([&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }(), &error);
        ASSERT_TRUE(parsed) << error.toString().toStdString();
        ASSERT_EQ(parsed->events.size(), 1);
        // Compared with the event's title after the save and not with the table's, since an empty
        // title has been filled by then. It also shows that the escaped characters survive the
        // round trip.
        EXPECT_EQ(parsed->events.first()->summary->value(), e->title());
    }
    // Seven exported files and the one that was there before make eight. Hidden files are not
    // listed by this filter, so a name starting with a dot would lower the count.
    EXPECT_EQ(QDir(drop.path()).entryList(QDir::Files).size(), std::size(titles) + 1);
    // removeDuplicates returns how many entries it removed; zero means that no two events were
    // given the same path.
    EXPECT_EQ(written.removeDuplicates(), 0);
    QFile kept(drop.filePath(QStringLiteral("Kept.ics")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("original"));

    // An independent reader takes every file.
    const QStringList args = QStringList{QStringLiteral("-c"),
                                         QStringLiteral("import sys, icalendar\n"
                                                        "for p in sys.argv[1:]:\n"
                                                        "    c = icalendar.Calendar.from_ical(open(p, 'rb').read())\n"
                                                        "    print(len([e for e in c.walk('VEVENT')]))\n")} +
                             written;
    // Needs Python 3 with the icalendar module. The script receives the paths as its arguments and
    // prints the number of events in each file, so the expected output is one line "1" per path.
    const km::test::PeerResult check = km::test::spawnPeer(QStringLiteral("/usr/bin/python3"), args);
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.status, 0) << check.err.toStdString();
    EXPECT_EQ(check.out, QByteArray("1\n").repeated(written.size()));

    // A task's identifier, or an unreadable drop folder, writes nothing.
    ObjectRef<KMCalTask> t = task(kNow);
    save();
    EXPECT_TRUE(KMCalEvent::PromiseFileURLForAlmanderID(AlmanderID::AlmanderIDFromObject(t.get()), drop.path()).isEmpty());
    ObjectRef<KMCalEvent> e = event(kNow);
    save();
    EXPECT_TRUE(KMCalEvent::PromiseFileURLForAlmanderID(AlmanderID::AlmanderIDFromObject(e.get()),
                                                        drop.filePath(QStringLiteral("missing")))
                    .isEmpty());
    // Still eight: neither of the two refused exports left a file behind, not even an empty one.
    EXPECT_EQ(QDir(drop.path()).entryList(QDir::Files).size(), std::size(titles) + 1);
}

} // namespace
} // namespace km::model::test
