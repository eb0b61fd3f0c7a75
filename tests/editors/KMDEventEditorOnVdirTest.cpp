// The event editor over a vdir tree through the real bridge: an edited system event reaches its
// .ics file (and khal), each value alone too, also when the Today list's editors open it by its
// identifier; a system event moved to another system calendar moves its file; new events
// of the default system calendar become files; an own series moved to a system calendar becomes
// one file with its rule, and the moves from outside the editor both ways and towards a calendar
// that is gone.
#include "editors/KMDEventEditorController.h"

#include "eventkit/EventItems.h"
#include "eventkit/EventKitFixture.h"
#include "eventkit/KMCalEventEK.h"
#include "focus/IFocusItemEditors.h"
#include "focus/ItemEditorsRegistration.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"
#include "store/ServiceSlot.h"
#include "support/LoggedLines.h"
#include "support/ScriptedPrompter.h"
#include "support/TestContainer.h"
#include "support/VdirFiles.h"

#include <QDir>
#include <QFile>
#include <QTextDocumentFragment>
#include <functional>
#include <gtest/gtest.h>

namespace km::eventkit::test {
namespace {

using namespace Qt::StringLiterals;

class EventEditorOnVdirTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        EventKitFixture::SetUp();
        prompter = km::test::ScriptedPrompter::install();
        folder = makeFolder(u"work"_s, u"Work"_s);
    }
    void TearDown() override
    {
        editor.reset();
        km::test::ScriptedPrompter::uninstall();
        EventKitFixture::TearDown();
    }
    void start()
    {
        startController();
        ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    }
    QMap<QString, QString> files() const
    {
        QMap<QString, QString> texts;
        for (const QString &name : QDir(folder).entryList({u"*.ics"_s}, QDir::Files)) {
            QFile f(folder + u'/' + name);
            if (f.open(QIODevice::ReadOnly))
                texts.insert(name, QString::fromUtf8(f.readAll()));
        }
        return texts;
    }
    KMCalCalendar *workCalendar() { return mirrorFor(eventCalendarID(u"work"_s)); }
    km::ostore::ObjectRef<KMCalEvent> ownEvent(bool weekly)
    {
        km::ostore::Context *ctx = store()->managedObjectContext();
        if (!own) {
            own = ctx->insert(u"KMCalCalendar"_s);
            own->setValue(u"title", u"Home"_s);
        }
        km::ostore::ObjectRef<KMCalEvent> e = ctx->insertAs<KMCalEvent>(u"KMCalEvent"_s);
        e->setTitle(u"Standup"_s);
        e->setToOne(u"calendar", own.get());
        e->setStartDate(utc(2026, 12, 28, 9));
        e->setEndDate(utc(2026, 12, 28, 10));
        e->setToOne(u"rootItem", e.get());
        if (weekly) {
            KMDCalendarItemEditorValues values;
            values.hasRecurrence = true;
            values.recurrenceType = 1;
            values.recurrenceInterval = 1;
            values.recurrenceDaysOfTheWeek = {2};
            e->setRecurrenceRuleFixRule(values.generateRecurrenceRuleUsingStore(store()).get(), true);
        }
        EXPECT_TRUE(store()->saveChanges().isNull());
        return e;
    }
    KMCalEvent *stored(const AlmanderID &id)
    {
        return dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::fetchObjectWithID(store(), id));
    }
    KMDEventEditorController *openOn(KMCalEvent *e)
    {
        editor = std::make_unique<KMDEventEditorController>();
        editor->loadViewIfNeeded();
        editor->setupEditorWithEvent(e);
        return editor.get();
    }
    QString listed() { return QString::fromUtf8(khal({u"list"_s, u"2026-12-28"_s, u"2d"_s})); }

    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    std::unique_ptr<KMDEventEditorController> editor;
    km::ostore::ObjectRef<> own;
    QString folder;
};

