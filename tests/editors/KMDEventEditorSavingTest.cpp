// The event editor's save on own calendars: each compared value alone counts as a change and is
// written back, values that are written but never counted, the span question of a series with
// its cancel path, the attendee question and meeting mail, new events, re-entry, monitoring
// stopped by closing, and templates merged into the values (each field taken and saved).
#include "EventEditorFixture.h"

#include "editors/EventEditorMeetings.h"
#include "editors/KMDCalSpanRequest.h"
#include "model/KMTag.h"
#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QMenu>
#include <QTextDocumentFragment>
#include <functional>

namespace km::editors::test {
namespace kmd_event_editor_saving_test {

// The title is copied during the callback, so a test can still compare it after the event has been
// changed again or released.
struct DidUpdate {
    QString title;
    bool changesOccurrences = false;
    std::optional<KMDEditorError> error;
};

// One instance serves a whole test, so its lists keep growing across editors and loop rounds.
// Tests therefore look at the last entry or clear a list before counting.
class RecordingDelegate : public KMDEditorDelegate {
public:
    void cancelEditor(KMDCalendarItemEditorController *) override { ++closed; }
    void showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(const QString &, QWidget *,
                                                                                          const QRect &, int, km::Date,
                                                                                          bool) override
    {
    }
    void calendarItemEditorWillUpdateEvent(KMDCalendarItemEditorController *editor, KMCalEvent *event) override
    {
        // A null event is recorded as an empty title, so the list still holds one entry per call.
        will << (event ? event->title() : QString());
        // This tries a second save while the first is still running. The flag is not reset here,
        // so a nested save that got as far as this callback would start yet another one; the
        // editor has to refuse it earlier.
        if (reenter)
            nestedSave = editor->saveEditorChanges();
    }
    void calendarItemEditorDidUpdateToEventChangesOccurencesError(KMDCalendarItemEditorController *, KMCalEvent *event,
                                                                 bool changesOccurrences,
                                                                 const std::optional<KMDEditorError> &error) override
    {
        // This also runs for a cancelled save, which shows up as an entry carrying an error. The
        // length of the list counts finished attempts, not successes.
        did << DidUpdate{event ? event->title() : QString(), changesOccurrences, error};
    }
    int closed = 0;
    QStringList will;
    QList<DidUpdate> did;
    bool reenter = false;
    std::optional<bool> nestedSave;
};

// Stands in for the meetings service, so that the question gets a preset answer and outgoing mail
// is only noted down. With canSend left at false, adding attendees on an own calendar raises no
// question, which the tests without meeting mail rely on.
class RecordingMeetings : public IEventEditorMeetings {
public:
    bool canSendMeetingRequest() override { return canSend; }
    int askIfAttendeesShouldBeNotified(int changeType) override
    {
        asked << changeType;
        return answer;
    }
    // The ID is kept as a string next to the mail type, so a test can check which event the mail
    // was about.
    void sendMeetingRequestForType(const AlmanderID &event, int type) override { sent << qMakePair(event.stringValue(), type); }
    bool canSend = false;
    int answer = kSend;
    QList<int> asked;
    QList<QPair<QString, int>> sent;
};

class EventSavingTest : public EventEditorTest {
protected:
    void SetUp() override
    {
        EventEditorTest::SetUp();
        // What gets registered is the address of a member of this fixture, so the registration
        // must not outlive the test object.
        IEventEditorMeetings::setRegistered(&meetings);
    }
    void TearDown() override
    {
        // Unregistered before the base class tears down, while the member still exists. Otherwise
        // the next test would start with a pointer to a destroyed object.
        IEventEditorMeetings::setRegistered(nullptr);
        EventEditorTest::TearDown();
    }
    KMDEventEditorController *openOn(KMCalEvent *e)
    {
        KMDEventEditorController *ed = open();
        // The delegate is attached before the event is loaded, so no callback from the editor can
        // be missed.
        ed->setDelegate(&delegate);
        ed->setupEditorWithEvent(e);
        return ed;
    }
    // The stored row as another reader sees it.
    KMCalEvent *reread(const KMCalEvent *e)
    {
        // The lookup goes by ID instead of reusing the caller's pointer. The result is null when
        // nothing is found or the object is of another class, and most callers dereference it
        // directly, so they must pass an event that is stored.
        return dynamic_cast<KMCalEvent *>(
            KMCalCalendarStoreLookups::fetchObjectWithID(store(), AlmanderID::AlmanderIDFromObject(e)));
    }
    // Turns a span into the index of its button, which is what the prompter takes as an answer.
    // The value -1 stands for Cancel, which comes after the spans: with two spans offered, at 0
    // and 1, Cancel is 2. A span that is not offered yields -1 from indexOf.
    qint64 spanButton(const KMDCalSpanRequest::SpanSet &offer, qint64 span)
    {
        KMDCalSpanRequest request;
        request.setSpanOptions(offer);
        const QList<qint64> spans = request.buttonSpans();
        return span == -1 ? spans.size() : spans.indexOf(span);
    }
public:
    using EventEditorTest::york;
    RecordingDelegate delegate;
    RecordingMeetings meetings;
};

QDateTime at(double seconds) { return km::Date(seconds).toQDateTime(); }

struct ChangeCase {
    const char *name;
    // The fixture is passed in because the calendar row needs york. That member is made public in
    // EventSavingTest, since a derived test class may not reach a protected member through a
    // pointer to its base.
    std::function<void(KMDEventEditorController *, EventSavingTest *)> change;
};

TEST_F(EventSavingTest, eachValueAloneIsAChangeAndIsWrittenBack)
{
    const QList<ChangeCase> cases = {
        {"title", [](auto *ed, auto *) { ed->setItemTitle(u"Retro"_s); }},
        {"icon", [](auto *ed, auto *) { ed->setIcon(u"🎉"_s); }},
        {"colour", [](auto *ed, auto *) { ed->setItemColor(QColor(200, 10, 10)); }},
        {"all-day", [](auto *ed, auto *) { ed->setIsAllDay(true); }},
        {"start", [](auto *ed, auto *) { ed->setStartDate(at(kStart + 1800)); }},
        {"end", [](auto *ed, auto *) { ed->setEndDate(at(kStart + 7200)); }},
        {"busy", [](auto *ed, auto *) { ed->setBusyStatus(2); }},
        {"sensitivity", [](auto *ed, auto *) { ed->setSensitivity(1); }},
        {"notes", [](auto *ed, auto *) { ed->setNotes(QTextDocumentFragment::fromPlainText(u"Agenda"_s)); }},
        {"URL", [](auto *ed, auto *) { ed->setURL(u"https://example.org/a"_s); }},
        {"tags", [](auto *ed, auto *) { ed->setTags({QVariantMap{{u"title"_s, u"Work"_s}}}); }},
        {"alarms", [](auto *ed, auto *) { ed->setAlarms({QVariantMap{{u"relativeTrigger"_s, -600.0}}}); }},
        {"location", [](auto *ed, auto *) { ed->setLocationTitle(u"Office"_s); }},
        {"attendees",
         [](auto *ed, auto *) { ed->setAttendees({QVariantMap{{u"name"_s, u"Ann"_s}, {u"email"_s, u"ann@example.org"_s}}}); }},
        {"recurrence",
         [](auto *ed, auto *) {
             // Switching recurrence on and choosing its type go together as one change. The event
             // was single when opened, so saving it as a series does not raise the span question.
             ed->setHasRecurrence(true);
             ed->setRecurrenceType(0);
         }},
        {"calendar", [](auto *ed, auto *t) { ed->setCalendarID(AlmanderID::AlmanderIDFromObject(t->york.get())); }},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new event and a new editor for each row keep the changes apart; with a shared event, a
        // later row could pass because of an earlier change.
        ObjectRef<KMCalEvent> e = event(home.get());
        KMDEventEditorController *ed = openOn(e.get());
        // Loading an event must not count as a change by itself, or the check after the change
        // would prove nothing.
        EXPECT_FALSE(ed->_changesHaveBeenMade());
        c.change(ed, this);
        EXPECT_TRUE(ed->_changesHaveBeenMade());
        EXPECT_TRUE(ed->saveEditorChanges());
        // A clean context shows that the editor saved the store itself and did not merely set
        // values on the event.
        EXPECT_FALSE(ctx()->hasChanges());
        // What was written compares equal to the values that wrote it; typed new tags and
        // attendees are stored objects only after the save, so they are counted instead.
        const QString name = QString::fromLatin1(c.name);
        if (name == u"tags"_s)
            EXPECT_EQ(reread(e.get())->tags().size(), 1);
        else if (name == u"attendees"_s)
            EXPECT_EQ(reread(e.get())->toMany(u"attendees").size(), 1);
        else
            EXPECT_FALSE(ed->_editorValuesAreDifferentThanEvent(reread(e.get())));
        // The delegate's list is not cleared between rows, so the entry of this row is the last
        // one. The assertion guards last(), which must not be called on an empty list.
        ASSERT_FALSE(delegate.did.isEmpty());
        EXPECT_FALSE(delegate.did.last().error.has_value());
    }
    EXPECT_TRUE(prompter->questions.isEmpty());
}

// Zones are copied to the event on save but are not part of the comparison that decides whether
// anything changed. The save still reports success, and the new zone stays in the context as a
// pending change.
TEST_F(EventSavingTest, zonesAloneAreWrittenButNotCountedNorSaved)
{
    ObjectRef<KMCalEvent> e = event(home.get());
    KMDEventEditorController *ed = openOn(e.get());
    ed->setStartDateTimeZone(u"America/New_York"_s);
    ed->setEndDateTimeZone(u"America/New_York"_s);
    EXPECT_FALSE(ed->_changesHaveBeenMade());
    EXPECT_TRUE(ed->saveEditorChanges());
    // Read from the live object, not through reread(), because the value has been set but the
    // store has not been saved.
    EXPECT_EQ(e->value(u"startDateTimeZone").value<km::TimeZone>().name(), u"America/New_York"_s);
    // Nothing counted: the editor did not save the store.
    EXPECT_TRUE(ctx()->hasChanges());
    ASSERT_EQ(delegate.did.size(), 1);
    EXPECT_FALSE(delegate.did.first().error.has_value());
    EXPECT_FALSE(delegate.did.first().changesOccurrences);
    EXPECT_TRUE(prompter->questions.isEmpty());
}

// An empty title is accepted as input and replaced during the save, so the stored row ends up with
// the default title and not an empty one.
TEST_F(EventSavingTest, anEmptiedTitleIsSavedAsTheDefaultTitle)
{
    ObjectRef<KMCalEvent> e = event(home.get());
    KMDEventEditorController *ed = openOn(e.get());
    ed->setItemTitle(QString());
    EXPECT_TRUE(ed->saveEditorChanges());
    EXPECT_EQ(reread(e.get())->title(), KMCalEvent::DefaultTitle());
}

TEST_F(EventSavingTest, aSeriesAsksTheSpanAndCancelKeepsTheValuesAndTheStore)
{
    ObjectRef<KMCalEvent> e = event(home.get(), true);
    KMDEventEditorController *ed = openOn(e.get());
    ed->setItemTitle(u"Planning"_s);
    const auto root = KMDCalSpanRequest::SpanOptionsForRootKMEvents();
    // The answer is set up before the save because the question is asked inside
    // saveEditorChanges(), which returns only after it has been answered.
    prompter->answer(int(spanButton(root, -1)));
    EXPECT_FALSE(ed->saveEditorChanges());
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions.first().buttons.size(), 3); // this event, all events, Cancel
    // The saving state has to be cleared on the cancel path too. If it stayed set, the second
    // attempt further down would be refused as a save within a save.
    EXPECT_FALSE(ed->isSaving());
    EXPECT_EQ(ed->itemTitle(), u"Planning"_s);
    // The typed title stays in the editor while the stored row keeps its old one, so the user can
    // go on editing after Cancel.
    EXPECT_EQ(reread(e.get())->title(), u"Standup"_s);
    EXPECT_FALSE(ctx()->hasChanges());
    // A cancelled save still reaches the delegate, exactly once, and is told apart from a success
    // by its error.
    ASSERT_EQ(delegate.did.size(), 1);
    ASSERT_TRUE(delegate.did.first().error.has_value());
    EXPECT_EQ(delegate.did.first().error->domain, u"KMDCalendarItemEditorDomain"_s);
    EXPECT_EQ(delegate.did.first().error->code, -1);
    EXPECT_EQ(delegate.did.first().error->userInfo, (QVariantMap{{u"Save Cancelled"_s, u"Save Cancelled"_s}}));

