// Calendar items through the pasteboard (archive, text, RTF), the drag image, the VEVENT written
// for one store event, and the .ics files drops leave in a folder, re-read by our reader and by
// python3-icalendar.
#include "intermediary/BXCalendarItemTransfer.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXTask.h"
#include "intermediary/BXSnapshotClasses.h"

#include "foundation/RTFWriter.h"
#include "icalendar/ICCalendar.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/KeyedArchiver.h"
#include "series/KMSeriesExpander.h"
#include "store/AlmanderID.h"
#include "SeriesStoreTest.h"
#include "support/EventRows.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"
#include "support/TestContainer.h"

#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sys/wait.h>

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

using T = BXCalendarItemTransfer;

// Takes whole hours, in Paris unless told otherwise. On the March dates used here Paris is one
// hour ahead of UTC, so 10:00 appears in the exported text as 09:00Z.
Date at(int y, int m, int d, int h, const char *zone = "Europe/Paris")
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone(zone)));
}

// The content lines of iCalendar text, unfolded.
QStringList contentLines(const QByteArray &ics)
{
    // Long lines are folded as a line break followed by one space. The folds have to go before the
    // text is split, or the tail of a long property would look like a line of its own.
    QString text = QString::fromUtf8(ics);
    text.replace(QStringLiteral("\r\n "), QString());
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The lines of the VEVENT only.
QStringList eventLines(const QByteArray &ics)
{
    // Properties outside the event have to be left out, because a VTIMEZONE brings its own DTSTART
    // and RRULE lines, which would confuse the checks for present and absent properties.
    const QStringList all = contentLines(ics);
    const qsizetype begin = all.indexOf(QStringLiteral("BEGIN:VEVENT"));
    const qsizetype end = all.indexOf(QStringLiteral("END:VEVENT"));
    // The closing END:VEVENT line is included. A missing or misplaced marker gives an empty list.
    return begin < 0 || end < begin ? QStringList() : all.mid(begin, end - begin + 1);
}

// Matching by prefix lets a case name just a property, or include the separator to tell forms
// apart: "DTSTART:" is a time in UTC, while "DTSTART;TZID=" carries a zone.
bool hasLineStarting(const QStringList &lines, const QString &prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
}

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first VEVENT as python3-icalendar reads it.
constexpr char kPythonReader[] = R"(
import sys, json, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
e = cal.walk('VEVENT')[0]
att = e.get('ATTENDEE', [])
att = att if isinstance(att, list) else [att]
print(json.dumps({
  'uid': str(e['UID']), 'summary': str(e['SUMMARY']), 'description': str(e.get('DESCRIPTION')),
  'location': str(e.get('LOCATION')), 'transp': str(e.get('TRANSP')),
  'start': e.decoded('DTSTART').isoformat(), 'end': e.decoded('DTEND').isoformat(),
  'attendees': [[str(a).lower(), a.params.get('CN'), a.params.get('ROLE'), a.params.get('RSVP')] for a in att],
  'triggers': [str(a['TRIGGER'].to_ical(), 'ascii') for a in e.walk('VALARM')],
  'x': {k: str(v) for k, v in e.items() if k.startswith('X-')}}))
)";

// Adds event builders and export shortcuts to the series store fixture, from which it takes the
// context, save() and the zone pin. The builders only create objects; each test saves before it
// exports.
class CalendarItemTransferTest : public km::test::SeriesStoreTest {
protected:
    void SetUp() override
    {
        SeriesStoreTest::SetUp();
        bxcoding::registerSnapshotClasses();
    }

