// ICS files imported into the default store: decoding, the calendar chooser, series before their
// exceptions, the per-entry error rules, replies and cancellations, and a failed file discarded.
#include "ICalImportFixture.h"

#include "model/ICSFileText.h"
#include "model/ICSImportError.h"
#include "model/IPickCalendarForCalendarItem.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "model/KMCalEventException.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QFile>
#include <QTemporaryDir>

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

// Series whose rules the model cannot hold come in as their first occurrence; overrides of later
// occurrences are left out, one of the first occurrence applies; one read issue names every such
// event and its rule, and the rest of the file imports.
TEST_F(ICSFileImportTest, SeriesWithRulesTheModelCannotHoldImportAsSingleEvents)
{
    const auto override = [](const QString &uid, const QString &occurrence, const QString &start, const QString &title) {
        return vevent({"UID:" + uid, "DTSTAMP:20260501T080000Z", "RECURRENCE-ID:" + occurrence, "DTSTART:" + start,
                       "SUMMARY:" + title});
    };
    const Outcome out = importLines(
        event("weekdays", "Weekdays", {"RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"}) +
        override("weekdays", "20260512T090000Z", "20260512T110000Z", "Later moved") +
        event("friday13", "Friday 13", {"RRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13"}) +
        override("friday13", "20260510T090000Z", "20260510T100000Z", "First moved") + event("plain", "Plain") +
        vtodo({"UID:t", "SUMMARY:Todo"}));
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
    EXPECT_EQ(weekdays->startDate()->seconds(), wall(QStringLiteral("UTC"), 2026, 5, 10, 9));
    const auto *friday = dynamic_cast<KMCalEvent *>(out.items[1].get());
    ASSERT_TRUE(friday);
    EXPECT_FALSE(friday->hasRecurrence());
    EXPECT_EQ(friday->startDate()->seconds(), wall(QStringLiteral("UTC"), 2026, 5, 10, 10));
    EXPECT_EQ(countOf(QStringLiteral("KMCalEventException")), 0);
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

} // namespace
} // namespace km::model::test