    // Asked again; all occurrences.
    prompter->answer(int(spanButton(root, 2)));
    EXPECT_TRUE(ed->saveEditorChanges());
    // The count goes from 1 to 2 because the cancelled answer is not remembered; the span is asked
    // again on the next attempt.
    EXPECT_EQ(prompter->questions.size(), 2);
    EXPECT_EQ(reread(e.get())->title(), u"Planning"_s);
    EXPECT_TRUE(delegate.did.last().changesOccurrences);
    EXPECT_FALSE(delegate.did.last().error.has_value());
}

TEST_F(EventSavingTest, anUnchangedSeriesAsksNothingAndASaveRunningAnswersNo)
{
    ObjectRef<KMCalEvent> e = event(home.get(), true);
    KMDEventEditorController *ed = openOn(e.get());
    EXPECT_TRUE(ed->saveEditorChanges());
    EXPECT_TRUE(prompter->questions.isEmpty());
    // A completed save ends the monitoring even when nothing was changed.
    EXPECT_FALSE(ed->kvoMonitoringEnabled());
    // A completed save answers its hosts' second ask without writing.
    EXPECT_TRUE(ed->saveEditorChanges());
    EXPECT_EQ(delegate.did.size(), 1);

    ObjectRef<KMCalEvent> single = event(home.get());
    KMDEventEditorController *again = openOn(single.get());
    again->setItemTitle(u"Review"_s);
    // From here the delegate saves again from inside its will-update callback. The outer save must
    // succeed and store the title, while the inner one returns false.
    delegate.reenter = true;
    EXPECT_TRUE(again->saveEditorChanges());
    ASSERT_TRUE(delegate.nestedSave.has_value());
    EXPECT_FALSE(*delegate.nestedSave);
    EXPECT_EQ(reread(single.get())->title(), u"Review"_s);
}

TEST_F(EventSavingTest, closingUnsavedStopsTheMonitoring)
{
    ObjectRef<KMCalEvent> e = event(home.get(), true);
    KMDEventEditorController *ed = openOn(e.get());
    ASSERT_TRUE(ed->kvoMonitoringEnabled());
    // Nothing was edited, so the editor closes without a question. The call to discardChanges()
    // afterwards must not ask the delegate to close a second time, which is why closed is 1 at the
    // end.
    ed->handleCancelMenuItem();
    EXPECT_FALSE(ed->kvoMonitoringEnabled());
    EXPECT_TRUE(ed->discardChanges());
    EXPECT_EQ(delegate.closed, 1);
}

TEST_F(EventSavingTest, newEventsReportWhetherTheyRepeat)
{
    // A new event gets no calendar from the caller here, so the default one is set and saved
    // before the editor opens.
    KMCalCalendarStoreDefaultCalendars::setDefaultEventCalendar(store(), home.get());
    ASSERT_TRUE(store()->saveChanges().isNull());
    for (const bool repeats : {false, true}) {
        SCOPED_TRACE(repeats);
        delegate.did.clear();
        KMDEventEditorController *ed = open();
        ed->setDelegate(&delegate);
        ed->setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date(kStart), true);
        // The values a new event starts with, including its calendar and times, do not count as
        // changes until something is typed.
        EXPECT_FALSE(ed->_changesHaveBeenMade());
        ed->setItemTitle(repeats ? u"Weekly"_s : u"Once"_s);
        if (repeats) {
            ed->setHasRecurrence(true);
            ed->setRecurrenceType(1);
        }
        EXPECT_TRUE(ed->_changesHaveBeenMade());
        EXPECT_TRUE(ed->saveEditorChanges());
        ASSERT_EQ(delegate.did.size(), 1);
        EXPECT_EQ(delegate.did.first().title, ed->itemTitle());
        // For a new event the flag simply says whether it repeats: false for "Once", true for
        // "Weekly". No span question is involved.
        EXPECT_EQ(delegate.did.first().changesOccurrences, repeats);
    }
    // Unlike did, this list is not cleared in the loop, so it holds the titles of both rounds in
    // order.
    EXPECT_EQ(delegate.will, (QStringList{u"Once"_s, u"Weekly"_s}));
}

