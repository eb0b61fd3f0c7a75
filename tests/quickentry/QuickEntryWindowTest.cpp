// The quick entry window typed into with QTest: the live summary from the third character, the
// task marker and the pop-up, Return and Escape, two windows at once, and the start-up's service.
#include "EnglishFixture.h"

#include "app/AppServices.h"
#include "app/AppShortcuts.h"
#include "app/GlobalShortcutRegistry.h"
#include "focus/TodayViewParts.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "intermediary/BXItemDictionary.h"
#include "quickentry/KMDQuickEventViewController.h"
#include "quickentry/NLParserRegistry.h"
#include "quickentry/NLParsersService.h"
#include "quickentry/QuickEntryService.h"
#include "quickentry/QuickEntryViewController.h"
#include "quickentry/QuickEntryWindow.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "support/ClippedTexts.h"
#include "support/StoreTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

using km::quickentry::QuickEntryViewController;
using km::quickentry::QuickEntryWindow;
using namespace qe_en;

namespace {

// Types into real quick entry windows and checks the summary they display and the objects they
// leave in the store. The fixture pins the zone to Paris and the clock to 22 December 2026, 10:20,
// so a phrase such as "at 10:30" has one right answer. Most tests get a controller from open(),
// send keys to its text field and call turn() before counting, since saving and closing are
// deferred to the event loop. The parsers, the Today parts and the services are shared by the
// whole process, so TearDown clears them for the next test.
class QuickEntry : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as store() and the defaults are used further down.
        StoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        clock = std::make_unique<km::test::TestClock>(at("2026-12-22 10:20").seconds());
        // The tests type and compare English words, so the machine's own language must not choose
        // the parser.
        NLParserRegistry::setPreferredLanguagesSource([] { return QStringList{QStringLiteral("en")}; });
        NLParsersService::registerEnglishParsers();
        store();
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(3600, QStringLiteral("KMDefaultNewEventDuration"));
    }
    void TearDown() override
    {
        // topLevelWidgets() returns a list by value, so deleting a window does not change the list
        // being walked.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *q = qobject_cast<QuickEntryWindow *>(w))
                delete q;
        // Work that is still queued runs here, after the windows are gone but before the services
        // and the store are taken down.
        drainMainQueue();
        km::app::AppServices::shared().reset();
        TodayViewParts::shared() = TodayViewParts();
        // The parsers and the language source are static and would otherwise carry over into the
        // next test of the same process.
        km::model::INLParsers::setRegistered(nullptr);
        NLParserRegistry::unregisterAll();
        NLParserRegistry::setPreferredLanguagesSource({});
        // Clock, zone and base go in the reverse order of SetUp.
        clock.reset();
        pin.reset();
        StoreTest::TearDown();
    }
    // Objects of exactly that entity (the store's own projects are tasks too).
    qsizetype count(const char *entity)
    {
        KMFetchRequest request{QString::fromLatin1(entity)};
        qsizetype n = 0;
        // Each comparison adds 1 or 0. The size of the result would be too high, because a fetch
        // for tasks also brings projects.
        for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request))
            n += o->entity()->name() == QLatin1String(entity);
        return n;
    }
    // The returned pointer does not own the window. The tests stop using it once Return or Escape
    // has been followed by turn(), as the window may be deleted by then.
    QuickEntryViewController *open(const QString &shortcut = QStringLiteral("ADGlobalShortcutForNewEvent"))
    {
        QuickEntryViewController *c = QuickEntryViewController::makeWindow();
        c->show(shortcut);
        return c;
    }
    static QString summary(QuickEntryViewController *c) { return c->quickEntryTextView()->document()->toPlainText(); }
    // Lets the deferred close or save run.
    static void turn() { QTest::qWait(20); }

    // Held by pointer so that TearDown can release both before the base tears down; plain members
    // would live until the fixture's destructor.
    std::unique_ptr<km::test::TimeZonePin> pin;
    std::unique_ptr<km::test::TestClock> clock;
};