    KMCalCalendar *calendar() { return m_rows.calendar(); }
    ObjectRef<KMCalEvent> event(const QString &title, Date start, Date end, bool allDay = false)
    {
        return m_rows.event(title, start, end, allDay);
    }
    // This is 09:00 to 10:00 UTC on 10 March 2026, the basis of the expected times in Paris, UTC
    // and New York below.
    ObjectRef<KMCalEvent> timed(const QString &title = QStringLiteral("Review"))
    {
        return event(title, at(2026, 3, 10, 10), at(2026, 3, 10, 11));
    }
    // Type 0 with interval 1 comes out as a daily rule. Without an end the series is open, and
    // without a zone name the rule's creation zone is left untouched.
    void repeat(KMCalEvent *e, std::optional<KMCalRecurrenceEnd> end, const char *zone = nullptr)
    {
        auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(0);
        rule->setInterval(1);
        rule->setRecurrenceEnd(end);
        if (zone)
            rule->setCreationTimeZone(km::TimeZone::named(QString::fromLatin1(zone)));
        e->setRecurrenceRuleFixRule(rule.get(), true);
    }
    // Gives the dictionary form of an event, while BXEvent::initWithKMCalEvent gives the typed
    // form. Several tests run both and expect the same output.
    static BXCalendarItemPtr wrapper(KMCalEvent *e) { return BXCalendarItem::calendarEventForCoreDataEvent(e); }
    static QByteArray ics(KMCalEvent *e) { return T::icsData(*wrapper(e)); }

    // Takes a lambda and not the context itself, because members are initialised before SetUp()
    // runs.
    km::test::EventRows m_rows{[this] { return ctx(); }};
};