struct AttendeeCase {
    const char *name;
    bool google;
    bool canSend;
    int answer;
    bool isNew;
    bool asked;
    int sentType; // -1: nothing mailed
    bool saved;
    // Empty means the flag is not checked. When set, it is the value expected on the stored event
    // after the save.
    std::optional<bool> googleFlag;
};

// On an own calendar the question depends on canSend, and the answer decides whether mail goes
// out. On the Google calendar it is asked even with canSend false, nothing is mailed, and the
// answer is stored in the event's notification flag.
TEST_F(EventSavingTest, theAttendeeQuestionAndTheMeetingMail)
{
    ObjectRef<> google = calendar("Google");
    ObjectRef<> account = ctx()->insert(u"KMSyncAccountGoogleCalendar"_s);
    ASSERT_TRUE(account);
    google->setToMany(u"syncAccounts", {account});
    ASSERT_TRUE(store()->saveChanges().isNull());
    const QList<AttendeeCase> cases = {
        {"own, no sender", false, false, IEventEditorMeetings::kSend, false, false, -1, true, std::nullopt},
        {"own, send", false, true, IEventEditorMeetings::kSend, false, true, IEventEditorMeetings::kUpdate, true, std::nullopt},
        {"own new, send", false, true, IEventEditorMeetings::kSend, true, true, IEventEditorMeetings::kInvitation, true, std::nullopt},
        {"own, don't send", false, true, IEventEditorMeetings::kDontSend, false, true, -1, true, std::nullopt},
        {"own, cancel", false, true, IEventEditorMeetings::kCancel, false, true, -1, false, std::nullopt},
        {"google, send", true, false, IEventEditorMeetings::kSend, false, true, -1, true, true},
        {"google, don't send", true, false, IEventEditorMeetings::kDontSend, false, true, -1, true, false},
    };
    for (const AttendeeCase &c : cases) {
        SCOPED_TRACE(c.name);
        meetings.asked.clear();
        meetings.sent.clear();
        meetings.canSend = c.canSend;
        meetings.answer = c.answer;
        ManagedObject *cal = c.google ? google.get() : home.get();
        KMDEventEditorController *ed = nullptr;
        // Stays empty for a new event, which has no ID before it is saved. The comparison of
        // mailed IDs is skipped in that case.
        QString id;
        if (c.isNew) {
            KMCalCalendarStoreDefaultCalendars::setDefaultEventCalendar(store(), cal);
            ed = open();
            ed->setDelegate(&delegate);
            ed->setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date(kStart), true);
        } else {
            ObjectRef<KMCalEvent> e = event(cal);
            if (c.google) // the service tells the attendees: start from the other answer
                e->setShouldSendEventNotifications(!*c.googleFlag);
            ASSERT_TRUE(store()->saveChanges().isNull());
            // The reference to the event ends with this block, so its ID is kept as text and the
            // row is fetched again later for the flag check.
            id = AlmanderID::AlmanderIDFromObject(e.get()).stringValue();
            ed = openOn(e.get());
        }
        ed->setItemTitle(u"Sync"_s);
        ed->setAttendees({QVariantMap{{u"name"_s, u"Ann"_s}, {u"email"_s, u"ann@example.org"_s}}});
        EXPECT_EQ(ed->saveEditorChanges(), c.saved);
        EXPECT_EQ(meetings.asked.size(), c.asked ? 1 : 0);
        if (c.sentType == -1) {
            EXPECT_TRUE(meetings.sent.isEmpty());
        } else {
            ASSERT_EQ(meetings.sent.size(), 1);
            EXPECT_EQ(meetings.sent.first().second, c.sentType);
            if (!c.isNew) {
                EXPECT_EQ(meetings.sent.first().first, id);
            }
        }
        // The rows that set a flag all use an existing event, so the ID is filled in here.
        if (c.googleFlag) {
            auto *stored = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::fetchObjectWithID(store(), AlmanderID::AlmanderIDFromString(id)));
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->shouldSendEventNotifications(), *c.googleFlag);
        }
        // Answering Cancel to the attendee question must leave the context without pending
        // changes, as the span question does.
        if (!c.saved) {
            EXPECT_FALSE(ctx()->hasChanges());
        }
    }
}

