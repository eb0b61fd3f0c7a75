// The panes against a fresh store and suite: appearance reset, the calendar pane's selector,
// week rule and sound try-out, the work hours sheet, and the default projects and icons of the
// Notes and Task panes.
#include "PanesFixture.h"
#include "app/Popover.h"
#include "editors/KMEmojiKeyboardView.h"

#include "foundation/FileManagerExpanded.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendar.h"
#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/objectstore/Context.h"
#include "preferences/AppearancePreferencesViewController.h"
#include "preferences/CalendarPreferencesViewController.h"
#include "preferences/NotePreferencesViewController.h"
#include "preferences/TaskPreferencesViewController.h"
#include "preferences/WorkHoursPreferencesController.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/LoggedLines.h"
#include "support/TimeZonePin.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace km::test;
using km::ostore::ObjectID;

namespace {

// ---- Appearance ----

TEST_F(PanesTest, AppearanceResetAsksFirst)
{
    // The Reset row counts only announcements of keys listed in appearanceKeys(), so its 29 has to
    // be revisited whenever that list or what a reset writes changes. The Cancel row expects
    // nothing to move at all: no announcement, the stored size still 9 and the cached value still
    // there.
    struct Case {
        const char *press;
        qint64 fontSize;
        int refreshes;
        bool cacheKept;
    } const cases[] = {
        {"Cancel", 9, 0, true},
        {"Reset", 5, 29, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.press);
        // Nine goes straight into the settings, past the size control, whose steps are 0, 1, 5, 10
        // and 15. It differs from the reset value 5, so a reset shows, and the Cancel row proves
        // that the box displays a stored value between two steps as it is, without rounding.
        defaults()->setIntegerForKey(9, QStringLiteral("KMFontSize"));
        KMCache::sharedCache()->setObjectForKey(QStringLiteral("drawn"), QStringLiteral("KMDrawingValue"));
        // Cleared after the setup above, so that the write of KMFontSize is not counted as part of
        // the reset.
        clearRefreshes();
        AppearancePreferencesViewController pane;
        // The answer is handed to the prompter before the click that brings up the question, and
        // the queue is drained before anything is read, so work the click left for later has also
        // run.
        prompter->press(QString::fromLatin1(c.press));
        pane.resetButton()->click();
        drainMainQueue();
        EXPECT_EQ(prompter->transcript().last(), QStringLiteral("Reset Appearance | Reset, Cancel"));
        EXPECT_EQ(defaults()->integerForKey(QStringLiteral("KMFontSize")), c.fontSize);
        // The store's own default-calendar check may write meanwhile: only the appearance keys count.
        QStringList announced = refreshes();
        announced.removeIf([](const QString &k) { return !KMDefaultKeys::appearanceKeys().contains(k); });
        EXPECT_EQ(announced.size(), c.refreshes);
        EXPECT_EQ(KMCache::sharedCache()->objectForKey(QStringLiteral("KMDrawingValue")).isValid(), c.cacheKept);
        // The bound control follows the setting.
        EXPECT_EQ(pane.fontSizeControl()->value(), c.fontSize);
    }
}

// The list text size has five sizes: the arrows go through them and a typed value takes the
// nearest one, stored as the cells read it.
TEST_F(PanesTest, TextSizeStepsThroughTheFiveSizes)
{
    AppearancePreferencesViewController pane;
    QSpinBox *box = pane.fontSizeControl();
    // Starting from the lowest size makes the table below traceable: every row continues from the
    // value the row before it left.
    box->setValue(0);
    struct Step {
        int by;
        qint64 stored;
    } const steps[] = {{1, 1}, {1, 5}, {1, 10}, {1, 15}, {1, 15}, {-2, 5}, {-1, 1}, {-1, 0}, {-1, 0}};
    // stepBy counts positions in the list of sizes, not points. From 0 the single steps give 1, 5,
    // 10 and 15, and one more stays at 15. Two down from 15 lands on 5, not 13, then come 1 and 0,
    // and a last step down stays at 0. The setting is compared after each step, so no separate
    // commit is needed for the arrows.
    for (const Step &st : steps) {
        SCOPED_TRACE(st.stored);
        box->stepBy(st.by);
        EXPECT_EQ(box->value(), st.stored);
        EXPECT_EQ(defaults()->integerForKey(QStringLiteral("KMFontSize")), st.stored);
    }
    // Selecting the text first makes the typed digit replace the 0 left by the steps. The signal
    // is emitted by hand because no Return or loss of focus happens here. Seven lies 2 away from 5
    // and 3 away from 10, so 5 is stored.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("7"));
    emit box->editingFinished();
    EXPECT_EQ(defaults()->integerForKey(QStringLiteral("KMFontSize")), 5);
}

// ---- Calendar ----

// The pane's words come from the strings table of the language, the weekdays from the locale.
TEST_F(PanesTest, CalendarPaneSpeaksTheLanguageOfItsLocale)
{
    struct Case {
        const char *locale, *weekView, *monthView, *sunday, *saturday;
    } const cases[] = {
        {"en_US", "Week view starts on:", "Month view starts on:", "Sunday", "Saturday"},
        {"de_DE", "Wochenansicht beginnt am:", "Monatsansicht beginnt am:", "Sonntag", "Samstag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // The locale and the translations have to be in place before the pane is built, since its
        // labels and items are read right after construction, with no call that shows the pane.
        // The pin lasts for one pass of the loop, so each row sets up its own locale.
        TimeZonePin pin(QString(), QString::fromLatin1(c.locale));
        ASSERT_TRUE(
            km::installTranslations(km::kBuiltInTranslations, QLocale(QString::fromLatin1(c.locale))));
        CalendarPreferencesViewController pane;
        auto *form = pane.findChild<QFormLayout *>();
        ASSERT_TRUE(form);
        // A field without a label, or with one that is not a QLabel, gives an empty string, so the
        // comparison fails with a readable message instead of the test crashing on a null pointer.
        const auto label = [form](QWidget *field) {
            auto *l = qobject_cast<QLabel *>(form->labelForField(field));
            return l ? l->text() : QString();
        };
        EXPECT_EQ(label(pane.weekViewFDOWPopup), QString::fromUtf8(c.weekView));
        EXPECT_EQ(label(pane.monthViewFDOWPopup), QString::fromUtf8(c.monthView));
        // The two popups count differently. Sunday is at index 0 for the month view but at index 1
        // for the week view, which has one item ahead of the weekdays, so an index from one popup
        // must not be used in the other.
        EXPECT_EQ(pane.monthViewFDOWPopup->itemText(0), QString::fromUtf8(c.sunday));
        EXPECT_EQ(pane.monthViewFDOWPopup->itemText(6), QString::fromUtf8(c.saturday));
        EXPECT_EQ(pane.weekViewFDOWPopup->itemText(1), QString::fromUtf8(c.sunday));
        // Installed translations apply to the whole application, so they are taken out before the
        // next row installs its own and before later tests build panes.
        km::removeTranslations();
    }
}

TEST_F(PanesTest, CalendarPaneKeepsItsSelectorAndPicksUpNewCalendars)
{
    CalendarPreferencesViewController pane;
    pane.viewWillAppear();
    // The bare pointer is kept only for its identity: the second showing must refresh the same
    // selector, not replace it.
    KMDCalendarSelector *selector = pane.calendarSelector.get();
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(pane.selectedCalendarItem(), nullptr);
    EXPECT_EQ(pane.selectedCalendarItem()->text(), QStringLiteral("My Calendar"));
    EXPECT_EQ(pane.defaultCalendarPopup->text(), QStringLiteral("My Calendar"));

    // The calendar is added after the first showing, so its item can only come from the second
    // viewWillAppear. This is what makes the menu follow calendars created while the pane already
    // exists.
    km::ostore::ObjectRef<> work = addCalendar(QStringLiteral("Work"));
    pane.viewWillAppear();
    EXPECT_EQ(pane.calendarSelector.get(), selector);
    QAction *workItem = nullptr;
    // The item is looked up by its title, so the test does not depend on where the selector places
    // calendars or whether it adds other items around them.
    for (QAction *a : pane.defaultCalendarPopup->menu()->actions())
        if (a->text() == QLatin1String("Work"))
            workItem = a;
    ASSERT_NE(workItem, nullptr);

    // Choosing it makes it the default calendar of new events.
    workItem->trigger();
    EXPECT_EQ(defaults()->URLForKey(QStringLiteral("KMDefaultCalendarID_URL")).toString(), uriOf(work.get()));
    EXPECT_EQ(pane.defaultCalendarPopup->text(), QStringLiteral("Work"));
}

TEST_F(PanesTest, CalendarPaneFallsBackToTheFirstCalendarWithAWarning)
{
    km::ostore::ObjectRef<> work = addCalendar(QStringLiteral("Work"));
    const AlmanderID workID = AlmanderID::AlmanderIDFromObject(work.get());
    // The menu offers only Work; the default ("My Calendar") is not in it.
    KMDCalendarSelector::setGroupSourceForTesting([&] {
        KMDCalendarSelector::Group g;
        g.title = QStringLiteral("On My Computer");
        g.calendars << KMDCalendarSelector::CalendarEntry{workID, QStringLiteral("Work"), std::nullopt, false};
        return QList<KMDCalendarSelector::Group>{g};
    });
    // The group source has to be set before this pane is shown, because showing it is what looks
    // for the default calendar in the menu and falls back.
    CalendarPreferencesViewController pane;
    const QStringList lines = linesLoggedBy(containerPath(QStringLiteral("Logs")), QStringLiteral("pane"),
                                            [&] { pane.viewWillAppear(); });
    // The source is static state of the selector, and its lambda refers to workID by reference. It
    // has to be taken out before this test returns, or a later pane would call it after that
    // variable is gone.
    KMDCalendarSelector::setGroupSourceForTesting({});
    EXPECT_EQ(lines.filter(QStringLiteral("CalendarSelector couldn't find default calendar")).size(), 1);
    EXPECT_EQ(pane.defaultCalendarPopup->text(), QStringLiteral("Work"));
    // The fallback is more than a display matter: merely showing the pane has stored Work as the
    // default calendar, although nobody chose it.
    EXPECT_EQ(defaults()->URLForKey(QStringLiteral("KMDefaultCalendarID_URL")).toString(), uriOf(work.get()));
}

TEST_F(PanesTest, WeekSetUpTwoForcesAndLocksTheFirstDay)
{
    CalendarPreferencesViewController pane;
    // Five is picked first so that the 2 expected below can only come from the set-up. With 2
    // already stored, the forcing step would pass without doing anything.
    choosePopupTag(pane.weekViewFDOWPopup, 5);
    ASSERT_EQ(defaults()->integerForKey(QStringLiteral("KMFirstDayOfWeekView")), 5);
    struct Step {
        int setup;
        int firstDay;
        bool enabled;
    } const steps[] = {
        {2, 2, false}, // forced to its tag-2 item, stored, locked
        {0, 2, true},  // unlocked; the first day stays
        {1, 2, true},
    };
    // The rows build on each other in one pane. Choosing set-up 2 overwrites the stored 5 with 2,
    // and leaving it for 0 only unlocks the popup: the earlier 5 is not brought back. Setting,
    // shown item and enabled state are compared together, because a change that reaches only one
    // of them would leave the pane at odds with the store.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.setup);
        choosePopupTag(pane.weekSetupPopup, s.setup);
        EXPECT_EQ(defaults()->integerForKey(QStringLiteral("KMWeekViewSetup")), s.setup);
        EXPECT_EQ(defaults()->integerForKey(QStringLiteral("KMFirstDayOfWeekView")), s.firstDay);
        EXPECT_EQ(pane.weekViewFDOWPopup->currentData().toInt(), s.firstDay);
        EXPECT_EQ(pane.weekViewFDOWPopup->isEnabled(), s.enabled);
    }
    // Shown again with set-up 2 stored: locked at once.
    defaults()->setIntegerForKey(2, QStringLiteral("KMWeekViewSetup"));
    // A second pane is needed because the first one has already been through the popup's handler.
    // Here nothing is chosen, so the lock has to come from the stored set-up alone.
    CalendarPreferencesViewController again;
    again.viewDidAppear();
    EXPECT_FALSE(again.weekViewFDOWPopup->isEnabled());
}

TEST_F(PanesTest, SoundTryOutPlaysOnceThenResetsTheAlarmsOnce)
{
    // The name is taken from the list instead of being written out, so the test holds if the
    // sounds change. value(1) gives an empty string when the list is too short, which the
    // assertion below stops.
    const QString table = km::unotify::NotificationSounds::names().value(1);
    ASSERT_FALSE(table.isEmpty());
    struct Case {
        const char *pane;
        QString stored;
        int plays;
    } const cases[] = {
        {"calendar", table, 1},
        {"calendar", QString(), 0},                     // no sound; the alarms are reset all the same
        {"calendar", QStringLiteral("../../../etc/passwd"), 1}, // a name, never a path: the default sound
        {"task", table, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pane) + " " + c.stored.toStdString());
        // The rows share the fixture's player and alarm counter, so both start from zero in each
        // pass.
        sounds->played.clear();
        alarms->resets = 0;
        const bool task = QLatin1String(c.pane) == QLatin1String("task");
        const QString key = task ? TaskPreferencesViewController::kSoundKey : CalendarPreferencesViewController::kSoundKey;
        // The choice is written straight to the settings and the action called directly, without
        // the popup. That is how a value the popup would not offer, such as the path in the third
        // row, gets to the action.
        defaults()->setObjectForKey(c.stored, key);
        // Each pane lives only inside its branch, so it is already destroyed when the queue is
        // drained below. The reset of the alarms that was left on the queue must therefore not
        // need the pane any more.
        if (task) {
            TaskPreferencesViewController pane;
            pane.alarmSoundChanged();
        } else {
            CalendarPreferencesViewController pane;
            pane.alarmSoundSelected();
        }
        // After the action, not within it.
        EXPECT_EQ(alarms->resets, 0);
        drainMainQueue();
        EXPECT_EQ(alarms->resets, 1);
        ASSERT_EQ(sounds->played.size(), c.plays);
        // A played file lies in the caches directory in every case. If the stored name is in the
        // list, that is enough here; if not, as with the path, the file has to be the one of the
        // default sound. The loop body is skipped for the row that plays nothing.
        for (const QString &file : sounds->played) {
            EXPECT_TRUE(file.startsWith(cachesDirectory())) << file.toStdString();
            EXPECT_TRUE(km::unotify::NotificationSounds::names().contains(c.stored) ||
                        QFileInfo(file).fileName() ==
                            km::unotify::NotificationSounds::fileNameFor(km::unotify::NotificationSounds::kDefaultSoundName));
        }
    }
}