TEST_F(QuickEntry, ASentenceTypedIntoANewEventWindowIsSummarisedAndSavedOnce)
{
    QuickEntryViewController *c = open();
    QTest::keyClicks(c->quickEntryTextField(), QStringLiteral("Lu"));
    // Two characters are below the limit, so no summary may appear yet.
    EXPECT_TRUE(summary(c).isEmpty());
    QTest::keyClicks(c->quickEntryTextField(), QStringLiteral("nch tomorrow at 1pm every week"));
    const QString text = summary(c);
    EXPECT_TRUE(text.contains(QStringLiteral("Starts:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ends:")));
    EXPECT_TRUE(text.contains(QStringLiteral("Repeat:")));
    // The preferred height has to grow with the summary, not just hold the text field.
    EXPECT_GT(c->preferredContentSize().height(), c->quickEntryTextField()->height() + 65);

    // The window shows the whole summary and every text whole.
    QTest::qWait(0);
    QTextEdit *view = c->quickEntryTextView();
    // The document's height is fractional and the viewport's is whole pixels, so one pixel of
    // rounding is allowed: 120.6 fits in 120, 121.5 does not.
    EXPECT_LE(view->document()->size().height(), view->viewport()->height() + 1)
        << "the summary needs " << view->document()->size().height() << " of " << view->viewport()->height();
    // Compared with an empty list rather than by size, so a failure prints the texts that were
    // cut.
    EXPECT_EQ(km::test::clippedTexts(c->window()), QStringList());
    // Kept for review.
    c->window()->grab().save(QDir::current().filePath(QStringLiteral("quickentry-window.png")));

    QuickEntryWindow *w = c->quickEntryWindow();
    // Shift held down with Return must still save.
    QTest::keyClick(c->quickEntryTextField(), Qt::Key_Return, Qt::ShiftModifier);
    turn();
    // "every week" makes one repeating event, not one object per occurrence.
    EXPECT_EQ(count("KMCalEvent"), 1);
    EXPECT_EQ(count("KMCalTask"), 0);
    Q_UNUSED(w);
}

// Return saves what the summary showed: the text is not parsed again, so a time that has passed
// since the last keystroke keeps the day the summary gave it.
TEST_F(QuickEntry, ReturnSavesTheFieldsTheSummaryShowed)
{
    QuickEntryViewController *c = open();
    QTest::keyClicks(c->quickEntryTextField(), QStringLiteral("Standup at 10:30"));
    const QString shown = summary(c);
    // Moves past 10:30 without another keystroke, so only the fields parsed at 10:20 can still
    // give today.
    clock->set(at("2026-12-22 10:40").seconds());
    QTest::keyClick(c->quickEntryTextField(), Qt::Key_Return);
    turn();
    KMFetchRequest request{QStringLiteral("KMCalEvent")};
    const auto events = KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request);
    // Stops here on an empty result, since first() below needs an element.
    ASSERT_EQ(events.size(), 1);
    auto *event = dynamic_cast<KMCalEvent *>(events.first().get());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title(), QStringLiteral("Standup"));
    // Parsed again at 10:40, "at 10:30" would be tomorrow's.
    EXPECT_EQ(event->startTime(), at("2026-12-22 10:30").seconds()) << shown.toStdString();

    // The kind chosen after the last keystroke is parsed for that kind.
    QuickEntryViewController *t = open();
    QTest::keyClicks(t->quickEntryTextField(), QStringLiteral("Call Ann at 11am"));
    // Index 1 is the task kind. Nothing is typed afterwards, so the earlier event fields must not
    // be the ones saved.
    t->typeChanged(1);
    QTest::keyClick(t->quickEntryTextField(), Qt::Key_Return);
    turn();
    EXPECT_EQ(count("KMCalTask"), 1);
    // This is still the Standup event from the first half; the second window added a task only.
    EXPECT_EQ(count("KMCalEvent"), 1);
}

// The Today view's field saves through the registered parts: with the day its summary had, the
// fields shown; with another day the text is read for that day.
TEST_F(QuickEntry, TheTodayViewSavesTheFieldsItsSummaryShowed)
{
    km::quickentry::QuickEntryService::registerWithAppServices();
    TodayViewParts &parts = TodayViewParts::shared();
    std::unique_ptr<INLParserAttributedStringGenerator> generator = parts.makeNLPGenerator();
    const km::Date shownDay = at("2026-12-22 10:20");
    // The day has to be set before the text is read, because the summary's fields are tied to it.
    generator->setPreferredDate(shownDay);
    generator->attributedStringForEventNLPString(QStringLiteral("Standup at 10:30"));
    clock->set(at("2026-12-22 10:40").seconds());
    // Same text and same day as the summary, so its fields are used and the start stays at 10:30
    // on the 22nd although it is now 10:40.
    ASSERT_TRUE(parts.eventFromNLPString(QStringLiteral("Standup at 10:30"), shownDay));
    // The day differs from the summary's, so the text is read anew and gives 10:30 on the 28th.
    ASSERT_TRUE(parts.eventFromNLPString(QStringLiteral("Standup at 10:30"), at("2026-12-28 09:00")));
    KMFetchRequest request{QStringLiteral("KMCalEvent")};
    QList<double> starts;
    for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request))
        if (auto *e = dynamic_cast<KMCalEvent *>(o.get()))
            starts << e->startTime();
    // The request sets no sort order, so the starts are sorted before the comparison.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (QList<double>{at("2026-12-22 10:30").seconds(), at("2026-12-28 10:30").seconds()}));
}