// ---- templates ----

class EventTemplateTest : public EventSavingTest {
protected:
    KMTemplate *templ(const QString &name, const TemplateProperties &p)
    {
        auto *t = dynamic_cast<KMTemplate *>(ctx()->insert(u"KMTemplate"_s).get());
        t->setTitle(name);
        t->setType(TemplateType::event);
        t->setTriggerProperties(p);
        // Saved at once, so that a later hasChanges() check sees what the editor did and not the
        // template itself.
        EXPECT_TRUE(store()->saveChanges().isNull());
        return t;
    }
};

TEST_F(EventTemplateTest, theTitleMerge)
{
    struct Row {
        QString current, expected;
    };
    TemplateProperties p;
    // The title to insert, "Lunch", differs from the template's own name, "Midday", because the
    // merge looks at both.
    p.title = u"Lunch"_s;
    KMTemplate *t = templ(u"Midday"_s, p);
    // The template title is appended after a space, unless the current title is blank, already
    // equals it, or is the template's own name once trimmed. So "Team" becomes "Team Lunch", while
    // " Midday " is replaced by "Lunch".
    const QList<Row> rows = {
        {u"Team"_s, u"Team Lunch"_s}, {u"  \n "_s, u"Lunch"_s}, {u"Lunch"_s, u"Lunch"_s}, {u" Midday "_s, u"Lunch"_s}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.current.toStdString());
        KMDEventEditorController *ed = openOn(event(home.get()).get());
        ed->setItemTitle(row.current);
        ed->applyTemplate(t);
        EXPECT_EQ(ed->itemTitle(), row.expected);
    }
}