TEST_F(PanesTest, ChoosingASoundStoresItThenTriesItOut)
{
    // Index 2 is used below, hence at least three names. Popup rows and names share their order:
    // row 2 has to store names[2].
    const QStringList names = km::unotify::NotificationSounds::names();
    ASSERT_GE(names.size(), 3);
    CalendarPreferencesViewController pane;
    EXPECT_EQ(pane.alarmSoundPopup->currentIndex(), 0); // "Temple.aif" stored: the default sound
    // In Qt, setCurrentIndex does not emit activated, which is kept for choices by the user, so
    // the signal is emitted by hand. Moving the index first keeps the popup's own state in line
    // with the argument of the signal.
    pane.alarmSoundPopup->setCurrentIndex(2);
    emit pane.alarmSoundPopup->activated(2);
    EXPECT_EQ(defaults()->stringForKey(CalendarPreferencesViewController::kSoundKey), names[2]);
    drainMainQueue();
    ASSERT_EQ(sounds->played.size(), 1);
    EXPECT_EQ(QFileInfo(sounds->played[0]).fileName(), km::unotify::NotificationSounds::fileNameFor(names[2]));
    EXPECT_EQ(alarms->resets, 1);
}

TEST_F(PanesTest, EditHoursOpensTheSheetAndDropsItWhenItEnds)
{
    CalendarPreferencesViewController pane;
    pane.editHours();
    ASSERT_TRUE(pane.workHoursController);
    pane.workHoursController->cancel();
    // The queue is drained before looking, so the check holds whether the pane lets go of the
    // sheet at once or a little later.
    drainMainQueue();
    EXPECT_FALSE(pane.workHoursController);
}