TEST_F(CalendarItemTransferTest, VEventCases)
{
    struct Case {
        const char *name;
        // A function and not a finished event, so that the event is created inside the loop. The
        // all-day cases change the pinned zone while building, and would disturb each other if
        // they were all built up front.
        std::function<ObjectRef<KMCalEvent>()> make;
        QStringList present;  // line prefixes
        QStringList absent;   // line prefixes
        QString ruleMatch = {}; // regular expression the RRULE line matches
    };
    // Pins the zone first and then places the event at noon in it. The zone stays pinned while the
    // case is exported and is put back at the end of the loop.
    const auto allDayIn = [this](const char *zone) {
        pin->setZone(QString::fromLatin1(zone));
        return event(QStringLiteral("Trip"), at(2026, 3, 3, 12, zone), at(2026, 3, 4, 12, zone), true);
    };
    // One set of lines serves three zones, since an all-day event has dates and no instants. Noon
    // on 3 March at UTC+14 is still 2 March in UTC, so going through UTC would shift the day.
    // DTEND is exclusive, hence the 5th for a trip whose last day is the 4th.
    const QStringList allDayLines = {QStringLiteral("DTSTART;VALUE=DATE:20260303"),
                                     QStringLiteral("DTEND;VALUE=DATE:20260305"),
                                     QStringLiteral("X-MICROSOFT-CDO-ALLDAYEVENT:TRUE")};
    const std::vector<Case> cases = {
        {"all-day in Paris", [&] { return allDayIn("Europe/Paris"); }, allDayLines, {QStringLiteral("RRULE")}},
        {"all-day at UTC+14", [&] { return allDayIn("Pacific/Kiritimati"); }, allDayLines, {}},
        {"all-day at UTC-10", [&] { return allDayIn("Pacific/Honolulu"); }, allDayLines, {}},
        {"single timed in GMT",
         [&] { return timed(); },
         {QStringLiteral("DTSTART:20260310T090000Z"), QStringLiteral("DTEND:20260310T100000Z"),
          QStringLiteral("TRANSP:OPAQUE"), QStringLiteral("X-MICROSOFT-CDO-BUSYSTATUS:BUSY"),
          QStringLiteral("X-KM-EVENT-SENSITIVITY:0"), QStringLiteral("X-KM-EVENT-STATUS:0"),
          QStringLiteral("X-MICROSOFT-CDO-APPT-SEQUENCE:")},
         {QStringLiteral("X-MICROSOFT-CDO-ALLDAYEVENT"), QStringLiteral("RECURRENCE-ID"), QStringLiteral("TZID")}},
        {"free",
         [&] {
             auto e = timed();
             // Status 1 is written as free, which has to reach TRANSP and both Microsoft
             // properties alike.
             e->setBusyStatus(1);
             return e;
         },
         {QStringLiteral("TRANSP:TRANSPARENT"), QStringLiteral("X-MICROSOFT-CDO-BUSYSTATUS:FREE"),
          QStringLiteral("X-MICROSOFT-CDO-INTENDEDSTATUS:FREE")},
         {}},
        {"busy status outside 0-3",
         [&] {
             auto e = timed();
             // A status without a known meaning drops all three properties; none of them falls
             // back to a default.
             e->setBusyStatus(7);
             return e;
         },
         {},
         {QStringLiteral("TRANSP"), QStringLiteral("X-MICROSOFT-CDO-BUSYSTATUS"),
          QStringLiteral("X-MICROSOFT-CDO-INTENDEDSTATUS")}},
        {"timed series in its rule's zone",
         [&] {
             auto e = timed();
             // The rule's zone decides how the start is written, not the pinned one: 10:00 in
             // Paris is 09:00 UTC and 05:00 in New York, which is already on summer time on 10
             // March.
             repeat(e.get(), KMCalRecurrenceEnd::initWithOccurrenceCount(3), "America/New_York");
             return e;
         },
         {QStringLiteral("DTSTART;TZID=America/New_York:20260310T050000")},
         {QStringLiteral("RECURRENCE-ID")},
         QStringLiteral("^RRULE:FREQ=DAILY;COUNT=3$")},
        {"all-day series ends on a date",
         [&] {
             auto e = allDayIn("Europe/Paris");
             // UNTIL has to be of the same kind as DTSTART, so a series of whole days ends on a
             // bare eight-digit date without a time.
             repeat(e.get(), KMCalRecurrenceEnd::initWithEndDate(at(2026, 3, 20, 12)));
             return e;
         },
         allDayLines,
         {},
         QStringLiteral("^RRULE:FREQ=DAILY;UNTIL=\\d{8}$")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<KMCalEvent> e = c.make();
        save();
        const QByteArray data = ics(e.get());
        // The text has to parse before its lines are looked at, so malformed output stops here
        // with the whole text in the message.
        ASSERT_TRUE(ICCalendar::calendarWithUTF8(data)) << data.constData();
        const QStringList lines = eventLines(data);
        for (const QString &p : c.present)
            EXPECT_TRUE(hasLineStarting(lines, p)) << p.toStdString() << "\n" << data.constData();
        for (const QString &p : c.absent)
            EXPECT_FALSE(hasLineStarting(lines, p)) << p.toStdString() << "\n" << data.constData();
        if (!c.ruleMatch.isEmpty()) {
            // Exactly one rule line is required before its content is matched, which also makes
            // the access to the first element valid.
            const QStringList rules = lines.filter(QRegularExpression(QStringLiteral("^RRULE")));
            ASSERT_EQ(rules.size(), 1) << data.constData();
            EXPECT_TRUE(QRegularExpression(c.ruleMatch).match(rules[0]).hasMatch()) << rules[0].toStdString();
        }
        // A zone used has its VTIMEZONE.
        if (hasLineStarting(lines, QStringLiteral("DTSTART;TZID="))) {
            // Searches the whole text and not just the event, because the zone definition stands
            // outside the VEVENT.
            EXPECT_TRUE(contentLines(data).contains(QStringLiteral("TZID:America/New_York")));
        }
        // Undoes the pin change of the all-day cases, so the next case starts from Paris again.
        pin->setZone(QStringLiteral("Europe/Paris"));
    }
}

TEST_F(CalendarItemTransferTest, SeriesRootCarriesTheRuleAndOccurrencesTheirRecurrenceID)
{
    auto root = timed(QStringLiteral("Stand-up"));
    repeat(root.get(), std::nullopt, "Europe/Paris");
    // The window from 10 to 13 March, both at midnight, holds the 10:00 occurrences of the 10th,
    // 11th and 12th, so at least three rows are needed and index 2 is the 12th.
    const ObjectList rows = KMSeriesExpander::OccurrencesForEvent(root.get(), at(2026, 3, 10, 0).seconds(), at(2026, 3, 13, 0).seconds(), {});
    ASSERT_GE(rows.size(), 3);
    save();
    const QStringList rootLines = eventLines(ics(root.get()));
    EXPECT_TRUE(hasLineStarting(rootLines, QStringLiteral("RRULE:FREQ=DAILY")));
    EXPECT_FALSE(hasLineStarting(rootLines, QStringLiteral("RECURRENCE-ID")));

    auto *occurrence = dynamic_cast<KMCalEvent *>(rows[2].get());
    ASSERT_TRUE(occurrence);
    const QByteArray data = ics(occurrence);
    const QStringList lines = eventLines(data);
    EXPECT_FALSE(hasLineStarting(lines, QStringLiteral("RRULE"))) << data.constData();
    // This occurrence was never moved, so the start it replaces and its actual start are the same,
    // 10:00 on the 12th in the zone of the rule.
    EXPECT_TRUE(lines.contains(QStringLiteral("RECURRENCE-ID;TZID=Europe/Paris:20260312T100000"))) << data.constData();
    EXPECT_TRUE(lines.contains(QStringLiteral("DTSTART;TZID=Europe/Paris:20260312T100000"))) << data.constData();
    // Every member of the series shares the root's UID.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^UID:"))), rootLines.filter(QRegularExpression(QStringLiteral("^UID:"))));
}

TEST_F(CalendarItemTransferTest, TheFirstExportGivesAMeetingUidSavedAtOnce)
{
    auto e = timed();
    save();
    ASSERT_TRUE(e->value(u"meetingUID").toString().isEmpty());
    // Exporting writes to the store: the event has no meeting UID before this call, and afterwards
    // the UID in the export is stored and no change is left unsaved. Calling it on an item one
    // only means to read still changes the event.
    const ICEventPtr first = T::icalEvent(*wrapper(e.get()));
    ASSERT_TRUE(first && first->uniqueIdentifier);
    const QString uid = first->uniqueIdentifier->uidString();
    EXPECT_FALSE(uid.isEmpty());
    EXPECT_EQ(e->value(u"meetingUID").toString(), uid);
    EXPECT_FALSE(ctx()->hasChanges());
    // The typed form of the same event reuses the stored UID, so repeated exports describe one and
    // the same meeting.
    EXPECT_EQ(T::icalEvent(*BXEvent::initWithKMCalEvent(e.get()))->uniqueIdentifier->uidString(), uid);
    // A task, a calendar or nothing gives no VEVENT.
    auto task = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    save();
    EXPECT_FALSE(T::icalEvent(*BXCalendarItem::calendarTaskForCoreDataTask(task.get())));
    // A fresh item is of the event kind but has no event in the store behind it, and that is what
    // the export goes by.
    EXPECT_FALSE(T::icalEvent(*BXCalendarItem::init()));
}

TEST_F(CalendarItemTransferTest, ClipboardRoundTrips)
{
    // The accent and the braces are there for the RTF check: braces delimit groups in RTF and must
    // be escaped, but they must come through unchanged in the plain text.
    auto e = timed(QStringLiteral("Café {plan}"));
    save();
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const BXCalendarItemPtr &item : {wrapper(e.get()), BXCalendarItemPtr(BXEvent::initWithKMCalEvent(e.get()))}) {
        SCOPED_TRACE(item->isLegacyFormatOfBXCalendarItem() ? "dictionary form" : "typed form");
        // The clipboard takes ownership of the data, so nothing is deleted here.
        clipboard->setMimeData(T::mimeDataForItem(item));
        const QMimeData *read = clipboard->mimeData();
        ASSERT_TRUE(read);
        // Compares the offered types together with their order, which tells receivers what is
        // preferred.
        EXPECT_EQ(read->formats(), T::writableTypesForPasteboard());

        const BXCalendarItemPtr back = T::calendarItemFromMimeData(read);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->almanderID(), item->almanderID());
        EXPECT_EQ(T::itemTitle(*back), QStringLiteral("Café {plan}"));

        // Date formatting may use a narrow no-break space before AM, and may or may not put a
        // comma after the year. The Unicode option makes \s match that space, and the optional
        // comma covers the other difference.
        const QRegularExpression text(QStringLiteral("^Café \\{plan\\}\nScheduled: Mar 10, 2026,? 10:00\\sAM to 11:00\\sAM\n$"),
                                      QRegularExpression::UseUnicodePropertiesOption);
        EXPECT_TRUE(text.match(read->text()).hasMatch()) << read->text().toStdString();

        const QByteArray rtf = read->data(T::kRTFType);
        EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.constData();
        // Font sizes in RTF are half-points, so 24 means 12 points. The accented letter has code
        // 233 and is followed by a question mark for readers without Unicode support.
        EXPECT_TRUE(rtf.contains("\\fs24\\b Caf\\u233? \\{plan\\}}")) << rtf.constData();
        EXPECT_TRUE(rtf.contains("\\par\n{\\f0\\fs24 Scheduled: Mar 10")) << rtf.constData();
        // Asking for a single type must give the same bytes as the full clipboard data, so the two
        // routes cannot drift apart.
        EXPECT_EQ(rtf, T::pasteboardPropertyListForType(*item, T::kRTFType).toByteArray());
    }
    // A type that is not offered gives an invalid variant.
    EXPECT_FALSE(T::pasteboardPropertyListForType(*wrapper(e.get()), QStringLiteral("image/png")).isValid());
}