TEST_F(EventTemplateTest, allDayAndStartTimeTemplates)
{
    TemplateProperties allDay;
    allDay.allDay = true;
    allDay.duration = 1;
    TemplateProperties morning;
    // The optional must be given a value before its fields are set through the arrow, since
    // dereferencing an empty one is undefined.
    morning.startTime = km::DateComponents{};
    morning.startTime->hour = 9;
    morning.startTime->minute = 15;
    morning.duration = 1800;
    KMTemplate *day = templ(u"Day"_s, allDay);
    KMTemplate *nine = templ(u"Nine"_s, morning);

    KMDEventEditorController *ed = openOn(event(home.get()).get()); // 08:13:20 in Paris
    ed->applyTemplate(day);
    EXPECT_TRUE(ed->isAllDay());
    // The all-day template moves the start back to midnight of the same day in the Paris zone,
    // from 08:13:20 to 00:00.
    EXPECT_EQ(ed->startDate().toTimeZone(QTimeZone("Europe/Paris")).time(), QTime(0, 0));
    EXPECT_EQ(ed->startDate().toTimeZone(QTimeZone("Europe/Paris")).date(), at(kStart).toTimeZone(QTimeZone("Europe/Paris")).date());

    // Applied to the same editor on purpose: a template with a start time has to undo the all-day
    // state left by the previous one. The date stays, the start becomes 09:15, and the duration of
    // 1800 seconds puts the end at 09:45.
    ed->applyTemplate(nine);
    EXPECT_FALSE(ed->isAllDay());
    const QDateTime start = ed->startDate().toTimeZone(QTimeZone("Europe/Paris"));
    EXPECT_EQ(start.time(), QTime(9, 15, 0));
    EXPECT_EQ(start.date(), at(kStart).toTimeZone(QTimeZone("Europe/Paris")).date());
    EXPECT_EQ(ed->startDate().secsTo(ed->endDate()), 1800);
}

