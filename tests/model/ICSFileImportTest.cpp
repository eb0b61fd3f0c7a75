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
namespace {

// Answers the calendar it holds (null: the user cancels) and counts how often it was shown.
class FakeCalendarChooser : public km::model::IPickCalendarForCalendarItem {
public:
    void runModal(bool showReadOnly, const Completion &completion) override
    {
        ++shown;
        offeredReadOnly = showReadOnly;
        completion(answer);
    }
    ManagedObject *answer = nullptr;
    int shown = 0;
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
        chooserCalendar = calendar();
        chooser.answer = chooserCalendar.get();
        km::model::IPickCalendarForCalendarItem::setRegistered(&chooser);
    }
    void TearDown() override
    {
        km::model::IPickCalendarForCalendarItem::setRegistered(nullptr);
        ICalImportFixture::TearDown();
    }
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("import-%1.ics").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    Outcome importFile(const QString &path)
    {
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
        if (std::string_view(c.name) == "UTF-8" || std::string_view(c.name) == "ASCII")
            EXPECT_EQ(utf8.constData(), c.bytes.constData());
    }
}

TEST_F(ICSFileImportTest, MacRomanFileImports)
{
    const Outcome out = importFile(fixture("mac-roman.ics"));
    EXPECT_TRUE(out.error.isNull());
    EXPECT_EQ(titles(out.items), QStringList{QStringLiteral("Café au lait")});
    EXPECT_EQ(out.items.first()->toOne(u"calendar"), chooserCalendar.get());
}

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

TEST_F(ICSFileImportTest, EventFromAFileTakesItsFirstVEvent)
{
    km::Error error;
    KMCalEvent *first = KMCalEvent::eventFromICSFile(
        writeFile(calendarText(event("first", "First") + event("second", "Second"))), &error);
    ASSERT_TRUE(first);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(first->title(), QStringLiteral("First"));
    EXPECT_EQ(first->calendar(), defaultCalendar);
    for (const QByteArray &bytes : {QByteArray(), QByteArray("BEGIN:VCALENDAR"), calendarText(vtodo({"UID:t"}))})
        EXPECT_EQ(KMCalEvent::eventFromICSFile(writeFile(bytes), &error), nullptr);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(KMCalEvent::eventFromICSFile(writeFile(calendarText(event("third", "Third"))), nullptr), nullptr);
}

TEST_F(ICSFileImportTest, CancellingTheChooserImportsNothing)
{
    chooser.answer = nullptr;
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
    EXPECT_EQ(chooser.shown, 1);
    ASSERT_EQ(out.items.size(), 2);
    auto *root = dynamic_cast<KMCalEvent *>(out.items[0].get());
    auto *moved = dynamic_cast<KMCalEventException *>(out.items[1].get());
    ASSERT_TRUE(root && moved);
    EXPECT_TRUE(root->hasRecurrence());
    EXPECT_EQ(moved->exceptionRoot(), root);
    save();

    // Everything known: no chooser, the stored events are updated.
    const Outcome again = importLines(series + exception);
    EXPECT_EQ(chooser.shown, 1);
    EXPECT_TRUE(again.error.isNull()) << again.error.toString().toStdString();
    EXPECT_EQ(again.items.first(), out.items.first());
}

