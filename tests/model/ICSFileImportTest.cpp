// ICS files imported into the default store: decoding, the calendar chooser, series before their
// exceptions, the per-entry error rules, replies and cancellations, and a failed file discarded.
#include "ICalImportFixture.h"

#include "model/ICSFileText.h"
#include "model/ICSImportError.h"
#include "model/IPickCalendarForCalendarItem.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "model/KMCalEventException.h"
#include "platform/objectstore/FetchRequest.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <string_view>

namespace km::model::test {
namespace ics_file_import_test {

// Answers the calendar it holds (null: the user cancels) and counts how often it was shown.
class FakeCalendarChooser : public km::model::IPickCalendarForCalendarItem {
public:
    void runModal(bool showReadOnly, const Completion &completion) override
    {
        ++shown;
        offeredReadOnly = showReadOnly;
        // The answer is given before this method returns, so an import that shows the chooser can
        // finish within the call that started it.
        completion(answer);
    }
    // Not owned; the fixture keeps the calendar alive through chooserCalendar.
    ManagedObject *answer = nullptr;
    int shown = 0;
    // Starts as true so that a false seen later can only come from a call that asked for writable
    // calendars.
    bool offeredReadOnly = true;
};

struct Outcome {
    ObjectList items;
    km::Error error;
    int completions = 0;
};

class ICSFileImportTest : public ICalImportFixture {
protected:
    void SetUp() override
    {
        ICalImportFixture::SetUp();
        // The chooser offers a calendar of its own, so a test can tell an event filed by the
        // chooser from one filed in the default calendar.
        chooserCalendar = calendar();
        chooser.answer = chooserCalendar.get();
        km::model::IPickCalendarForCalendarItem::setRegistered(&chooser);
    }
    void TearDown() override
    {
        // The chooser is registered by address and its answer belongs to the store, so it is
        // unregistered before the base class takes the store down.
        km::model::IPickCalendarForCalendarItem::setRegistered(nullptr);
        ICalImportFixture::TearDown();
    }
    QString writeFile(const QByteArray &bytes)
    {
        // The running number gives each file its own path, also when one test writes several.
        const QString path = dir.filePath(QStringLiteral("import-%1.ics").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when it goes out of scope on return, before the
        // caller can open the path.
        file.write(bytes);
        return path;
    }
    Outcome importFile(const QString &path)
    {
        // The completion writes into this local by reference, which works only because it is
        // called before the import returns. The count below checks that it is called exactly once,
        // also when the import fails or is cancelled.
        Outcome out;
        KMCalCalendarItemCommonMethods::calendarItemsFromICSFileCompletionBlock(
            path, [&out](const ObjectList &items, const km::Error &error) {
                out.items = items;
                out.error = error;
                ++out.completions;
            });
        EXPECT_EQ(out.completions, 1);
        return out;
    }
    Outcome importLines(const QStringList &lines, const QString &method = {})
    {
        return importFile(writeFile(calendarText(lines, method)));
    }
    // The macro must be a string literal, since it is joined with the folder name at compile time.
    static QString fixture(const char *name) { return QStringLiteral(KM_MODEL_TEST_DATA "/ics/") + QLatin1String(name); }
    int countOf(const QString &entity)
    {
        return int(ctx()->fetch(km::ostore::FetchRequest(entity)).size());
    }
    static QStringList titles(const ObjectList &items)
    {
        QStringList out;
        for (const ObjectRef<> &i : items)
            out << i->value(u"title").toString();
        return out;
    }
    // A one-time event on Sunday 10 May 2026 at 09:00 UTC. The extra lines go inside the
    // component, after the summary, so a caller can add a sequence, a rule or attendees. Using a
    // UID again in a later file makes it a version of the same event.
    static QStringList event(const QString &uid, const QString &title, const QStringList &more = {})
    {
        return vevent(QStringList{"UID:" + uid, "DTSTAMP:20260501T080000Z", "DTSTART:20260510T090000Z",
                                  "SUMMARY:" + title} +
                      more);
    }

    QTemporaryDir dir;
    int files = 0;
    FakeCalendarChooser chooser;
    ObjectRef<> chooserCalendar;
};

// A byte-order mark is honoured and does not end up in the text. Bytes that are not valid UTF-8,
// such as a lone 8e, are read as Mac OS Roman. The UTF-16 case gives its length because the zero
// bytes would otherwise end the literal.
TEST(ICSFileTextTest, EncodingsInOrder)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", QByteArray("Caf\xc3\xa9"), QStringLiteral("Café")},
        {"UTF-8 with a mark", QByteArray("\xef\xbb\xbf" "Caf\xc3\xa9"), QStringLiteral("Café")},
        {"UTF-16 with a mark", QByteArray("\xff\xfe" "C\0a\0f\0\xe9\0", 10), QStringLiteral("Café")},
        {"Mac OS Roman", QByteArray("Caf\x8e \xd2ok\xd3"), QStringLiteral("Café “ok”")},
        {"empty", QByteArray(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ICSFileText::decode(c.bytes), c.text);
    }
}

// The UTF-8 form is the decoded text's, also for bytes that only look like UTF-8; UTF-8 without a
// mark is handed back as it is, not copied.
TEST(ICSFileTextTest, UTF8FormIsTheDecodedTextsWithoutACopyOfUTF8)
{
    // Several cases have the shape of UTF-8 without being allowed in it, such as c0 af or ed a0
    // 80. A check of lead and continuation bytes alone would hand them back unchanged, and the
    // result would differ from the decoded text.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", QByteArray("BEGIN:VCALENDAR\r\nSUMMARY:Caf\xc3\xa9 \xe2\x80\x9cok\xe2\x80\x9d \xf0\x9f\x8e\x89\r\n")},
        {"ASCII", QByteArray("BEGIN:VCALENDAR\r\n")},
        {"a mark in the middle", QByteArray("Caf\xc3\xa9\xef\xbb\xbf.")},
        {"UTF-8 with a mark", QByteArray("\xef\xbb\xbf" "Caf\xc3\xa9")},
        {"UTF-16 with a mark", QByteArray("\xff\xfe" "C\0a\0f\0\xe9\0", 10)},
        {"Mac OS Roman", QByteArray("Caf\x8e \xd2ok\xd3")},
        {"overlong", QByteArray("a\xc0\xaf" "b")},
        {"encoded surrogate", QByteArray("a\xed\xa0\x80" "b")},
        {"above U+10FFFF", QByteArray("a\xf4\x90\x80\x80" "b")},
        {"cut at the end", QByteArray("Caf\xc3")},
        {"lone continuation", QByteArray("a\x80" "b")},
        {"NUL", QByteArray("a\0b", 3)},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray utf8 = ICSFileText::utf8Of(c.bytes);
        EXPECT_EQ(utf8, ICSFileText::decode(c.bytes).toUtf8());
        // Equal pointers show that the result shares the input's buffer. The names are compared as
        // string views because comparing the char pointers would not compare their text.
        if (std::string_view(c.name) == "UTF-8" || std::string_view(c.name) == "ASCII") {
            EXPECT_EQ(utf8.constData(), c.bytes.constData());
        }
    }
}

TEST_F(ICSFileImportTest, MacRomanFileImports)
{
    const Outcome out = importFile(fixture("mac-roman.ics"));
    EXPECT_TRUE(out.error.isNull());
    EXPECT_EQ(titles(out.items), QStringList{QStringLiteral("Café au lait")});
    // An event not yet in the store goes into the calendar picked in the chooser.
    EXPECT_EQ(out.items.first()->toOne(u"calendar"), chooserCalendar.get());
}

// An empty file, text that is no calendar, a calendar without entries and a path without a file
// end alike: no items, no error, and no chooser, since nothing needs a calendar.
TEST_F(ICSFileImportTest, NothingToImportGivesNothing)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not a calendar"), calendarText({})}) {
        const Outcome out = importFile(writeFile(bytes));
        EXPECT_TRUE(out.items.isEmpty());
        EXPECT_TRUE(out.error.isNull());
    }
    EXPECT_TRUE(importFile(dir.filePath(QStringLiteral("missing.ics"))).items.isEmpty());
    EXPECT_EQ(chooser.shown, 0);
}