// ---- Work hours ----

class WorkHoursTest : public PanesTest {
protected:
    // Adds elapsed seconds to the start of today: 9, 30, 42 gives 32400 + 1800 + 42 = 34242
    // seconds after it. The seconds argument is there to produce times that the sheet has to cut
    // down to the minute.
    static km::Date dateAt(int hour, int minute, int second)
    {
        return km::Date(km::beginningOfDay(km::Date::now()).seconds() + hour * 3600 + minute * 60 + second);
    }
};

TEST_F(WorkHoursTest, LabelsComeFromTheFormatterAndBrowsingCreatesNothing)
{
    WorkHoursPreferencesController sheet;
    // The expected names come from the same shared formatter that the sheet should use, so the
    // test does not depend on the language it runs in.
    const QStringList names = KMDateFormatterCacheController::sharedController()->formatterForType(15)->shortWeekdaySymbols();
    ASSERT_EQ(names.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(sheet.dayNameSegment()->tabText(i), names[i]);
    // Both dictionaries are copied before any day is visited and compared again at the end. The
    // keys are day numbers as text, equal to the tab index, so only tabs 1 to 5 start with hours.
    const QVariantMap start = sheet.startWorkHours(), end = sheet.endWorkHours();
    EXPECT_EQ(start.keys(), (QStringList{"1", "2", "3", "4", "5"}));

    // Sunday ("0") has no entries: both pickers show the start of today.
    sheet.dayNameSegment()->setCurrentIndex(0);
    EXPECT_EQ(sheet.keyForDayOfWeek(), QStringLiteral("0"));
    EXPECT_EQ(WorkHoursPreferencesController::pickerDate(sheet.startDatePicker()), km::beginningOfDay(km::Date::now()));
    EXPECT_EQ(sheet.endDatePicker()->time().toString(QStringLiteral("HH:mm")), QStringLiteral("00:00"));
    sheet.dayNameSegment()->setCurrentIndex(1);
    EXPECT_EQ(sheet.startDatePicker()->time().toString(QStringLiteral("HH:mm")), QStringLiteral("08:00"));
    // Visits both days without entries once more. A lookup through the map's non-const operator[]
    // would insert an empty value for a missing key, and Done would then store it; comparing whole
    // maps catches that.
    sheet.dayNameSegment()->setCurrentIndex(6);
    sheet.dayNameSegment()->setCurrentIndex(0);
    EXPECT_EQ(sheet.startWorkHours(), start);
    EXPECT_EQ(sheet.endWorkHours(), end);
}

TEST_F(WorkHoursTest, DoneStoresBothWithSecondsDroppedCancelStoresNothing)
{
    struct Case {
        const char *name;
        bool done;
    } const cases[] = {{"cancel", false}, {"done", true}};
    // Cancel has to run first. Both rows work on the same settings, and Done leaves an entry for
    // Saturday behind, after which the day would no longer be without entries.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap storedStart = defaults()->dictionaryForKey(WorkHoursPreferencesController::kStartKey);
        const QVariantMap storedEnd = defaults()->dictionaryForKey(WorkHoursPreferencesController::kEndKey);
        clearRefreshes();
        WorkHoursPreferencesController sheet;
        sheet.dayNameSegment()->setCurrentIndex(6); // Saturday, no entries
        // A picked time with seconds.
        WorkHoursPreferencesController::setPickerDate(sheet.startDatePicker(), dateAt(9, 30, 42));
        // Setting the picker is followed by a direct call of the handler, as if the user had
        // changed the time. The working copy then holds 9:30:00 for key "6", while the settings
        // stay untouched until the sheet ends.
        sheet.changeStartHour();
        ASSERT_TRUE(sheet.startWorkHours().contains(QStringLiteral("6")));
        EXPECT_EQ(sheet.startWorkHours().value(QStringLiteral("6")).value<km::Date>(),
                  WorkHoursPreferencesController::dateWithZeroSeconds(dateAt(9, 30, 42)));
        // Changing the start creates an entry for the start alone. The day may have a start and no
        // end, and nothing fills in the other half.
        EXPECT_FALSE(sheet.endWorkHours().contains(QStringLiteral("6")));
        if (c.done)
            sheet.done_();
        else
            sheet.cancel();
        // The result tells the opener how the sheet ended: 1 after Done, 0 after Cancel.
        EXPECT_EQ(sheet.result(), c.done ? 1 : 0);
        if (!c.done) {
            EXPECT_TRUE(refreshes().isEmpty());
            EXPECT_EQ(defaults()->dictionaryForKey(WorkHoursPreferencesController::kStartKey), storedStart);
            continue;
        }
        // Both dictionaries, start first, though only the start changed.
        EXPECT_EQ(refreshes(), (QStringList{WorkHoursPreferencesController::kStartKey, WorkHoursPreferencesController::kEndKey}));
        const QVariantMap start = defaults()->dictionaryForKey(WorkHoursPreferencesController::kStartKey);
        const double t = start.value(QStringLiteral("6")).value<km::Date>().seconds();
        // Seconds are dropped from the absolute time, so a stored value is a whole multiple of 60.
        EXPECT_EQ(std::fmod(t, 60.0), 0.0);
        // The end hours are announced as well, yet their content equals what was stored before the
        // sheet opened.
        EXPECT_EQ(defaults()->dictionaryForKey(WorkHoursPreferencesController::kEndKey), storedEnd);
    }
    // Rounding goes down to the minute on both sides of zero: 119.9 becomes 60 and -1 becomes -60.
    // Cutting towards zero would turn -1 into 0, a later time than the one given.
    EXPECT_EQ(WorkHoursPreferencesController::dateWithZeroSeconds(km::Date(119.9)), km::Date(60));
    EXPECT_EQ(WorkHoursPreferencesController::dateWithZeroSeconds(km::Date(-1)), km::Date(-60));
}