TEST_F(EventEditorOnVdirTest, anEditedSystemEventReachesItsFile)
{
    writeItem(folder, u"meet"_s,
              vevent(u"meet-1"_s, {u"DTSTART:20261228T090000Z"_s, u"DTEND:20261228T100000Z"_s, u"SUMMARY:Planning"_s}));
    start();
    const QList<km::syscal::EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(events.size(), 1);
    KMCalEventEK *row = cacheRow(events.first());
    ASSERT_TRUE(row);
    KMDEventEditorController *ed = openOn(row);
    EXPECT_EQ(ed->accountType(), 1);
    ed->setItemTitle(u"Budget review"_s);
    ed->setStartDate(utc(2026, 12, 28, 13).toQDateTime());
    ed->setEndDate(utc(2026, 12, 28, 14).toQDateTime());
    EXPECT_TRUE(ed->_changesHaveBeenMade());
    EXPECT_TRUE(ed->saveEditorChanges());
    const QString text = files().value(u"meet.ics"_s);
    EXPECT_TRUE(text.contains(u"SUMMARY:Budget review"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"DTSTART:20261228T130000Z"_s)) << text.toStdString();
    EXPECT_TRUE(listed().contains(u"14:00-15:00 Budget review"_s)) << listed().toStdString();
    // python3-icalendar reads the saved file with the new summary and times.
    const QByteArray read = runPeer(QString::fromLatin1(km::test::systemPython()),
                                    {u"-c"_s,
                                     u"import sys,icalendar\n"
                                     "e=icalendar.Calendar.from_ical(open(sys.argv[1],'rb').read()).walk('VEVENT')\n"
                                     "assert len(e)==1, len(e)\n"
                                     "e=e[0]; s=e.decoded('DTSTART')\n"
                                     "end=e.decoded('DTEND') if 'DTEND' in e else s+e.decoded('DURATION')\n"
                                     "print(e['SUMMARY']); print(s.isoformat()); print(end.isoformat())\n"_s,
                                     folder + u"/meet.ics"_s});
    EXPECT_EQ(read, QByteArray("Budget review\n2026-12-28T13:00:00+00:00\n2026-12-28T14:00:00+00:00\n"));
}

TEST_F(EventEditorOnVdirTest, aCommitRefusedByARewrittenFileKeepsTheEditorWithItsValues)
{
    writeItem(folder, u"meet"_s,
              vevent(u"meet-1"_s, {u"DTSTART:20261228T090000Z"_s, u"DTEND:20261228T100000Z"_s, u"SUMMARY:Planning"_s}));
    start();
    const QList<km::syscal::EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(events.size(), 1);
    KMDEventEditorController *ed = openOn(cacheRow(events.first()));
    ed->setItemTitle(u"Mine"_s);
    // Another program rewrites the file while the editor is open.
    const QString path = folder + u"/meet.ics"_s;
    const QString theirs = QString::fromUtf8(km::test::calendarText(
        vevent(u"meet-1"_s, {u"DTSTART:20261228T090000Z"_s, u"DTEND:20261228T100000Z"_s, u"SUMMARY:Theirs"_s})));
    runPeer(u"/bin/sh"_s, {u"-c"_s, u"sleep 1; printf '%s' \"$1\" > \"$2\""_s, u"sh"_s, theirs, path});
    EXPECT_FALSE(ed->saveEditorChanges());
    EXPECT_FALSE(ed->isSaving());
    EXPECT_EQ(ed->itemTitle(), u"Mine"_s);
    EXPECT_TRUE(files().value(u"meet.ics"_s).contains(u"SUMMARY:Theirs"_s));
    // The bridge told the user; the editor asks nothing more.
    EXPECT_TRUE(prompter->questions.isEmpty());
}