TEST_F(CalendarItemTransferTest, PastedArchivesKeepTheAllowList)
{
    auto calendarSnapshot = BXIntermediaryObject::init<BXCalendar>();
    QMimeData foreign;
    // A well-formed archive whose root is a calendar and not a calendar item. It has to be
    // refused, with the reason reported through the error.
    foreign.setData(T::kCalendarItemType, km::KeyedArchiver::archivedData(*calendarSnapshot));
    km::Error error;
    EXPECT_FALSE(T::calendarItemFromMimeData(&foreign, &error));
    EXPECT_FALSE(error.isNull());
    QMimeData garbage;
    // The length is passed because the bytes contain a zero, at which a plain C string would end.
    garbage.setData(T::kCalendarItemType, QByteArray("\xbf\xff\x00junk", 7));
    EXPECT_FALSE(T::calendarItemFromMimeData(&garbage));
    QMimeData plain;
    plain.setText(QStringLiteral("Lunch"));
    // Plain text alone is never turned into an item; the archive type is needed.
    EXPECT_FALSE(T::calendarItemFromMimeData(&plain));
}

TEST(RTFWriterTest, TextIsEscaped)
{
    // Code units are written as signed 16-bit numbers, so a character beyond the basic plane
    // becomes two negative ones: 0xD83D is 55357, minus 65536 gives -10179, and 0xDE00 gives
    // -8704. Tab and newline have RTF words of their own, while other control characters are
    // dropped.
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("a{b}\\c"), "a\\{b\\}\\\\c"},
        {QStringLiteral("é"), "\\u233?"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "\\u-10179?\\u-8704?"},
        {QStringLiteral("a\tb\nc"), "a\\tab b\\line c"},
        {QString::fromLatin1("x\x01\x1fy\x7f"), "xy"},
    };
    for (const auto &[text, rtf] : cases)
        EXPECT_EQ(RTFWriter::escapedText(text), rtf) << text.toStdString();
}