// This way in takes one event, does not ask for a calendar and files the event in the default one.
TEST_F(ICSFileImportTest, EventFromAFileTakesItsFirstVEvent)
{
    km::Error error;
    KMCalEvent *first = KMCalEvent::eventFromICSFile(
        writeFile(calendarText(event("first", "First") + event("second", "Second"))), &error);
    ASSERT_TRUE(first);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(first->title(), QStringLiteral("First"));
    EXPECT_EQ(first->calendar(), defaultCalendar);
    // Text without an event gives null but sets no error, so a caller cannot take a null error to
    // mean that an event came back.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("BEGIN:VCALENDAR"), calendarText(vtodo({"UID:t"}))})
        EXPECT_EQ(KMCalEvent::eventFromICSFile(writeFile(bytes), &error), nullptr);
    EXPECT_TRUE(error.isNull());
    // The result is null for a good file too when there is no place to put an error.
    EXPECT_EQ(KMCalEvent::eventFromICSFile(writeFile(calendarText(event("third", "Third"))), nullptr), nullptr);
}

// Cancelling ends the whole import. The to-do is dropped along with the event, and the caller gets
// an error with a title instead of an empty success.
TEST_F(ICSFileImportTest, CancellingTheChooserImportsNothing)
{
    chooser.answer = nullptr;
    // The number of events is compared with the one before, so an event inserted ahead of the
    // question and then left in the context would be noticed.
    const int before = countOf(QStringLiteral("KMCalEvent"));
    const Outcome out = importLines(event("new-1", "New") + vtodo({"UID:t", "SUMMARY:Todo"}));
    EXPECT_TRUE(out.error.is(ICSImportError::kDomain, -5));
    EXPECT_EQ(out.error.userInfo().value(ICSImportError::kTitleKey).toString(), QStringLiteral("Import Cancelled"));
    EXPECT_TRUE(out.items.isEmpty());
    EXPECT_FALSE(chooser.offeredReadOnly);
    EXPECT_EQ(countOf(QStringLiteral("KMCalEvent")), before);
    EXPECT_EQ(countOf(QStringLiteral("KMCalTask")), 0);
}