TEST_F(EventEditorOnVdirTest, anOwnSeriesMovedToASystemCalendarBecomesOneFileWithItsRule)
{
    start();
    km::ostore::ObjectRef<KMCalEvent> series = ownEvent(true);
    const AlmanderID seriesID = AlmanderID::AlmanderIDFromObject(series.get());
    KMCalCalendar *work = workCalendar();
    ASSERT_TRUE(work);
    KMDEventEditorController *ed = openOn(series.get());
    ed->setItemTitle(u"Moved standup"_s);
    prompter->answer(0); // the whole series changes calendar
    ed->calendarSelectorDidSelectCalendarWithID(ed->calendarSelector(), AlmanderID::AlmanderIDFromObject(work));
    EXPECT_EQ(ed->accountType(), 1);
    EXPECT_EQ(ed->spanOfChanges(), 2);
    EXPECT_TRUE(ed->saveEditorChanges());
    EXPECT_EQ(prompter->questions.size(), 1);

    const QMap<QString, QString> texts = files();
    ASSERT_EQ(texts.size(), 1);
    const QString text = texts.first();
    EXPECT_TRUE(text.contains(u"SUMMARY:Moved standup"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"RRULE:FREQ=WEEKLY"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"DTSTART:20261228T090000Z"_s) || text.contains(u"DTSTART;TZID"_s)) << text.toStdString();
    EXPECT_FALSE(stored(seriesID));
    EXPECT_TRUE(listed().contains(u"Moved standup"_s)) << listed().toStdString();
}

TEST_F(EventEditorOnVdirTest, movesFromOutsideTheEditorBothWaysAndToAMissingCalendar)
{
    start();
    km::ostore::ObjectRef<KMCalEvent> single = ownEvent(false);
    const AlmanderID singleID = AlmanderID::AlmanderIDFromObject(single.get());
    KMCalCalendar *work = workCalendar();
    ASSERT_TRUE(work);

    EXPECT_TRUE(KMDEventEditorController::SetCalendarIDForEventID(AlmanderID::AlmanderIDFromObject(work), singleID).isNull());
    ASSERT_EQ(files().size(), 1);
    EXPECT_TRUE(files().first().contains(u"SUMMARY:Standup"_s));
    EXPECT_FALSE(stored(singleID));

    const QList<km::syscal::EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(events.size(), 1);
    KMCalEventEK *row = cacheRow(events.first());
    ASSERT_TRUE(row && store()->saveChanges().isNull());
    EXPECT_TRUE(KMDEventEditorController::SetCalendarIDForEventID(AlmanderID::AlmanderIDFromObject(own.get()),
                                                                  AlmanderID::AlmanderIDFromObject(row)).isNull());
    rescan();
    EXPECT_TRUE(files().isEmpty());
    const std::optional<km::ostore::ObjectList> back = dynamic_cast<KMCalCalendar *>(own.get())->calendarItems();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 1);

    // A calendar that is gone: logged, nothing moved.
    km::ostore::ObjectRef<KMCalEvent> other = ownEvent(false);
    km::ostore::ObjectRef<> gone = store()->managedObjectContext()->insert(u"KMCalCalendar"_s);
    ASSERT_TRUE(store()->saveChanges().isNull());
    const AlmanderID goneID = AlmanderID::AlmanderIDFromObject(gone.get());
    store()->managedObjectContext()->deleteObject(gone.get());
    ASSERT_TRUE(store()->saveChanges().isNull());
    const QStringList lines = km::test::linesLoggedBy(m_dir.path() + u"/logs"_s, u"move"_s, [&] {
        EXPECT_TRUE(KMDEventEditorController::SetCalendarIDForEventID(goneID, AlmanderID::AlmanderIDFromObject(other.get())).isNull());
    });
    EXPECT_TRUE(lines.join(u'\n').contains(u"Can't Find Calendar for CalendarID: "_s + goneID.stringValue())) << lines.join(u'\n').toStdString();
    EXPECT_EQ(other->calendar(), own.get());
}

struct VdirChangeCase {
    const char *name;
    std::function<void(KMDEventEditorController *)> change;
    // What the event's file holds after the save.
    QStringList written;
};