TEST_F(CalendarItemTransferTest, ScheduleAndDragImageText)
{
    auto single = timed();
    auto overnight = event(QStringLiteral("Night"), at(2026, 3, 10, 22), at(2026, 3, 11, 8));
    // The zone changes after the two Paris events were made and before the all-day one is. The
    // schedule text has to follow the pinned zone: 22:00 to 08:00 in Paris reads as 5 PM to 3 AM
    // in New York.
    pin->setZone(QStringLiteral("America/New_York"));
    auto allDay = event(QStringLiteral("Trip"), at(2026, 3, 3, 12, "America/New_York"),
                        at(2026, 3, 4, 12, "America/New_York"), true);
    save();
    struct Case {
        KMCalEvent *event;
        // True asks for the short text drawn in the drag image, which shows the start only; false
        // asks for the full sentence with both ends. All-day events show no times in either.
        bool image;
        QString pattern;
    };
    const std::vector<Case> cases = {
        {allDay.get(), false, QStringLiteral("^Scheduled: Mar 3, 2026 to Mar 4, 2026$")},
        {allDay.get(), true, QStringLiteral("^3/3/26$")},
        {overnight.get(), false, QStringLiteral("^Scheduled: Mar 10, 2026,? 5:00\\sPM to Mar 11, 2026,? 3:00\\sAM$")},
        {single.get(), true, QStringLiteral("^3/10/26 at 5:00\\sAM$")},
    };
    for (const Case &c : cases) {
        // Both forms of the item have to produce the same text.
        for (const BXCalendarItemPtr &item : {wrapper(c.event), BXCalendarItemPtr(BXEvent::initWithKMCalEvent(c.event))}) {
            const QString text = T::scheduleStringForDragWithImageDestination(*item, c.image);
            EXPECT_TRUE(QRegularExpression(c.pattern, QRegularExpression::UseUnicodePropertiesOption).match(text).hasMatch())
                << c.pattern.toStdString() << " / " << text.toStdString();
        }
    }
    const BXCalendarItemPtr item = wrapper(single.get());
    const auto document = T::attributedStringForDragImage(*item);
    // The image text has two blocks, the schedule above and the title below, and the checks that
    // follow rely on this order.
    ASSERT_EQ(document->blockCount(), 2);
    EXPECT_EQ(document->lastBlock().text(), QStringLiteral("Review"));
    // A typed-form item shows its own title.
    EXPECT_EQ(T::attributedStringForDragImage(*BXEvent::initWithKMCalEvent(single.get()))->lastBlock().text(),
              QStringLiteral("Review"));
    const QTextCharFormat schedule = document->firstBlock().begin().fragment().charFormat();
    EXPECT_EQ(schedule.fontWeight(), QFont::Bold);
    const auto color = item->calendarItemColor();
    ASSERT_TRUE(color);
    // The schedule line is tinted from the item's own colour adjusted by 0.75, so the expected
    // value is computed from the item and not written out.
    EXPECT_EQ(schedule.foreground().color(), color->colorAdjustingColorBy(0.75).toQColor());

    QObject source;
    QTemporaryDir folder;
    // The drag is never started here, so the test deletes it. Being declared last, it goes before
    // its source object and the folder.
    std::unique_ptr<QDrag> drag(T::dragForItem(item, &source, folder.path()));
    EXPECT_FALSE(drag->pixmap().isNull());
    EXPECT_TRUE(drag->mimeData()->hasUrls());
}