TEST_F(EventTemplateTest, tagsAreAddedOnceAndAMissingOneIsMadeOnlyBySaving)
{
    KMTag *work = KMTag::tagNamed(u"Work"_s, true, store());
    ASSERT_TRUE(work && store()->saveChanges().isNull());
    TemplateProperties p;
    // The lower-case "work" has to find the stored tag "Work", while "Offsite" has no stored tag
    // yet.
    p.tags = QStringList{u"work"_s, u"Offsite"_s};
    KMTemplate *t = templ(u"Tagged"_s, p);
    const auto tagCount = [this] { return store()->objectsForFetchRequest(km::ostore::FetchRequest(u"KMTag"_s)).size(); };
    const qsizetype before = tagCount();

    KMDEventEditorController *ed = openOn(event(home.get()).get());
    ed->applyTemplate(t);
    // Applying the template twice must still give two tags, not four, which covers both the stored
    // tag and the one that exists just as a title.
    ed->applyTemplate(t);
    ASSERT_EQ(ed->tags().size(), 2);
    // A tag found in the store is carried with its ID. A missing one is carried by title alone,
    // and that is how the save can tell that it has to be created.
    EXPECT_EQ(ed->tags().first().toMap().value(u"almanderID"_s).toString(), AlmanderID::AlmanderIDFromObject(work).stringValue());
    EXPECT_EQ(ed->tags().last().toMap(), (QVariantMap{{u"title"_s, u"Offsite"_s}}));
    prompter->answer(0); // discard
    ed->handleCancelMenuItem();
    // Discarding leaves the number of tag rows as it was, so applying the template did not insert
    // "Offsite" early.
    EXPECT_EQ(tagCount(), before);
    EXPECT_FALSE(ctx()->hasChanges());

    ObjectRef<KMCalEvent> e = event(home.get());
    KMDEventEditorController *saving = openOn(e.get());
    saving->applyTemplate(t);
    EXPECT_TRUE(saving->saveEditorChanges());
    // One more row, not two: "Offsite" is created and the existing "Work" is reused.
    EXPECT_EQ(tagCount(), before + 1);
    EXPECT_EQ(reread(e.get())->tags().size(), 2);
}