// Each value alone, edited in a system event, is written into its file by the save.
TEST_F(EventEditorOnVdirTest, eachValueOfASystemEventReachesItsFile)
{
    const QList<VdirChangeCase> cases = {
        // Ten minutes before the start.
        {"alarm", [](auto *ed) { ed->setAlarms({QVariantMap{{u"relativeTrigger"_s, 600.0}}}); },
         {u"BEGIN:VALARM"_s, u"TRIGGER;RELATED=START:-PT10M"_s}},
        {"location", [](auto *ed) { ed->setLocationTitle(u"Office"_s); }, {u"LOCATION:Office"_s}},
        {"notes", [](auto *ed) { ed->setNotes(QTextDocumentFragment::fromPlainText(u"Agenda"_s)); }, {u"DESCRIPTION:Agenda"_s}},
        {"URL", [](auto *ed) { ed->setURL(u"https://example.org/a"_s); }, {u"https://example.org/a"_s}},
        {"all-day",
         [](auto *ed) {
             ed->setIsAllDay(true);
             ed->setStartDate(utc(2026, 12, 28).toQDateTime());
             ed->setEndDate(utc(2026, 12, 28).toQDateTime());
         },
         {u"DTSTART;VALUE=DATE:20261228"_s}},
    };
    for (int i = 0; i < int(cases.size()); ++i)
        writeItem(folder, u"item%1"_s.arg(i),
                  vevent(u"item-%1"_s.arg(i), {u"DTSTART:20261228T090000Z"_s, u"DTEND:20261228T100000Z"_s,
                                               u"SUMMARY:Item %1"_s.arg(i)}));
    start();
    for (int i = 0; i < int(cases.size()); ++i) {
        const VdirChangeCase &c = cases[i];
        SCOPED_TRACE(c.name);
        KMCalEventEK *row = nullptr;
        for (const km::syscal::EKEventPtr &e : systemEvents(utc(2026, 12, 27), utc(2026, 12, 29)))
            if (KMCalEventEK *r = cacheRow(e); r && r->title() == u"Item %1"_s.arg(i))
                row = r;
        ASSERT_TRUE(row);
        KMDEventEditorController *ed = openOn(row);
        c.change(ed);
        EXPECT_TRUE(ed->_changesHaveBeenMade());
        EXPECT_TRUE(ed->saveEditorChanges());
        const QString text = files().value(u"item%1.ics"_s.arg(i));
        for (const QString &line : c.written)
            EXPECT_TRUE(text.contains(line)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"SUMMARY:Item %1"_s.arg(i))) << text.toStdString();
    }
    EXPECT_TRUE(prompter->questions.isEmpty());
}

// An event of the vdir folder, its editor open with the "Home" folder's calendar chosen and a new
// title typed; the other folder's path in `home`.
class EventEditorMovedOnVdirTest : public EventEditorOnVdirTest {
protected:
    void openMovedToHome()
    {
        home = makeFolder(u"home"_s, u"Home"_s);
        writeItem(folder, u"meet"_s,
                  vevent(u"meet-1"_s, {u"DTSTART:20261228T090000Z"_s, u"DTEND:20261228T100000Z"_s, u"SUMMARY:Planning"_s}));
        start();
        const QList<km::syscal::EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
        ASSERT_EQ(events.size(), 1);
        KMCalCalendar *homeCalendar = mirrorFor(eventCalendarID(u"home"_s));
        ASSERT_TRUE(homeCalendar);
        ed = openOn(cacheRow(events.first()));
        ed->calendarSelectorDidSelectCalendarWithID(ed->calendarSelector(), AlmanderID::AlmanderIDFromObject(homeCalendar));
        ed->setItemTitle(u"Planning at home"_s);
    }
    QString home;
    KMDEventEditorController *ed = nullptr;
};

// A system event moved to another system calendar leaves its folder for the other one, with the
// values edited along (the save finds the event again under the identifier the move gives it).
TEST_F(EventEditorMovedOnVdirTest, aSystemEventMovedToAnotherSystemCalendarMovesItsFile)
{
    ASSERT_NO_FATAL_FAILURE(openMovedToHome());
    EXPECT_TRUE(ed->_changesHaveBeenMade());
    EXPECT_TRUE(ed->saveEditorChanges());
    EXPECT_TRUE(files().isEmpty());
    const QStringList moved = QDir(home).entryList({u"*.ics"_s}, QDir::Files);
    ASSERT_EQ(moved.size(), 1);
    QFile f(home + u'/' + moved.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(u"SUMMARY:Planning at home"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"UID:meet-1"_s)) << text.toStdString();
    EXPECT_TRUE(prompter->questions.isEmpty());
}