TEST_F(ICSFileImportTest, KnownEventsNeedNoChooserAndSeriesComeBeforeExceptions)
{
    // Four Mondays: 4, 11, 18 and 25 May. The exception below moves the second from 09:00 to 11:00
    // and names it by its old time in RECURRENCE-ID.
    const QStringList series = vevent({"UID:weekly", "DTSTAMP:20260501T080000Z",
                                       "DTSTART;TZID=Europe/Paris:20260504T090000", "DURATION:PT30M",
                                       "RRULE:FREQ=WEEKLY;COUNT=4", "SUMMARY:Weekly"});
    const QStringList exception = vevent({"UID:weekly", "DTSTAMP:20260501T080000Z",
                                          "RECURRENCE-ID;TZID=Europe/Paris:20260511T090000",
                                          "DTSTART;TZID=Europe/Paris:20260511T110000", "DURATION:PT30M",
                                          "SUMMARY:Weekly moved"});
    // The exception comes first in the file.
    const Outcome out = importLines(exception + series);
    ASSERT_TRUE(out.error.isNull()) << out.error.toString().toStdString();
    // Two new events, but one question: the answer serves the whole file.
    EXPECT_EQ(chooser.shown, 1);
    ASSERT_EQ(out.items.size(), 2);
    // The series is handled first although it stands second in the file, because the exception
    // needs it as its root.
    auto *root = dynamic_cast<KMCalEvent *>(out.items[0].get());
    auto *moved = dynamic_cast<KMCalEventException *>(out.items[1].get());
    ASSERT_TRUE(root && moved);
    EXPECT_TRUE(root->hasRecurrence());
    EXPECT_EQ(moved->exceptionRoot(), root);
    // The second import has to meet stored events, so the first result is saved here.
    save();

    // Everything known: no chooser, the stored events are updated.
    const Outcome again = importLines(series + exception);
    EXPECT_EQ(chooser.shown, 1);
    EXPECT_TRUE(again.error.isNull()) << again.error.toString().toStdString();
    // The result is the very object of the first import, updated in place and not a second event
    // with the same UID.
    EXPECT_EQ(again.items.first(), out.items.first());
}

// A file with one event reports why it was not imported; with several, an outdated one is passed
// over and the others come in.
TEST_F(ICSFileImportTest, OlderVersionsAndCancelledOccurrencesByNumberOfEvents)
{
    // Sets up version 5 of one event and an all-day series of five days, 4 to 8 May. The cancelled
    // occurrence of 6 May is its third day.
    ASSERT_TRUE(importLines(event("v", "Five", {"SEQUENCE:5"}) +
                            vevent({"UID:w", "DTSTAMP:20260501T080000Z", "DTSTART;VALUE=DATE:20260504",
                                    "RRULE:FREQ=DAILY;COUNT=5", "SUMMARY:Daily"}))
                    .error.isNull());
    save();
    const QStringList older = event("v", "Four", {"SEQUENCE:4"});
    const QStringList cancelOne = vevent({"UID:w", "DTSTAMP:20260501T080000Z", "RECURRENCE-ID;VALUE=DATE:20260506",
                                          "DTSTART;VALUE=DATE:20260506", "SUMMARY:Daily"});

    // Sequence 4 is older than the stored 5. Alone in its file it gives error -3; beside another
    // event it is skipped without an error.
    const Outcome single = importLines(older);
    EXPECT_TRUE(single.error.is(ICSImportError::kDomain, -3));
    const Outcome skipped = importLines(older + event("x", "Other"));
    EXPECT_TRUE(skipped.error.isNull());
    EXPECT_EQ(titles(skipped.items), QStringList{QStringLiteral("Other")});

    // A CANCEL file imports none of its to-dos; its one cancelled occurrence reports 99.
    const Outcome cancelled = importLines(cancelOne + vtodo({"UID:t1", "SUMMARY:Todo"}), QStringLiteral("CANCEL"));
    EXPECT_TRUE(cancelled.error.is(ICSImportError::kDomain, 99));
    ASSERT_EQ(cancelled.items.size(), 1);
    // Cancelling one occurrence leaves the series in place and adds an exception marked as deleted
    // for that day.
    EXPECT_TRUE(dynamic_cast<KMCalEventException *>(cancelled.items.first().get())->isDeletedException());
    EXPECT_EQ(countOf(QStringLiteral("KMCalTask")), 0);
}