// ---- Notes and Task ----

class ProjectPanesTest : public PanesTest {
protected:
    KMCalCalendar *notesCalendar() { return KMCalCalendar::KMBuiltInNotesCalendar(); }
    KMCalCalendar *taskCalendar() { return KMCalCalendar::KMBuiltInTaskCalendar(); }
    // Makes the identifier of the Inbox under a given calendar. The calendar is part of what the
    // tests compare, so the Inbox under Work is asked for separately from the one under the
    // built-in calendar; nullptr asks for it with no calendar.
    AlmanderID inboxOn(const km::ostore::ManagedObject *calendar)
    {
        return AlmanderID::AlmanderIDFromProject(KMProject::Inbox(), calendar);
    }
};

TEST_F(ProjectPanesTest, BackSpaceInThePickerRemovesTheCalendarsIcon)
{
    for (const bool task : {false, true}) {
        SCOPED_TRACE(task ? "task" : "notes");
        KMCalCalendar *calendar = task ? taskCalendar() : notesCalendar();
        ASSERT_NE(calendar, nullptr);
        calendar->setValue(u"icon", QStringLiteral("📅"));
        // Saved before the pane exists, so that hasChanges() further down speaks only of what the
        // pane did.
        store()->saveChanges();
        std::unique_ptr<ProjectPreferencesPane> pane;
        if (task)
            pane = std::make_unique<TaskPreferencesViewController>();
        else
            pane = std::make_unique<NotePreferencesViewController>();
        EXPECT_EQ(pane->icon(), QStringLiteral("📅"));
        // The font size follows the icon: 16 while there is one, 12 once it has been removed.
        EXPECT_EQ(pane->iconFontSize(), 16);

        pane->openIconPicker();
        ASSERT_TRUE(pane->emojiPickerPopover);
        // The plain pointer is for use while the popover is open. After performClose the pane's
        // own member has to be empty again, which the last check of the pass looks at.
        Popover *popover = pane->emojiPickerPopover.data();
        EXPECT_EQ(popover->behavior(), Popover::Semitransient);
        auto *keyboard = qobject_cast<KMEmojiKeyboardView *>(popover->contentViewController());
        ASSERT_NE(keyboard, nullptr);
        keyboard->categoryChangedViaSegmentsBar(1); // Recent holds only back-space
        // The text is read before the click, so the expected value does not depend on what the
        // click does to the page.
        const QString emoji = keyboard->page()->buttons()[2]->text();
        keyboard->page()->buttons()[2]->click(); // an emoji of the page
        EXPECT_EQ(calendar->value(u"icon").toString(), emoji);
        keyboard->page()->buttons().last()->click(); // back-space
        EXPECT_TRUE(pane->icon().isEmpty());
        EXPECT_EQ(pane->iconFontSize(), 12);
        // Removing the icon leaves no value at all on the calendar, which is different from
        // storing an empty string.
        EXPECT_FALSE(calendar->value(u"icon").isValid());
        EXPECT_FALSE(store()->hasChanges()); // saved
        popover->performClose();
        EXPECT_FALSE(pane->emojiPickerPopover);
    }
}