struct EventTemplateCase {
    const char *name;
    std::function<void(TemplateProperties &, EventSavingTest *)> fill;
    // Checks the editor's values before the save, so a failure shows whether the field was lost in
    // the merge or in the writing.
    std::function<bool(const KMDEventEditorController *, EventSavingTest *)> taken;
};

// Each template field alone reaches the editor's values and, saved, the stored event.
TEST_F(EventTemplateTest, eachFieldIsTakenAndSaved)
{
    const QList<EventTemplateCase> cases = {
        {"location",
         [](TemplateProperties &p, auto *) { p.location = TemplateProperties::Location{u"Office"_s, u"2 Quay St"_s, {}}; },
         [](auto *ed, auto *) { return ed->locationTitle() == u"Office"_s && ed->locationDescription() == u"2 Quay St"_s; }},
        {"notes", [](TemplateProperties &p, auto *) { p.notes = u"Agenda first"_s; },
         [](auto *ed, auto *) { return ed->notes().toPlainText() == u"Agenda first"_s && !ed->notesAreRichText(); }},
        {"icon", [](TemplateProperties &p, auto *) { p.icon = u"☕"_s; }, [](auto *ed, auto *) { return ed->icon() == u"☕"_s; }},
        {"colour", [](TemplateProperties &p, auto *) { p.color = km::Color::deviceRGB(1, 0.5, 0); },
         [](auto *ed, auto *) { return ed->itemColor() == km::Color::deviceRGB(1, 0.5, 0).toQColor(); }},
        {"sensitivity", [](TemplateProperties &p, auto *) { p.sensitivity = 2; },
         [](auto *ed, auto *) { return ed->sensitivity() == 2; }},
        {"busy status", [](TemplateProperties &p, auto *) { p.busyStatus = 2; },
         [](auto *ed, auto *) { return ed->busyStatus() == 2; }},
        {"calendar", [](TemplateProperties &p, auto *t) { p.calendar = AlmanderID::AlmanderIDFromObject(t->york.get()); },
         [](auto *ed, auto *t) { return ed->calendarID() == AlmanderID::AlmanderIDFromObject(t->york.get()); }},
    };
    for (const EventTemplateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty in each round, so the field set by the row is the one thing that can make
        // the editor report a change.
        TemplateProperties p;
        c.fill(p, this);
        KMTemplate *t = templ(u"Meeting"_s, p);
        ObjectRef<KMCalEvent> e = event(home.get());
        KMDEventEditorController *ed = openOn(e.get());
        ed->applyTemplate(t);
        EXPECT_TRUE(c.taken(ed, this));
        EXPECT_TRUE(ed->_changesHaveBeenMade());
        EXPECT_TRUE(ed->saveEditorChanges());
        EXPECT_FALSE(ctx()->hasChanges());
        EXPECT_FALSE(ed->_editorValuesAreDifferentThanEvent(reread(e.get())));
    }
    EXPECT_TRUE(prompter->questions.isEmpty());
}