TEST_F(CalendarItemTransferTest, DropsLeaveOneReadableFileInTheFolder)
{
    // The slash has to survive in the summary while the file name cannot contain it.
    auto e = timed(QStringLiteral("Plan/Review"));
    e->setNotes(QStringLiteral("Agenda"));
    e->setBusyStatus(2);
    // The three people cover three outcomes: a full entry, one without a name whose address stands
    // in as CN, and one without an address who is left out. That is why two attendees are
    // expected.
    auto attendee = [&](const char *email, const char *name, bool required) {
        auto a = ctx()->insert(QStringLiteral("KMCalAttendee"));
        a->setValue(u"email", QString::fromLatin1(email));
        a->setValue(u"commonName", QString::fromLatin1(name));
        a->setValue(u"isRequired", required);
        return a;
    };
    e->setToMany(u"attendees", {attendee("ada@x.test", "Ada", true), attendee("bob@x.test", "", false),
                                attendee("", "Nobody", true)});
    auto relative = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
    // Seconds before the start: 900 is written as -PT15M. The absolute alarm at 18:00 in Paris is
    // written as 17:00 in UTC.
    relative->setRelativeTrigger(900);
    auto absolute = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
    absolute->setAbsoluteTriggerDate(at(2026, 3, 9, 18));
    e->setToMany(u"alarms", {relative, absolute});
    auto place = [&](const char *title) {
        auto l = ctx()->insert(QStringLiteral("KMLocation"));
        l->setValue(u"title", QString::fromLatin1(title));
        return l;
    };
    // The first location has an empty title and is passed over, so the export names Room 4.
    e->setToMany(u"locations", {place(""), place("Room 4")});
    auto tag = ctx()->insert(QStringLiteral("KMTag"));
    tag->setValue(u"title", QStringLiteral("team"));
    e->setToMany(u"tags", {tag});
    auto bare = timed(QStringLiteral("Bare"));
    save();

    QTemporaryDir folder;
    const std::unique_ptr<QMimeData> drop(T::mimeDataForItem(wrapper(e.get()), folder.path()));
    const QList<QUrl> urls = drop->urls();
    ASSERT_EQ(urls.size(), 1);
    // Asked again, the drop hands over the same file.
    EXPECT_EQ(drop->urls(), urls);
    const QFileInfo file(urls[0].toLocalFile());
    EXPECT_EQ(file.absolutePath(), QDir(folder.path()).absolutePath());
    // Asking twice for the URLs must not leave a second file, and nothing else, such as a
    // temporary file, may be listed beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{file.fileName()});
    const QByteArray data = readAll(file.filePath());
    ASSERT_TRUE(ICCalendar::calendarWithUTF8(data)) << data.constData();
    EXPECT_FALSE(hasLineStarting(contentLines(data), QStringLiteral("METHOD")));

    // An independent reader checks the file, so a mistake shared by our own writer and reader
    // would still show. After -c and the script, the path arrives as the script's first argument.
    const km::test::PeerResult py = km::test::spawnPeer(QString::fromLatin1(km::test::systemPython()),
                                                        {QStringLiteral("-c"), QString::fromLatin1(kPythonReader), file.filePath()});
    // The exit code is checked before the output is parsed, so a failing script reports its error
    // text instead of a row of empty fields.
    ASSERT_TRUE(py.finished && WIFEXITED(py.status) && WEXITSTATUS(py.status) == 0) << py.err.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(py.out).object();
    EXPECT_EQ(read[QStringLiteral("summary")].toString(), QStringLiteral("Plan/Review"));
    // The store has to hold the very UID that went into the file, or a later export would describe
    // another meeting.
    EXPECT_EQ(read[QStringLiteral("uid")].toString(), e->value(u"meetingUID").toString());
    EXPECT_EQ(read[QStringLiteral("description")].toString(), QStringLiteral("Agenda"));
    EXPECT_EQ(read[QStringLiteral("transp")].toString(), QStringLiteral("OPAQUE"));
    EXPECT_EQ(read[QStringLiteral("location")].toString(), QStringLiteral("Room 4"));
    EXPECT_EQ(read[QStringLiteral("start")].toString(), QStringLiteral("2026-03-10T09:00:00+00:00"));
    EXPECT_EQ(read[QStringLiteral("end")].toString(), QStringLiteral("2026-03-10T10:00:00+00:00"));
    const QJsonArray attendees = read[QStringLiteral("attendees")].toArray();
    ASSERT_EQ(attendees.size(), 2) << py.out.constData();
    EXPECT_EQ(attendees[0].toArray(), (QJsonArray{QStringLiteral("mailto:ada@x.test"), QStringLiteral("Ada"),
                                                  QStringLiteral("REQ-PARTICIPANT"), QStringLiteral("TRUE")}));
    EXPECT_EQ(attendees[1].toArray(), (QJsonArray{QStringLiteral("mailto:bob@x.test"), QStringLiteral("bob@x.test"),
                                                  QStringLiteral("OPT-PARTICIPANT"), QStringLiteral("TRUE")}))
        << py.out.constData();
    EXPECT_EQ(read[QStringLiteral("triggers")].toArray(),
              (QJsonArray{QStringLiteral("-PT15M"), QStringLiteral("20260309T170000Z")}));
    const QJsonObject x = read[QStringLiteral("x")].toObject();
    // Status 2 is written as tentative, yet TRANSP above is opaque: a tentative event still
    // occupies its time.
    EXPECT_EQ(x[QStringLiteral("X-MICROSOFT-CDO-BUSYSTATUS")].toString(), QStringLiteral("TENTATIVE"));
    EXPECT_EQ(x[QStringLiteral("X-MICROSOFT-CDO-INTENDEDSTATUS")].toString(), QStringLiteral("TENTATIVE"));
    EXPECT_EQ(x[QStringLiteral("X-KM-EVENT-TAGS")].toString(), QStringLiteral("team"));

    // No description: an empty one.
    EXPECT_TRUE(eventLines(ics(bare.get())).contains(QStringLiteral("DESCRIPTION:")));
    // A second drop of the same title never replaces the first file.
    const std::unique_ptr<QMimeData> again(T::mimeDataForItem(wrapper(e.get()), folder.path()));
    ASSERT_EQ(again->urls().size(), 1);
    EXPECT_NE(again->urls()[0], urls[0]);
    // The bytes read before the second drop are compared, so overwriting the first file with newer
    // text would be noticed too.
    EXPECT_EQ(readAll(file.filePath()), data);
}