// A move to a system calendar whose folder went away meanwhile fails: the editor stays open with
// its values, the bridge's notice names the calendar (the editor asks nothing more), and the
// event's file stays where it was.
TEST_F(EventEditorMovedOnVdirTest, aMoveToASystemCalendarThatCannotTakeTheEventKeepsTheEditorAndTheFile)
{
    ASSERT_NO_FATAL_FAILURE(openMovedToHome());
    ASSERT_TRUE(QDir(home).removeRecursively());
    const QStringList lines = km::test::linesLoggedBy(m_dir.path() + u"/logs"_s, u"move"_s, [&] {
        EXPECT_FALSE(ed->saveEditorChanges());
    });
    // The notice names the calendar and where the file could not go.
    const QString told = lines.filter(u"Changes to \u201CHome\u201D were not saved"_s).join(u'\n');
    EXPECT_TRUE(told.contains(u"Cannot create "_s + home + u'/')) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(ed->isSaving());
    EXPECT_EQ(ed->itemTitle(), u"Planning at home"_s);
    EXPECT_TRUE(prompter->questions.isEmpty()) << prompter->transcript().join(u'\n').toStdString();
    const QMap<QString, QString> texts = files();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.value(u"meet.ics"_s).contains(u"SUMMARY:Planning\r\n"_s)) << texts.first().toStdString();
    EXPECT_FALSE(QDir(home).exists());
}

// An event whose file the bridge will not rewrite (an hourly rule it cannot write back), moved to
// another system calendar or only retitled: the save fails before anything is written, the
// editor stays open with its values and says why, and the file is left as it was.
TEST_F(EventEditorOnVdirTest, aSystemEventTheBridgeRefusesToWriteKeepsTheEditorWithAnAlert)
{
    makeFolder(u"home"_s, u"Home"_s);
    const QString hourly = QString::fromUtf8(km::test::calendarText(vevent(
        u"ping-1"_s, {u"DTSTART:20261228T090000Z"_s, u"DTEND:20261228T091500Z"_s, u"RRULE:FREQ=HOURLY;COUNT=3"_s, u"SUMMARY:Ping"_s})));
    writeItem(folder, u"ping"_s, vevent(u"ping-1"_s, {u"DTSTART:20261228T090000Z"_s, u"DTEND:20261228T091500Z"_s,
                                                      u"RRULE:FREQ=HOURLY;COUNT=3"_s, u"SUMMARY:Ping"_s}));
    start();
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move ? "moved" : "retitled");
        prompter->questions.clear();
        const QList<km::syscal::EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
        ASSERT_FALSE(events.isEmpty());
        KMDEventEditorController *ed = openOn(cacheRow(events.first()));
        if (move)
            ed->calendarSelectorDidSelectCalendarWithID(ed->calendarSelector(),
                                                        AlmanderID::AlmanderIDFromObject(mirrorFor(eventCalendarID(u"home"_s))));
        ed->setItemTitle(u"Pong"_s);
        prompter->answer(0); // the alert's OK
        EXPECT_FALSE(ed->saveEditorChanges());
        EXPECT_FALSE(ed->isSaving());
        EXPECT_EQ(ed->itemTitle(), u"Pong"_s);
        ASSERT_EQ(prompter->questions.size(), 1) << prompter->transcript().join(u'\n').toStdString();
        EXPECT_EQ(prompter->questions.last().message, u"The event could not be saved."_s) << prompter->transcript().join(u'\n').toStdString();
        EXPECT_TRUE(prompter->questions.last().informativeText.contains(u"cannot write back"_s))
            << prompter->questions.last().informativeText.toStdString();
        EXPECT_EQ(files().value(u"ping.ics"_s), hourly);
    }
}