// The owner's address has to match the organizer, so that the reply counts as an answer to a
// meeting of the user's own.
TEST_F(ICSFileImportTest, ReplyFileUpdatesTheOrganizersMeeting)
{
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QStringLiteral("me@example.org"),
                                                          QStringLiteral("KMOwnerEmail"));
    ASSERT_TRUE(importLines(event("meet", "Plan", {"ORGANIZER:mailto:me@example.org",
                                                   "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:ann@example.org"}),
                            QStringLiteral("REQUEST"))
                    .error.isNull());
    // The meeting is saved before the reply arrives, since a reply changes a stored event.
    save();
    const Outcome out =
        importLines(event("meet", "Plan", {"ATTENDEE;PARTSTAT=TENTATIVE:mailto:ann@example.org"}), QStringLiteral("REPLY"));
    EXPECT_TRUE(out.error.isNull()) << out.error.toString().toStdString();
    ASSERT_EQ(out.items.size(), 1);
    // Ann's answer TENTATIVE is held as status 3. The reply names her alone, and the event it
    // returns carries the new status.
    EXPECT_EQ(dynamic_cast<KMCalAttendee *>(out.items.first()->toMany(u"attendees").first().get())->status(), 3);
}

TEST_F(ICSFileImportTest, AFailedFileLeavesNothingForTheNextSave)
{
    // The file's newer version of this series has a rule the model cannot hold: the series keeps
    // its own and the file is refused.
    ASSERT_TRUE(importLines(vevent({"UID:stored-series", "DTSTAMP:20260501T080000Z", "DTSTART:20260504T090000Z",
                                    "RRULE:FREQ=WEEKLY;COUNT=4", "SUMMARY:Stored series"}))
                    .error.isNull());
    save();
    // The counts are taken after the save, so they are what the store must return to once the file
    // is refused.
    const int events = countOf(QStringLiteral("KMCalEvent"));
    const int locations = countOf(QStringLiteral("KMLocation"));
    const Outcome out = importFile(fixture("second-fails.ics"));
    EXPECT_TRUE(out.error.is(ICSImportError::kDomain, ICSImportError::RuleNotSupported));
    EXPECT_EQ(out.error.userInfo().value(ICSImportError::kItemTitleKey).toString(), QStringLiteral("Bad rule"));
    EXPECT_TRUE(out.items.isEmpty());
    // This save is the real check: objects the failed import had left in the context would be
    // written now. Places are counted too, as they are objects of their own and could stay behind
    // after their events were dropped.
    save();
    EXPECT_EQ(countOf(QStringLiteral("KMCalEvent")), events);
    EXPECT_EQ(countOf(QStringLiteral("KMLocation")), locations);
    EXPECT_EQ(countOf(QStringLiteral("KMCalTask")), 0);
    ObjectList series = ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMCalEvent")));
    // One event in all: the stored series, with its old title and its rule, so the refused version
    // changed neither.
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series.first()->value(u"title").toString(), QStringLiteral("Stored series"));
    EXPECT_TRUE(dynamic_cast<KMCalEvent *>(series.first().get())->hasRecurrence());
}

// Series whose rules the model cannot hold come in as their first occurrence; overrides of later
// occurrences are left out, one of the first occurrence applies; one read issue names every such
// event and its rule, and the rest of the file imports.
TEST_F(ICSFileImportTest, SeriesWithRulesTheModelCannotHoldImportAsSingleEvents)
{
    const auto override = [](const QString &uid, const QString &occurrence, const QString &start, const QString &title) {
        return vevent({"UID:" + uid, "DTSTAMP:20260501T080000Z", "RECURRENCE-ID:" + occurrence, "DTSTART:" + start,
                       "SUMMARY:" + title});
    };
    // Both events start on 10 May at 09:00. The override for 12 May names an occurrence that a
    // single event does not have and is left out; the one for 10 May at 09:00 names the start
    // itself and changes the event.
    const Outcome out = importLines(
        event("weekdays", "Weekdays", {"RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"}) +
        override("weekdays", "20260512T090000Z", "20260512T110000Z", "Later moved") +
        event("friday13", "Friday 13", {"RRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13"}) +
        override("friday13", "20260510T090000Z", "20260510T100000Z", "First moved") + event("plain", "Plain") +
        vtodo({"UID:t", "SUMMARY:Todo"}));
    // RuleDropped comes together with the imported items, unlike RuleNotSupported, which comes
    // with none. A caller must not treat the first as a failed import.
    ASSERT_TRUE(out.error.is(ICSImportError::kDomain, ICSImportError::RuleDropped)) << out.error.toString().toStdString();
    const QStringList lines = out.error.localizedDescription().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << out.error.localizedDescription().toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"Weekdays\"")) && lines[0].contains(QStringLiteral("RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"Friday 13\"")) && lines[1].contains(QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13")));
    EXPECT_EQ(titles(out.items), (QStringList{QStringLiteral("Weekdays"), QStringLiteral("First moved"),
                                              QStringLiteral("Plain"), QStringLiteral("Todo")}));
    save();
    const auto *weekdays = dynamic_cast<KMCalEvent *>(out.items[0].get());
    ASSERT_TRUE(weekdays);
    EXPECT_FALSE(weekdays->hasRecurrence());
    // 10 May is a Sunday and so not a day the rule would pick, but the single event still begins
    // at its DTSTART, 09:00 UTC.
    EXPECT_EQ(weekdays->startDate()->seconds(), wall(QStringLiteral("UTC"), 2026, 5, 10, 9));
    const auto *friday = dynamic_cast<KMCalEvent *>(out.items[1].get());
    ASSERT_TRUE(friday);
    EXPECT_FALSE(friday->hasRecurrence());
    // The override's time, 10:00, has been written into the event itself, which is why no
    // exception is counted below.
    EXPECT_EQ(friday->startDate()->seconds(), wall(QStringLiteral("UTC"), 2026, 5, 10, 10));
    EXPECT_EQ(countOf(QStringLiteral("KMCalEventException")), 0);
}