TEST_F(CalendarItemTransferTest, HostileTitlesBecomeOneFileInsideTheFolder)
{
    // The length of 6 keeps the zero character inside the title. The 300 accented letters take 600
    // bytes in UTF-8, so a limit counted in characters would not be enough.
    const QStringList titles = {
        QStringLiteral("a/b"),      QStringLiteral("../../escape"), QStringLiteral(".."),
        QStringLiteral("."),        QStringLiteral(""),             QStringLiteral(".hidden"),
        QString::fromLatin1("nul\0in", 6), QString::fromLatin1("ctl\x01\x1f\n"), QString(300, QChar(0xE9)),
        QStringLiteral("a\\b"),
    };
    QTemporaryDir folder;
    qsizetype files = 0;
    for (const QString &title : titles) {
        SCOPED_TRACE(title.toStdString());
        auto e = timed(title);
        save();
        const QUrl url = T::writePromisedFileInFolder(*wrapper(e.get()), folder.path(), nullptr);
        ASSERT_TRUE(url.isLocalFile());
        const QFileInfo file(url.toLocalFile());
        // Comparing the parent folder shows that a title with "../" did not lead the file
        // elsewhere.
        EXPECT_EQ(file.absolutePath(), QDir(folder.path()).absolutePath());
        const QString name = file.fileName();
        EXPECT_FALSE(name.startsWith(u'.'));
        // 255 bytes is the usual file name limit, and the extension has to fit within it, so the
        // shortening must happen before it is added.
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_TRUE(name.endsWith(QStringLiteral(".ics")));
        for (const QChar c : name)
            EXPECT_FALSE(c == u'/' || c.unicode() < 0x20) << name.toStdString();
        EXPECT_TRUE(ICCalendar::calendarWithUTF8(readAll(file.filePath())));
        // Each title adds exactly one file, even when two cleaned names coincide. Hidden files are
        // not listed by this filter, so a name with a leading dot would break the count as well.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), ++files);
    }
}