TEST_F(ICSFileImportTest, OlderVersionsAndCancelledOccurrencesByNumberOfEvents)
{
    ASSERT_TRUE(importLines(event("v", "Five", {"SEQUENCE:5"}) +
                            vevent({"UID:w", "DTSTAMP:20260501T080000Z", "DTSTART;VALUE=DATE:20260504",
                                    "RRULE:FREQ=DAILY;COUNT=5", "SUMMARY:Daily"}))
                    .error.isNull());
    save();
    const QStringList older = event("v", "Four", {"SEQUENCE:4"});
    const QStringList cancelOne = vevent({"UID:w", "DTSTAMP:20260501T080000Z", "RECURRENCE-ID;VALUE=DATE:20260506",
                                          "DTSTART;VALUE=DATE:20260506", "SUMMARY:Daily"});

    const Outcome single = importLines(older);
    EXPECT_TRUE(single.error.is(ICSImportError::kDomain, -3));
    const Outcome skipped = importLines(older + event("x", "Other"));
    EXPECT_TRUE(skipped.error.isNull());
    EXPECT_EQ(titles(skipped.items), QStringList{QStringLiteral("Other")});

    // A CANCEL file imports none of its to-dos; its one cancelled occurrence reports 99.
    const Outcome cancelled = importLines(cancelOne + vtodo({"UID:t1", "SUMMARY:Todo"}), QStringLiteral("CANCEL"));
    EXPECT_TRUE(cancelled.error.is(ICSImportError::kDomain, 99));
    ASSERT_EQ(cancelled.items.size(), 1);
    EXPECT_TRUE(dynamic_cast<KMCalEventException *>(cancelled.items.first().get())->isDeletedException());
    EXPECT_EQ(countOf(QStringLiteral("KMCalTask")), 0);
}

TEST_F(ICSFileImportTest, ReplyFileUpdatesTheOrganizersMeeting)
{
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QStringLiteral("me@example.org"),
                                                          QStringLiteral("KMOwnerEmail"));
    ASSERT_TRUE(importLines(event("meet", "Plan", {"ORGANIZER:mailto:me@example.org",
                                                   "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:ann@example.org"}),
                            QStringLiteral("REQUEST"))
                    .error.isNull());
    save();
    const Outcome out =
        importLines(event("meet", "Plan", {"ATTENDEE;PARTSTAT=TENTATIVE:mailto:ann@example.org"}), QStringLiteral("REPLY"));
    EXPECT_TRUE(out.error.isNull()) << out.error.toString().toStdString();
    ASSERT_EQ(out.items.size(), 1);
    EXPECT_EQ(dynamic_cast<KMCalAttendee *>(out.items.first()->toMany(u"attendees").first().get())->status(), 3);
}

TEST_F(ICSFileImportTest, AFailedFileLeavesNothingForTheNextSave)
{
    const int events = countOf(QStringLiteral("KMCalEvent"));
    const int locations = countOf(QStringLiteral("KMLocation"));
    const Outcome out = importFile(fixture("second-fails.ics"));
    EXPECT_TRUE(out.error.is(ICSImportError::kDomain, ICSImportError::RuleNotSupported));
    EXPECT_EQ(out.error.userInfo().value(ICSImportError::kItemTitleKey).toString(), QStringLiteral("Bad rule"));
    EXPECT_TRUE(out.items.isEmpty());
    save();
    EXPECT_EQ(countOf(QStringLiteral("KMCalEvent")), events);
    EXPECT_EQ(countOf(QStringLiteral("KMLocation")), locations);
    EXPECT_EQ(countOf(QStringLiteral("KMCalTask")), 0);
}