// To-dos whose rules the model cannot hold come in as tasks that do not repeat, due when their
// series would start, named with their rules in the same read issue as the events.
TEST_F(ICSFileImportTest, ToDosWithRulesTheModelCannotHoldImportWithoutThem)
{
    // Mixes an event and a to-do with refused rules, a to-do whose weekly rule is kept, and a
    // child that names the refused to-do as its parent.
    const Outcome out = importLines(
        event("weekdays", "Weekdays", {"RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"}) +
        vtodo({"UID:t1", "SUMMARY:Month ends", "DUE:20260511T090000Z", "RRULE:FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1,-1"}) +
        vtodo({"UID:p", "SUMMARY:Parent", "DUE:20260512T090000Z", "RRULE:FREQ=WEEKLY"}) +
        vtodo({"UID:c", "SUMMARY:Child", "X-KM-TASK-55-PARENT_TASK:t1"}));
    ASSERT_TRUE(out.error.is(ICSImportError::kDomain, ICSImportError::RuleDropped)) << out.error.toString().toStdString();
    const QStringList lines = out.error.localizedDescription().split(u'\n');
    // The messages are joined in one error, one line for each entry, the event before the to-do as
    // in the file.
    ASSERT_EQ(lines.size(), 2) << out.error.localizedDescription().toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"Weekdays\"")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("task that does not repeat")) &&
                lines[1].contains(QStringLiteral("\"Month ends\"")) &&
                lines[1].contains(QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1,-1")))
        << lines[1].toStdString();
    EXPECT_EQ(titles(out.items), (QStringList{QStringLiteral("Weekdays"), QStringLiteral("Month ends"),
                                              QStringLiteral("Parent"), QStringLiteral("Child")}));
    save();
    const auto *monthEnds = dynamic_cast<KMCalTask *>(out.items[1].get());
    ASSERT_TRUE(monthEnds);
    // Only the rule is gone: the due date of 11 May, 09:00 UTC stays.
    EXPECT_EQ(monthEnds->recurrenceRule(), nullptr);
    ASSERT_TRUE(monthEnds->dueDate());
    EXPECT_EQ(monthEnds->dueDate()->seconds(), wall(QStringLiteral("UTC"), 2026, 5, 11, 9));
    // The rest is read as ever: a rule kept, a child of the task without its rule.
    EXPECT_NE(dynamic_cast<KMCalTask *>(out.items[2].get())->recurrenceRule(), nullptr);
    EXPECT_EQ(dynamic_cast<KMCalTask *>(out.items[3].get())->parentTask(), monthEnds);
}

// A parent is looked up while the child is being read. The first child names a parent that has not
// been read yet and stays without one; the last child finds it.
TEST_F(ICSFileImportTest, ParentsBeforeAndAfterChildrenInOneFile)
{
    const Outcome out = importLines(vtodo({"UID:c1", "SUMMARY:Early", "X-KM-TASK-55-PARENT_TASK:p"}) +
                                    vtodo({"UID:p", "SUMMARY:Parent"}) +
                                    vtodo({"UID:c2", "SUMMARY:Late", "X-KM-TASK-55-PARENT_TASK:p"}));
    ASSERT_TRUE(out.error.isNull());
    // To-dos are not filed in a calendar, so a file with nothing else shows no chooser.
    EXPECT_EQ(chooser.shown, 0);
    ASSERT_EQ(out.items.size(), 3);
    const auto parentOf = [](const ObjectRef<> &o) { return dynamic_cast<KMCalTask *>(o.get())->parentTask(); };
    EXPECT_EQ(parentOf(out.items[0]), nullptr);
    EXPECT_EQ(parentOf(out.items[2]), out.items[1].get());
    save();
}