TEST_F(QuickEntry, ReturnInOneOfTwoWindowsMakesOneItemAndEscapeNone)
{
    QuickEntryViewController *a = open();
    QuickEntryViewController *b = open();
    QTest::keyClicks(a->quickEntryTextField(), QStringLiteral("Dentist friday at 9am"));
    QTest::keyClicks(b->quickEntryTextField(), QStringLiteral("Gym friday at 6pm"));
    QTest::keyClick(a->quickEntryTextField(), Qt::Key_Return);
    turn();
    // The second window also holds a complete phrase; a count of 2 would mean it had reacted to
    // the first one's Return.
    EXPECT_EQ(count("KMCalEvent"), 1);
    // Escape proves something only if the second window is still open when it is pressed.
    ASSERT_TRUE(b->isVisible());
    QTest::keyClick(b->quickEntryTextField(), Qt::Key_Escape);
    turn();
    EXPECT_EQ(count("KMCalEvent"), 1);
}

TEST_F(QuickEntry, OnlyReturnAndEscapeAct)
{
    QuickEntryViewController *c = open();
    QuickEntryWindow *w = c->quickEntryWindow();
    QTest::keyClicks(c->quickEntryTextField(), QStringLiteral("Dentist friday"));
    QTest::keyClick(c->quickEntryTextField(), Qt::Key_Shift);
    // Qt reports the keypad's Enter as Key_Enter, not Key_Return, and the window must ignore it.
    QTest::keyClick(c->quickEntryTextField(), Qt::Key_Enter, Qt::KeypadModifier);
    turn();
    EXPECT_TRUE(w->isVisible());
    // The window must also go on listening for keys, or the Return below would not reach it.
    EXPECT_TRUE(w->isObservingLocalEvents());
    EXPECT_EQ(count("KMCalEvent"), 0);
    // Return with 2 characters: closed, nothing made.
    c->quickEntryTextField()->setText(QStringLiteral("ab"));
    QTest::keyClick(c->quickEntryTextField(), Qt::Key_Return);
    turn();
    EXPECT_EQ(count("KMCalEvent"), 0);
    EXPECT_EQ(count("KMCalTask"), 0);
}

TEST_F(QuickEntry, TheTaskMarkerSwitchesAnEventWindowButATaskWindowKeepsTheText)
{
    QuickEntryViewController *e = open();
    QTest::keyClicks(e->quickEntryTextField(), QStringLiteral("- buy milk"));
    EXPECT_TRUE(e->isTask());
    EXPECT_EQ(e->typePopup()->currentIndex(), 1);
    // Only the hyphen is taken away; the space after it stays in the text.
    EXPECT_EQ(e->parsedText(), QStringLiteral(" buy milk"));
    // Back to event: the marker decides again at the next keystroke.
    e->typeChanged(0);
    QTest::keyClicks(e->quickEntryTextField(), QStringLiteral("!"));
    EXPECT_TRUE(e->isTask());

    QuickEntryViewController *t = open(QuickEntryViewController::kNewTaskShortcut);
    EXPECT_EQ(t->typePopup()->currentIndex(), 1);
    QTest::keyClicks(t->quickEntryTextField(), QStringLiteral("todo call Bob"));
    EXPECT_EQ(t->parsedText(), QStringLiteral("todo call Bob"));
    QuickEntryWindow *w = t->quickEntryWindow();
    QTest::keyClick(t->quickEntryTextField(), Qt::Key_Return);
    turn();
    // Just the second window's task: the first window was never confirmed.
    EXPECT_EQ(count("KMCalTask"), 1);
    Q_UNUSED(w);
}

TEST_F(QuickEntry, ClosingEmptiesBothFields)
{
    QuickEntryViewController *c = open();
    QTest::keyClicks(c->quickEntryTextField(), QStringLiteral("Dentist friday at 9am"));
    QuickEntryWindow *w = c->quickEntryWindow();
    // Keeps the window and its controller alive after close(), so their fields can still be read
    // below.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->close();
    // Checked without turn(): the observer and both texts must be gone by the time close()
    // returns.
    EXPECT_FALSE(w->isObservingLocalEvents());
    EXPECT_TRUE(c->quickEntryTextField()->text().isEmpty());
    EXPECT_TRUE(summary(c).isEmpty());
}