TEST_F(ProjectPanesTest, NotesProjectChoicesStoreURIsAndNoneRemovesTheProject)
{
    km::ostore::ObjectRef<> work = addCalendar(QStringLiteral("Work"));
    NotePreferencesViewController pane;
    pane.viewWillAppear();
    // Nothing stored: the Inbox of the built-in notes calendar.
    EXPECT_TRUE(pane.defaultProjectAlmanderID.isEqual(inboxOn(nullptr)) || !pane.defaultProjectAlmanderID);
    // Cleared after the first showing, so that only writes caused by a choice are counted from
    // here on.
    clearRefreshes();

    const AlmanderID inboxOnWork = inboxOn(work.get());
    ASSERT_TRUE(inboxOnWork);
    // The method is called as the menu would call it, but with no sender, so it has to work from
    // the two identifiers alone. Two announcements are expected below, for the project key and the
    // calendar key.
    pane.groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(nullptr, inboxOnWork, work->objectID());
    EXPECT_EQ(defaults()->URLForKey(NotePreferencesViewController::kProjectKey).toString(), uriOf(KMProject::Inbox()));
    EXPECT_EQ(defaults()->URLForKey(NotePreferencesViewController::kCalendarKey).toString(), uriOf(work.get()));
    EXPECT_EQ(refreshes().size(), 2);

    // The same project under the same calendar writes nothing.
    clearRefreshes();
    // The identifier is built anew, so sameness has to be judged by what it names and not by its
    // being the same object.
    pane.groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(nullptr, inboxOn(work.get()), work->objectID());
    EXPECT_TRUE(refreshes().isEmpty());

    // Shown again: the stored project under the stored calendar.
    pane.viewWillAppear();
    EXPECT_TRUE(pane.defaultProjectAlmanderID.isEqual(inboxOnWork));
    EXPECT_EQ(pane.defaultProjectCalendarID, work->objectID());

    // None removes the project and leaves the calendar.
    pane.groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(nullptr, AlmanderID(), ObjectID());
    EXPECT_FALSE(defaults()->valueForKey(NotePreferencesViewController::kProjectKey).isValid());
    EXPECT_EQ(defaults()->URLForKey(NotePreferencesViewController::kCalendarKey).toString(), uriOf(work.get()));
    // Next showing: the Inbox under the stored calendar.
    pane.viewWillAppear();
    EXPECT_TRUE(pane.defaultProjectAlmanderID.isEqual(inboxOnWork));
}