TEST_F(ICSFileImportTest, ParentsBeforeAndAfterChildrenInOneFile)
{
    const Outcome out = importLines(vtodo({"UID:c1", "SUMMARY:Early", "X-KM-TASK-55-PARENT_TASK:p"}) +
                                    vtodo({"UID:p", "SUMMARY:Parent"}) +
                                    vtodo({"UID:c2", "SUMMARY:Late", "X-KM-TASK-55-PARENT_TASK:p"}));
    ASSERT_TRUE(out.error.isNull());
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
    km::ostore::Context fresh(KMCalCalendarStore::persistentStoreCoordinator());
    QStringList out;
    const auto titleOf = [](const ManagedObject *o) { return o ? o->value(u"title").toString() : QStringLiteral("-"); };
    const auto timeOf = [](const QVariant &v) { return QString::number(v.value<km::Date>().seconds(), 'f', 0); };
    const auto titlesOf = [&](const ObjectList &list) {
        QStringList t;
        for (const ObjectRef<> &o : list)
            t << titleOf(o.get());
        t.sort();
        return t.join(u',');
    };
    for (const ObjectRef<> &o : fresh.fetch(km::ostore::FetchRequest(QStringLiteral("KMCalEvent")))) {
        const ManagedObject *root = o->toOne(u"exceptionRoot");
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
    void storeOldVersion()
    {
        ASSERT_TRUE(importLines(event("stored-1", "Old title")).error.isNull());
        save();
    }
    static QStringList fileLines(const QStringList &badNew = {}, const QStringList &badToDo = {},
                                 const QStringList &badChange = {})
    {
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
        lines += vtodo({"UID:c1", "SUMMARY:Early", "X-KM-TASK-55-PARENT_TASK:p"}) +
                 vtodo({"UID:p", "SUMMARY:Parent", "X-KM-TASK-25-CONTEXT:Errands"}) + badToDo +
                 vtodo({"UID:c2", "SUMMARY:Late", "X-KM-TASK-55-PARENT_TASK:p", "X-KM-TASK-25-CONTEXT:Errands"});
        return lines;
    }
    static QStringList badRule(const char *uid, const char *kind = "VEVENT", const char *more = "SEQUENCE:0")
    {
        return component(QLatin1String(kind), {QStringLiteral("UID:") + QLatin1String(uid), "DTSTAMP:20260501T080000Z",
                                               "DTSTART:20260511T090000Z", "SUMMARY:Bad rule", QLatin1String(more),
                                               "RRULE:FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1,-1"});
    }
    void freshStore()
    {
        km::model::IPickCalendarForCalendarItem::setRegistered(nullptr);
        TearDown();
        SetUp();
    }
};

TEST_F(BatchedICSFileImportTest, BatchesStoreWhatOneSaveStores)
{
    storeOldVersion();
    const Outcome one = importLines(fileLines());
    ASSERT_TRUE(one.error.isNull()) << one.error.toString().toStdString();
    save();
    const QStringList expected = storedItems(store());
    ASSERT_TRUE(expected.contains(QStringLiteral("task Late|parent Parent|context Errands|alarms 0")));
    ASSERT_EQ(std::count_if(expected.cbegin(), expected.cend(),
                            [](const QString &line) { return line.contains(u"Notes andBEGIN:VEVENT folded"); }),
              1);

    for (const qsizetype batch : {1, 2, 3, 1000}) {
        SCOPED_TRACE(batch);
        freshStore();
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
        const Outcome whole = importFile(path);
        EXPECT_TRUE(r.error.isNull()) << r.error.toString().toStdString();
        EXPECT_EQ(r.imported, whole.items.size());
        if (c.imported >= 0) {
            EXPECT_EQ(r.imported, c.imported);
        }
    }
}

TEST_F(BatchedICSFileImportTest, AnImportThatStopsLeavesTheStoreAsItWas)
{
    const struct {
        const char *name;
        QStringList lines;
    } cases[] = {
        {"a new event after saved batches", fileLines(badRule("bad-new"))},
        {"a to-do after the events' batches", fileLines({}, badRule("bad-todo", "VTODO"))},
        {"the newer version of a stored event, in the last save", fileLines({}, {}, badRule("stored-1", "VEVENT", "SEQUENCE:3"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        storeOldVersion();
        // Something of the user's own, unsaved, stays as it was too.
        ObjectRef<KMCalTask> own = task(kNow);
        own->setTitle(QStringLiteral("Mine"));
        const qsizetype pending = ctx()->insertedObjects().size();
        const QStringList before = storedItems(store());
        const KMCalCalendarItemCommonMethods::ICSFileImportResult r =
            KMCalCalendarItemCommonMethods::importICSFileSavingInBatches(writeFile(calendarText(c.lines)), 2);
        EXPECT_TRUE(r.error.is(ICSImportError::kDomain, ICSImportError::RuleNotSupported)) << r.error.toString().toStdString();
        EXPECT_EQ(r.imported, 0);
        EXPECT_EQ(storedItems(store()), before);
        EXPECT_EQ(ctx()->insertedObjects().size(), pending);
        EXPECT_TRUE(ctx()->updatedObjects().isEmpty());
        EXPECT_TRUE(ctx()->deletedObjects().isEmpty());
        EXPECT_EQ(own->title(), QStringLiteral("Mine"));
    }
}

} // namespace
} // namespace km::model::test