TEST_F(QuickEntry, TheStartUpRegistersTheShortcutTargetAndTheTodayParts)
{
    km::quickentry::QuickEntryService::registerWithAppServices();
    EXPECT_TRUE(TodayViewParts::shared().hasQuickEntry());
    auto generator = TodayViewParts::shared().makeNLPGenerator();
    // No preferred day is set here, so the generator must work without one.
    EXPECT_TRUE(generator->attributedStringForEventNLPString(QStringLiteral("Lunch tomorrow")).contains(QStringLiteral("Starts")));
    km::app::AppServices::shared().quickEntry().showForShortcutIdentifier(QuickEntryViewController::kNewTaskShortcut);
    QuickEntryWindow *shown = nullptr;
    // The service does not hand back the window it opens, so it is looked up among the visible
    // top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *q = qobject_cast<QuickEntryWindow *>(w); q && q->isVisible())
            shown = q;
    ASSERT_TRUE(shown);
    // The controller is found as a descendant of its window.
    EXPECT_TRUE(shown->findChild<QuickEntryViewController *>()->isTask());
}

// The start-up's shortcut step: the new-event hot key's handler opens an event window.
TEST_F(QuickEntry, TheNewEventShortcutOpensAnEventWindow)
{
    struct Registry : km::app::IGlobalShortcutRegistry {
        // Stands in for the system's hot keys by keeping each handler under its defaults key, so
        // the test can call it directly. A second registration for a key replaces the first.
        QHash<QString, std::function<void()>> handlers;
        void registerGlobalShortcutWithUserDefaultsKeyHandler(const QString &key, std::function<void()> handler) override
        {
            handlers.insert(key, std::move(handler));
        }
    };
    auto registry = std::make_shared<Registry>();
    // Must be in place before the shortcuts are registered, or their handlers would go elsewhere.
    km::app::AppServices::shared().setGlobalShortcuts(registry);
    km::quickentry::QuickEntryService::registerWithAppServices();
    AppShortcuts::registerShortcutsAndServices();
    // value() returns an empty function for a missing key, and calling that throws.
    ASSERT_TRUE(registry->handlers.contains(AppShortcuts::kNewEvent));
    registry->handlers.value(AppShortcuts::kNewEvent)();
    QuickEntryWindow *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *q = qobject_cast<QuickEntryWindow *>(w); q && q->isVisible())
            shown = q;
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->findChild<QuickEntryViewController *>()->isTask());
    EXPECT_TRUE(shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(shown->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(QuickEntry, AQuickEventTakesTheParsedDayAndDurationAtTheSuggestedTime)
{
    using km::quickentry::KMDQuickEventViewController;
    // Without a date the text is a fixed example, not derived from the clock.
    EXPECT_EQ(KMDQuickEventViewController::displayStringForDate(std::nullopt), QStringLiteral("7pm on Friday"));
    KMDQuickEventViewController controller;
    int calls = 0;
    std::shared_ptr<BXCalendarItem> made;
    controller.completion = [&](std::shared_ptr<BXCalendarItem> e) {
        ++calls;
        made = std::move(e);
    };
    // The entry field is still empty, so the completion must not be called.
    controller.takeTextFromEntryField();
    EXPECT_EQ(calls, 0);
    controller.setSuggestedDate(at("2026-12-25 19:00"));
    // Only the beginning and the end are compared, which leaves open how the text between the time
    // and the day is written.
    EXPECT_TRUE(controller.entryField()->placeholderText().startsWith(QStringLiteral("Movie at 7:00")));
    EXPECT_TRUE(controller.entryField()->placeholderText().endsWith(QStringLiteral(" on Friday")));
    controller.entryField()->setText(QStringLiteral("Concert dec 23 2026 at 8pm for 2 hours"));
    controller.takeTextFromEntryField();
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->eventDictionary());
    // The day comes from the text and the time from the suggestion: 23 December at 19:00, not at
    // the typed 8pm. The typed two hours then give an end at 21:00.
    EXPECT_EQ(KMCalCalendarItem::dateFrom(made->eventDictionary()->value(bxdict::kStartDateInternal)), at("2026-12-23 19:00"));
    EXPECT_EQ(KMCalCalendarItem::dateFrom(made->eventDictionary()->value(bxdict::kEndDateInternal)), at("2026-12-23 21:00"));
    // The completion is dropped once it has been called, so one controller delivers at most one
    // event.
    EXPECT_FALSE(controller.completion);
    // Nothing stays in the store.
    EXPECT_EQ(count("KMCalEvent"), 0);
}

} // namespace