// What the database holds of imported items, read through a fresh context: keys, UIDs, times of
// creation and the built-in Inbox left out.
QStringList storedItems(KMCalCalendarStore *store)
{
    // A context of its own on the shared coordinator sees what was saved, not what the main
    // context still holds unsaved.
    km::ostore::Context fresh(KMCalCalendarStore::persistentStoreCoordinator());
    QStringList out;
    const auto titleOf = [](const ManagedObject *o) { return o ? o->value(u"title").toString() : QStringLiteral("-"); };
    const auto timeOf = [](const QVariant &v) { return QString::number(v.value<km::Date>().seconds(), 'f', 0); };
    const auto titlesOf = [&](const ObjectList &list) {
        QStringList t;
        for (const ObjectRef<> &o : list)
            t << titleOf(o.get());
        // Tags and places are listed by title in sorted order, so two stores holding the same ones
        // give the same text.
        t.sort();
        return t.join(u',');
    };
    for (const ObjectRef<> &o : fresh.fetch(km::ostore::FetchRequest(QStringLiteral("KMCalEvent")))) {
        // The fetch returns exceptions along with plain events; the entity name and the root's
        // title in the line tell them apart.
        const ManagedObject *root = o->toOne(u"exceptionRoot");
        // Each arg call fills the lowest-numbered markers still left, so these calls must stay in
        // the order of the numbers. The meeting sequence is included because a needless extra save
        // could raise it.
        out << QStringLiteral("%1 %2|%3|%4|%5|cal %6|alarms %7|tags %8|places %9|rule %10|root %11|seq %12")
                   .arg(o->entity()->name(), titleOf(o.get()), timeOf(o->value(u"startDateInternal")),
                        timeOf(o->value(u"endDateInternal")), dynamic_cast<const KMCalCalendarItem *>(o.get())->notes(),
                        titleOf(o->toOne(u"calendar")))
                   .arg(o->toMany(u"alarms").size())
                   .arg(titlesOf(o->toMany(u"tags")), titlesOf(o->toMany(u"locations")))
                   .arg(o->toOne(u"recurrenceRule") ? 1 : 0)
                   .arg(titleOf(root), o->value(u"meetingSequence").toString());
    }
    for (const ObjectRef<> &o : fresh.fetch(km::ostore::FetchRequest(QStringLiteral("KMCalTask"))))
        // The built-in Inbox is made again on demand whenever a save finds it missing.
        if (!o->isKindOfEntity(u"KMInternalProject"))
            out << QStringLiteral("task %1|parent %2|context %3|alarms %4")
                   .arg(titleOf(o.get()), titleOf(o->toOne(u"parentTask")), titleOf(o->toOne(u"context")))
                   .arg(o->toMany(u"alarms").size());
    // These are counted and not listed: a tag, context or place that separate batches each made
    // anew would show as a higher number.
    for (const char *entity : {"KMCalAlarm", "KMTag", "KMContext", "KMLocation", "KMCalRecurrenceRule"})
        out << QStringLiteral("%1 %2").arg(QLatin1String(entity)).arg(fresh.count(km::ostore::FetchRequest(QLatin1String(entity))));
    out.sort();
    (void)store;
    return out;
}

// A file of new events (alarm, tag, place, a series with a moved occurrence), a newer version of a
// stored event and to-dos whose subtasks name parents met before and after them.
class BatchedICSFileImportTest : public ICSFileImportTest {
protected:
    // Stores the first version of stored-1, which fileLines later brings again with SEQUENCE:2. It
    // is saved, so that the import meets a stored event.
    void storeOldVersion()
    {
        ASSERT_TRUE(importLines(event("stored-1", "Old title")).error.isNull());
        save();
    }
    // The three slots place trouble at different points: badNew between new events, badToDo
    // between a parent and its later child, and badChange after the last event. With all three
    // empty the file holds 8 events and 3 to-dos.
    static QStringList fileLines(const QStringList &badNew = {}, const QStringList &badToDo = {},
                                 const QStringList &badChange = {})
    {
        // The moved occurrence stands before its series on purpose. The folded description line
        // begins with a space and then the words that open an event, so cutting the text at those
        // words without heeding the fold would split n3 in two.
        QStringList lines = event("n1", "With alarm", {"BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:R",
                                                       "TRIGGER:-PT15M", "END:VALARM"}) +
                            event("n2", "Tagged", {"CATEGORIES:Work", "LOCATION:Room 4"}) +
                            vevent({"UID:moved", "DTSTAMP:20260501T080000Z",
                                    "RECURRENCE-ID;TZID=Europe/Paris:20260511T090000",
                                    "DTSTART;TZID=Europe/Paris:20260511T110000", "DURATION:PT30M",
                                    "SUMMARY:Weekly moved"}) +
                            vevent({"UID:moved", "DTSTAMP:20260501T080000Z",
                                    "DTSTART;TZID=Europe/Paris:20260504T090000", "DURATION:PT30M",
                                    "RRULE:FREQ=WEEKLY;COUNT=4", "SUMMARY:Weekly"}) +
                            event("n3", "Also tagged", {"CATEGORIES:Work", "DESCRIPTION:Notes and", " BEGIN:VEVENT folded"}) +
                            event("stored-1", "New title", {"SEQUENCE:2"}) + event("n4", "Plain") + badNew +
                            event("n5", "Last new") + badChange;
        // Early comes before its parent and Late after it. Parent and Late name the same context,
        // which must not be made twice.
        lines += vtodo({"UID:c1", "SUMMARY:Early", "X-KM-TASK-55-PARENT_TASK:p"}) +
                 vtodo({"UID:p", "SUMMARY:Parent", "X-KM-TASK-25-CONTEXT:Errands"}) + badToDo +
                 vtodo({"UID:c2", "SUMMARY:Late", "X-KM-TASK-55-PARENT_TASK:p", "X-KM-TASK-25-CONTEXT:Errands"});
        return lines;
    }
    // The same unsupported rule serves as an event or a to-do. The extra line sets the sequence,
    // which turns it into a newer version when the UID is already stored.
    static QStringList badRule(const char *uid, const char *kind = "VEVENT", const char *more = "SEQUENCE:0")
    {
        return component(QLatin1String(kind), {QStringLiteral("UID:") + QLatin1String(uid), "DTSTAMP:20260501T080000Z",
                                               "DTSTART:20260511T090000Z", "SUMMARY:Bad rule", QLatin1String(more),
                                               "RRULE:FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1,-1"});
    }
    // A series whose rule the model cannot hold, an override of its first occurrence and one of a
    // later occurrence.
    static QStringList notKept()
    {
        // The series starts on Monday 11 May at 09:00, the time the first override names. The
        // second names 26 May, the last Monday or Tuesday of that month and so a later occurrence.
        return badRule("not-kept") +
               vevent({"UID:not-kept", "DTSTAMP:20260501T080000Z", "RECURRENCE-ID:20260511T090000Z",
                       "DTSTART:20260511T100000Z", "SUMMARY:First moved"}) +
               vevent({"UID:not-kept", "DTSTAMP:20260501T080000Z", "RECURRENCE-ID:20260526T090000Z",
                       "DTSTART:20260526T100000Z", "SUMMARY:Later moved"});
    }
    // Runs the fixture's teardown and setup again inside one test, so each pass starts from a new
    // store. Objects from the store before must not be used afterwards, only plain values such as
    // texts and counts. The temporary folder and the file number carry on, so paths stay unique.
    void freshStore()
    {
        km::model::IPickCalendarForCalendarItem::setRegistered(nullptr);
        TearDown();
        SetUp();
    }
};