// The Today list's editors take a system event by its identifier (it is read from its calendar,
// not the database): the editor opens on it and its save reaches the file.
TEST_F(EventEditorOnVdirTest, theTodayListsEditorsOpenOnASystemEventAndSaveItsFile)
{
    writeItem(folder, u"meet"_s,
              vevent(u"meet-1"_s, {u"DTSTART:20261228T090000Z"_s, u"DTEND:20261228T100000Z"_s, u"SUMMARY:Planning"_s}));
    start();
    const QList<km::syscal::EKEventPtr> events = systemEvents(utc(2026, 12, 27), utc(2026, 12, 29));
    ASSERT_EQ(events.size(), 1);
    KMCalEventEK *row = cacheRow(events.first());
    ASSERT_TRUE(row);
    const AlmanderID id = AlmanderID::AlmanderIDFromObject(row);
    ASSERT_TRUE(id.isIDForEKObject());
    ItemEditorsRegistration::registerServices();
    std::unique_ptr<IItemEditor> opened = km::store::ServiceSlot<IFocusItemEditors>::registered()->editorForItem(id);
    ItemEditorsRegistration::unregisterServices();
    ASSERT_TRUE(opened);
    auto *ed = dynamic_cast<KMDEventEditorController *>(opened->view());
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->itemTitle(), u"Planning"_s);
    ed->setItemTitle(u"Planning, moved"_s);
    EXPECT_TRUE(opened->saveEditorChanges());
    EXPECT_TRUE(files().value(u"meet.ics"_s).contains(u"SUMMARY:Planning\\, moved"_s)) << files().value(u"meet.ics"_s).toStdString();
    EXPECT_TRUE(listed().contains(u"10:00-11:00 Planning, moved"_s)) << listed().toStdString();
}

// New events of a system calendar that is the default: the editor's (as "New Event" opens it) and
// quick entry's (an event of the default calendar saved in the default store) each become a file
// khal lists, and no row is left under the mirror without its file.
TEST_F(EventEditorOnVdirTest, newEventsOfTheDefaultSystemCalendarBecomeFiles)
{
    start();
    KMCalCalendar *work = workCalendar();
    ASSERT_TRUE(work);
    KMCalCalendarStoreDefaultCalendars::setDefaultEventCalendar(store(), work);
    struct Case {
        const char *how;
        QString title;
        int hour; // UTC, 28 December
        std::function<bool(const QString &, km::Date)> make;
    };
    const std::vector<Case> cases{
        {"editor", u"Dentist"_s, 14,
         [this](const QString &title, km::Date at) {
             editor = std::make_unique<KMDEventEditorController>();
             editor->loadViewIfNeeded();
             editor->setupEditorWithNewEventWithReferenceTimeUseExactTime(at, true);
             EXPECT_EQ(editor->accountType(), 1);
             editor->setItemTitle(title);
             return editor->saveEditorChanges();
         }},
        {"quick entry", u"Lunch with Ana"_s, 11,
         [this](const QString &title, km::Date at) {
             KMCalEvent *event = KMCalEvent::eventWithDefaultsUsingCalendar(nullptr, at.seconds(), true, store());
             if (!event)
                 return false;
             event->setTitle(title);
             return store()->saveChanges().isNull();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        const int before = int(files().size());
        ASSERT_TRUE(c.make(c.title, utc(2026, 12, 28, c.hour)));
        const QMap<QString, QString> texts = files();
        ASSERT_EQ(texts.size(), before + 1);
        const auto made = std::find_if(texts.begin(), texts.end(),
                                       [&](const QString &t) { return t.contains(u"SUMMARY:"_s + c.title); });
        ASSERT_NE(made, texts.end());
        const QString hours = QStringLiteral("%1:00-%2:00 ").arg(c.hour + 1, 2, 10, QLatin1Char('0')).arg(c.hour + 2, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(listed().contains(hours + c.title)) << listed().toStdString();
    }
    KMFetchRequest request(u"KMCalEventEK"_s);
    for (const auto &row : store()->objectsForFetchRequest(request))
        EXPECT_FALSE(row->value(u"externalIdentifier").toString().isEmpty()) << row->value(u"title").toString().toStdString();
}

} // namespace
} // namespace km::eventkit::test