TEST_F(EventTemplateTest, theMenuListsEventTemplatesByTitleOrSaysThereAreNone)
{
    KMDEventEditorController *ed = openOn(event(home.get()).get());
    // This has to run before any event template is stored, since it checks the single disabled
    // entry shown for an empty list.
    ed->showTemplatesMenu(nullptr);
    ASSERT_EQ(ed->templateMenu()->actions().size(), 1);
    EXPECT_EQ(ed->templateMenu()->actions().first()->text(), u"No Templates"_s);
    EXPECT_FALSE(ed->templateMenu()->actions().first()->isEnabled());
    ed->templateMenu()->hide();

    TemplateProperties p;
    p.title = u"Sprint"_s;
    templ(u"zeta"_s, p);
    KMTemplate *alpha = templ(u"Alpha"_s, p);
    // The menu is filled again when it is shown, so templates stored since the last time appear
    // and the placeholder is gone.
    ed->showTemplatesMenu(nullptr);
    ed->templateMenu()->hide();
    QStringList titles;
    for (QAction *a : ed->templateMenu()->actions())
        titles << a->text();
    // "zeta" was stored first, so this order comes from sorting by title and not from insertion.
    EXPECT_EQ(titles, (QStringList{u"Alpha"_s, u"zeta"_s}));
    // Triggering an entry applies its template to the editor, with the same title merge as
    // elsewhere: "Standup" and "Sprint" give "Standup Sprint".
    ed->templateMenu()->actions().first()->trigger();
    EXPECT_EQ(ed->itemTitle(), u"Standup Sprint"_s);
    Q_UNUSED(alpha);
}

} // namespace kmd_event_editor_saving_test
} // namespace km::editors::test