TEST_F(BatchedICSFileImportTest, BatchesStoreWhatOneSaveStores)
{
    // The whole file imported with one save gives the list that each batch size has to match.
    storeOldVersion();
    const Outcome one = importLines(fileLines());
    ASSERT_TRUE(one.error.isNull()) << one.error.toString().toStdString();
    save();
    const QStringList expected = storedItems(store());
    // Two runs that lose the same thing would still be equal, so the expected list is checked by
    // itself first: Late has its parent and context, and the folded description came through in
    // one piece.
    ASSERT_TRUE(expected.contains(QStringLiteral("task Late|parent Parent|context Errands|alarms 0")));
    ASSERT_EQ(std::count_if(expected.cbegin(), expected.cend(),
                            [](const QString &line) { return line.contains(u"Notes andBEGIN:VEVENT folded"); }),
              1);

    // Size 1 gives the most saves; 1000 is far above the 11 entries of the file. The result must
    // not depend on where the cuts fall.
    for (const qsizetype batch : {1, 2, 3, 1000}) {
        SCOPED_TRACE(batch);
        freshStore();
        // The new store has no stored-1, so the old version is put in again before it can be
        // updated.
        storeOldVersion();
        const KMCalCalendarItemCommonMethods::ICSFileImportResult r =
            KMCalCalendarItemCommonMethods::importICSFileSavingInBatches(writeFile(calendarText(fileLines())), batch);
        EXPECT_TRUE(r.error.isNull()) << r.error.toString().toStdString();
        EXPECT_EQ(r.imported, one.items.size());
        EXPECT_EQ(storedItems(store()), expected);
        // The main context was told of the changed event and holds no unsaved change.
        EXPECT_FALSE(ctx()->hasChanges());
        ObjectList stored = ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMCalEvent")));
        EXPECT_TRUE(std::any_of(stored.begin(), stored.end(),
                                [](const ObjectRef<> &o) { return o->value(u"title") == QStringLiteral("New title"); }));
    }
}