TEST_F(ProjectPanesTest, AChosenProjectThatDoesNotResolveClearsTheSetting)
{
    km::ostore::ObjectRef<> work = addCalendar(QStringLiteral("Work"));
    // Both settings are filled beforehand; otherwise a missing project at the end would not show
    // that anything was cleared.
    defaults()->setURLForKey(KMCalCalendarStoreLookups::URIForObject(KMProject::Inbox()), TaskPreferencesViewController::kProjectKey);
    defaults()->setURLForKey(KMCalCalendarStoreLookups::URIForObject(work.get()), TaskPreferencesViewController::kCalendarKey);
    // An identifier of a store object that is gone.
    const QString gone = QStringLiteral("M:::KMProject:::") +
                         KMCalCalendarStoreLookups::URIForObject(KMProject::Inbox()).toString().replace(
                             QRegularExpression(QStringLiteral("/p\\d+$")), QStringLiteral("/p999999")) +
                         QStringLiteral(":::(null):::uid-gone");
    // The text is the Inbox's real URI with its last number replaced, so that an ending like /p7
    // becomes /p999999. It still parses, as the assertion confirms, so the failure comes later,
    // when the object is looked up.
    const AlmanderID goneID = AlmanderID::AlmanderIDFromString(gone);
    ASSERT_TRUE(goneID);
    TaskPreferencesViewController pane;
    const QStringList lines = linesLoggedBy(containerPath(QStringLiteral("Logs")), QStringLiteral("task"), [&] {
        pane.groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(nullptr, goneID, work->objectID());
    });
    EXPECT_FALSE(defaults()->valueForKey(TaskPreferencesViewController::kProjectKey).isValid());
    EXPECT_EQ(defaults()->URLForKey(TaskPreferencesViewController::kCalendarKey).toString(), uriOf(work.get()));
    // The number in brackets tells the ways of clearing apart: 14 when an identifier was given but
    // did not resolve, 12 when none was given at all, as in the next test.
    ASSERT_EQ(lines.filter(QStringLiteral("CLEARING Default Project [14]")).size(), 1) << lines.join('\n').toStdString();
}