TEST_F(CalendarItemTransferTest, TaskDataComesFromTheStoreTask)
{
    auto task = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    task->setTitle(QStringLiteral("Buy milk"));
    save();
    const BXCalendarItemPtr item = BXCalendarItem::calendarTaskForCoreDataTask(task.get());
    // This task has no dates, and the schedule text is then empty instead of a bare "Scheduled:"
    // label.
    EXPECT_TRUE(T::scheduleStringForDragWithImageDestination(*item, false).isEmpty());
    const QByteArray data = T::icsData(*item);
    const auto calendar = ICCalendar::calendarWithUTF8(data);
    ASSERT_TRUE(calendar) << data.constData();
    ASSERT_EQ(calendar->toDos.size(), 1);
    EXPECT_TRUE(contentLines(data).contains(QStringLiteral("SUMMARY:Buy milk")));
    // A typed task snapshot is pasted back as a task.
    QMimeData *typed = T::mimeDataForItem(BXTask::initWithKMCalTask(task.get()));
    const BXCalendarItemPtr pasted = T::calendarItemFromMimeData(typed);
    delete typed;
    ASSERT_TRUE(pasted && std::dynamic_pointer_cast<BXTask>(pasted));
    EXPECT_EQ(pasted->almanderID(), item->almanderID());

    QTemporaryDir folder;
    EXPECT_TRUE(T::writePromisedFileInFolder(*item, folder.path(), nullptr).isLocalFile());
    // A task the store no longer has: no data, no file, no URL.
    ctx()->deleteObject(task.get());
    save();
    // The item still exists in memory, but its data is looked up in the store at each export, so a
    // deleted task yields nothing.
    EXPECT_TRUE(T::icsData(*item).isEmpty());
    km::Error error;
    EXPECT_TRUE(T::writePromisedFileInFolder(*item, folder.path(), &error).isEmpty());
    EXPECT_FALSE(error.isNull());
    // Just the file written before the deletion remains; the failed attempt must not leave an
    // empty or partial one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

} // namespace