// Batching cuts the text into entries, which suits a single well-formed calendar. For other shapes
// it must still give as many items as a parse of the whole text.
TEST_F(BatchedICSFileImportTest, TextsThatAreNoSingleCalendarImportAsAWholeParseDoes)
{
    const QByteArray one = calendarText(event("a", "First"));
    // -1: as many as the whole parse gives.
    const struct {
        const char *name;
        QByteArray bytes;
        qsizetype imported;
    } cases[] = {
        {"two calendars", one + one, 0},
        {"a lone VEVENT", event("b", "Alone").join(QStringLiteral("\r\n")).toUtf8(), 0},
        {"lines after the calendar", one + "X-AFTER:1\r\n", -1},
        {"bare newlines", QByteArray(one).replace("\r\n", "\n"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        const QString path = writeFile(c.bytes);
        const KMCalCalendarItemCommonMethods::ICSFileImportResult r =
            KMCalCalendarItemCommonMethods::importICSFileSavingInBatches(path, 1);
        // The whole parse runs second, on a store that may already hold the event. An updated
        // event counts as an item too, so the two numbers can be compared.
        const Outcome whole = importFile(path);
        EXPECT_TRUE(r.error.isNull()) << r.error.toString().toStdString();
        EXPECT_EQ(r.imported, whole.items.size());
        if (c.imported >= 0) {
            EXPECT_EQ(r.imported, c.imported);
        }
    }
}

// A series whose rule is not kept, in an early part of the file, and overrides of its first and a
// later occurrence, in the last: one of the first applies to the single event, the other is left
// out. A to-do's rule not kept is said too. The outcome is that of one save, whatever the batches
// (its sequence too: a single event saved early and moved by the override in a later save would
// count as rescheduled, and a second import of the file would take it for a newer version).
TEST_F(BatchedICSFileImportTest, ASeriesNotKeptAndItsOverridesInOtherBatches)
{
    const QStringList lines = fileLines(notKept(), badRule("bad-todo", "VTODO"));
    // The old version of stored-1 is not set up in this test, neither here nor before the batches,
    // so that event comes in as new in both.
    const Outcome one = importLines(lines);
    ASSERT_TRUE(one.error.is(ICSImportError::kDomain, ICSImportError::RuleDropped)) << one.error.toString().toStdString();
    save();
    const QStringList expected = storedItems(store());
    ASSERT_TRUE(std::any_of(expected.cbegin(), expected.cend(), [](const QString &line) {
        // The line begins with the entity name, so this asks for a plain event with the override's
        // title and no rule, not for an exception.
        return line.startsWith(u"KMCalEvent First moved|") && line.contains(u"|rule 0|");
    })) << expected.join(u'\n').toStdString();
    // The override of 26 May must be gone, and no event may keep the title from before the move.
    // The to-do has the same title, but its line begins with the word task.
    for (const QString &line : expected)
        EXPECT_FALSE(line.contains(u"Later moved") || line.startsWith(u"KMCalEvent Bad rule")) << line.toStdString();
    EXPECT_TRUE(expected.contains(QStringLiteral("task Bad rule|parent -|context -|alarms 0")))
        << expected.join(u'\n').toStdString();

    for (const qsizetype batch : {1, 2, 1000}) {
        SCOPED_TRACE(batch);
        freshStore();
        const KMCalCalendarItemCommonMethods::ICSFileImportResult r =
            KMCalCalendarItemCommonMethods::importICSFileSavingInBatches(writeFile(calendarText(lines)), batch);
        ASSERT_TRUE(r.error.is(ICSImportError::kDomain, ICSImportError::RuleDropped)) << r.error.toString().toStdString();
        // The same message whatever the batch size: the entries named in it are gathered over the
        // whole file and keep their order.
        EXPECT_EQ(r.error.localizedDescription(), one.error.localizedDescription());
        EXPECT_EQ(r.imported, one.items.size());
        EXPECT_EQ(storedItems(store()), expected);
        EXPECT_FALSE(ctx()->hasChanges());
    }
}

TEST_F(BatchedICSFileImportTest, AnImportThatStopsLeavesTheStoreAsItWas)
{
    // What stops an import is a newer version of a stored series with a rule the model cannot hold
    // (the series keeps its own); it comes in the last save, after the batches.
    const QStringList stop = badRule("stored-series", "VEVENT", "SEQUENCE:3");
    const struct {
        const char *name;
        QStringList lines;
    } cases[] = {
        {"the newer version of a stored series, in the last save", fileLines({}, {}, stop)},
        {"after a series not kept became a single event, and a to-do's rule was left out",
         fileLines(notKept(), badRule("bad-todo", "VTODO"), stop)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        storeOldVersion();
        ASSERT_TRUE(importLines(vevent({"UID:stored-series", "DTSTAMP:20260501T080000Z", "DTSTART:20260504T090000Z",
                                        "RRULE:FREQ=WEEKLY;COUNT=4", "SUMMARY:Stored series"}))
                        .error.isNull());
        save();
        // Something of the user's own, unsaved, stays as it was too.
        ObjectRef<KMCalTask> own = task(kNow);
        own->setTitle(QStringLiteral("Mine"));
        // Taken with the user's task already inserted, so the number expected afterwards includes
        // it and nothing from the import.
        const qsizetype pending = ctx()->insertedObjects().size();
        // Read through a fresh context, so the unsaved task is not in this list.
        const QStringList before = storedItems(store());
        // With two entries to a batch, much of the file has been handled before the last save
        // fails, and none of it may remain in the store.
        const KMCalCalendarItemCommonMethods::ICSFileImportResult r =
            KMCalCalendarItemCommonMethods::importICSFileSavingInBatches(writeFile(calendarText(c.lines)), 2);
        // In the second case dropped rules have been noted by then, but the error that stops the
        // import is the one reported.
        EXPECT_TRUE(r.error.is(ICSImportError::kDomain, ICSImportError::RuleNotSupported)) << r.error.toString().toStdString();
        EXPECT_EQ(r.imported, 0);
        EXPECT_EQ(storedItems(store()), before);
        // The user's unsaved task must survive the clean-up: neither written by one of the
        // import's saves nor thrown away with the import's own objects.
        EXPECT_EQ(ctx()->insertedObjects().size(), pending);
        EXPECT_TRUE(ctx()->updatedObjects().isEmpty());
        EXPECT_TRUE(ctx()->deletedObjects().isEmpty());
        EXPECT_EQ(own->title(), QStringLiteral("Mine"));
    }
}

} // namespace ics_file_import_test
} // namespace km::model::test