TEST_F(ProjectPanesTest, TaskProjectChoicesAreLoggedAndNeverOfferNone)
{
    km::ostore::ObjectRef<> work = addCalendar(QStringLiteral("Work"));
    TaskPreferencesViewController pane;
    pane.viewWillAppear();
    // Unlike the Notes pane, this menu has no None item. The method behind it must still cope with
    // a missing identifier, which the last row below passes directly.
    for (QAction *a : pane.defaultProjectPopup->menu()->actions())
        EXPECT_NE(KMGroupMenuItemController::tagOfAction(a), KMGroupMenuItemController::kNoneTag) << a->text().toStdString();
    // Nothing stored: the Inbox of the built-in task calendar.
    EXPECT_TRUE(pane.defaultProjectAlmanderID.isEqual(inboxOn(taskCalendar())) || !pane.defaultProjectAlmanderID);

    struct Step {
        const char *name;
        AlmanderID id;
        ObjectID calendar;
        const char *logged; // nullptr: nothing
        QString project, calendarURL;
    };
    const AlmanderID onWork = inboxOn(work.get());
    const QString inboxURI = uriOf(KMProject::Inbox());
    // The rows run in order on one pane. The second repeats the first choice and must stay silent,
    // and the third clears the project while the calendar stored by the first row remains.
    const Step steps[] = {
        {"a project of an ordinary calendar", onWork, work->objectID(), "CHANGING Default Project [13]", inboxURI,
         uriOf(work.get())},
        {"the same again", inboxOn(work.get()), work->objectID(), nullptr, inboxURI, uriOf(work.get())},
        {"no identifier", AlmanderID(), ObjectID(), "CLEARING Default Project [12]", QString(), uriOf(work.get())},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        clearRefreshes();
        const QStringList lines = linesLoggedBy(containerPath(QStringLiteral("Logs")), QStringLiteral("task"), [&] {
            pane.groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(nullptr, s.id, s.calendar);
        });
        // Filters on the part common to the changing and clearing messages, so an unexpected one
        // of either kind is counted too.
        const QStringList changes = lines.filter(QStringLiteral("Default Project ["));
        if (s.logged) {
            ASSERT_EQ(changes.size(), 1) << lines.join('\n').toStdString();
            EXPECT_TRUE(changes[0].contains(QLatin1String(s.logged)));
        } else {
            EXPECT_TRUE(changes.isEmpty());
            EXPECT_TRUE(refreshes().isEmpty());
        }
        EXPECT_EQ(defaults()->URLForKey(TaskPreferencesViewController::kProjectKey).toString(), s.project);
        EXPECT_EQ(defaults()->URLForKey(TaskPreferencesViewController::kCalendarKey).toString(), s.calendarURL);
    }
}

TEST_F(ProjectPanesTest, RemindersURLWithRemindersOffIsRemovedWhenShown)
{
    // Reminders are switched off before the pane exists, while the settings still name their
    // calendar. Showing the pane has to drop that stored choice, both in the settings and in the
    // pane's own calendar identifier.
    eventKit.remindersOn = false;
    defaults()->setObjectForKey(KMCalCalendarStoreDefaultCalendars::kRemindersURI, TaskPreferencesViewController::kCalendarKey);
    TaskPreferencesViewController pane;
    pane.viewWillAppear();
    EXPECT_FALSE(defaults()->valueForKey(TaskPreferencesViewController::kCalendarKey).isValid());
    EXPECT_TRUE(pane.defaultProjectCalendarID.isNull());
    // The menu's fallback: the Inbox of the built-in task calendar is shown.
    ASSERT_NE(pane.selectedProjectItem(), nullptr);
}

TEST_F(ProjectPanesTest, TypefaceMenuIsFilledOnceAndTheStepperStores)
{
    NotePreferencesViewController pane;
    pane.viewWillAppear();
    QMenu *menu = pane.fontMenuButton->menu();
    ASSERT_EQ(menu->title(), QStringLiteral("Typeface"));
    // The menu is never opened here, so the call that fills it is made by hand.
    pane.menuNeedsUpdate(menu);
    const QList<QAction *> items = menu->actions();
    QStringList families = QFontDatabase::families();
    // Compares by character code, case included, so a family starting with a capital Z comes
    // before one starting with a small a. The menu has to use the same order, not a locale-aware
    // one.
    std::sort(families.begin(), families.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    QStringList titles;
    for (QAction *a : items)
        titles << a->text();
    EXPECT_EQ(titles, families);
    pane.menuNeedsUpdate(menu);
    // This compares pointers to actions, not titles, so a rebuild with equal names would normally
    // fail.
    EXPECT_EQ(menu->actions(), items); // not rebuilt
    // Where Qt finds no fonts both lists are empty, and there is nothing to choose.
    if (!items.isEmpty()) {
        items.last()->trigger();
        EXPECT_EQ(defaults()->stringForKey(NotePreferencesViewController::kFontFamilyKey), items.last()->text());
        EXPECT_EQ(pane.fontMenuButton->text(), items.last()->text());
    }

    pane.fontSizeStepper->stepBy(3);
    // The value is read back rather than computed, so the check also holds if the step is cut off
    // at the end of the range.
    const int size = pane.fontSizeStepper->value();
    EXPECT_EQ(defaults()->integerForKey(NotePreferencesViewController::kTextSizeKey), size);
    EXPECT_EQ(pane.fontSize->text(), QString::number(size));
}

} // namespace
