// The note row menu on store notes: pinning keeps a pinned note's time of day, No Date unpins;
// the common notebook; share texts leave empty notes out and mail bodies are cut; duplicates;
// deletion refused for read-only notes before any confirmation, the question's text by count, the
// notes' windows closed and the delegate told on a later main-queue turn.
#include "app/LVWindowManager.h"
#include "filters/KMGroupMenuItemController.h"
#include "foundation/dates/DateValue.h"
#include "model/KMCalNote.h"
#include "noteviews/NoteRowMenuController.h"
#include "platform/objectstore/FetchRequest.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using km::ostore::ObjectRef;

namespace {

// Fixture for the menu tests. A test saves notes through note(), hands them to the controller with
// select(), calls a controller method and then checks the store, the prompter or the clipboard.
// The controller is a member, so each test starts with a new one and no selection carries over.
class NoteRowMenuControllerTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        // The store comes first because note() and noteCount() go through store(). TearDown()
        // undoes the two steps in reverse.
        StoreTest::SetUp();
        prompter = km::test::ScriptedPrompter::install();
    }
    void TearDown() override
    {
        km::test::ScriptedPrompter::uninstall();
        StoreTest::TearDown();
    }
    // Saves at once, so that a later hasChanges() check sees only what the controller left behind.
    // A null text leaves the notes attribute unset, while an empty but non-null text is written.
    // EXPECT_TRUE is used because ASSERT_TRUE cannot appear in a function that returns a value.
    ObjectRef<KMCalNote> note(const QString &title, const QString &text = QString())
    {
        ObjectRef<KMCalNote> n = store()->managedObjectContext()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        n->setTitle(title);
        if (!text.isNull())
            n->setNotes(text);
        EXPECT_TRUE(store()->saveChanges().isNull());
        return n;
    }
    // The rows keep the order of the list, which the sharing test relies on when it reads the
    // texts by index.
    void select(const QList<KMCalNote *> &notes)
    {
        QList<NoteRow> rows;
        for (KMCalNote *n : notes)
            rows.append(NoteRow(*n));
        controller.setNoteItems(rows);
    }
    // Counts the notes in the whole store, not just the selected ones, so leftovers from an
    // earlier loop pass would show up here.
    int noteCount()
    {
        return int(store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalNote"))).size());
    }
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    NoteRowMenuController controller;
};

TEST_F(NoteRowMenuControllerTest, PinningKeepsThePinnedTimeOfDayAndNoDateUnpins)
{
    // The two dates differ in both day and time. Pinned at 14:30 on 2 March and moved to 9 May at
    // 00:00, the first note must end at 14:30 on 9 May: day from the picker, time from the old
    // pin.
    const km::Date pinned = km::Date::fromQDateTime(QDateTime(QDate(2026, 3, 2), QTime(14, 30), QTimeZone::systemTimeZone()));
    const km::Date picked = km::Date::fromQDateTime(QDateTime(QDate(2026, 5, 9), QTime(0, 0), QTimeZone::systemTimeZone()));
    auto a = note(QStringLiteral("Pinned"));
    a->setValue(u"dateToPinOnCalendar", QVariant::fromValue(pinned));
    auto b = note(QStringLiteral("Loose"));
    select({a.get(), b.get()});
    controller.didSelectDatePicker(picked, nullptr);
    ASSERT_TRUE(a->dateToPinOnCalendar());
    EXPECT_EQ(a->dateToPinOnCalendar()->toQDateTime().toLocalTime(),
              QDateTime(QDate(2026, 5, 9), QTime(14, 30), QTimeZone::systemTimeZone()));
    // The loose note has no earlier time to keep, so it takes the picked value unchanged, midnight
    // included.
    EXPECT_EQ(b->dateToPinOnCalendar(), std::optional<km::Date>(picked));
    // The controller has to save the pins itself; the test never calls saveChanges() after the
    // pick.
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());

    // An empty optional is how the picker reports No Date, and it clears the pin on both selected
    // notes.
    controller.didSelectDatePicker(std::nullopt, nullptr);
    EXPECT_FALSE(a->dateToPinOnCalendar());
    EXPECT_FALSE(b->dateToPinOnCalendar());
}

TEST_F(NoteRowMenuControllerTest, MenuUpdateInstallsThePickerAndMarksNoCommonNotebookForLooseNotes)
{
    auto a = note(QStringLiteral("A"));
    select({a.get()});
    QMenu *menu = controller.menu();
    ASSERT_NE(menu, nullptr);
    // These are assertions that stop the test, because two of the items are dereferenced further
    // down.
    for (int tag : {NoteRowMenuController::kDatePickerMenuTag, NoteRowMenuController::kProjectMenuItemTag,
                    NoteRowMenuController::kShareMenuTag})
        ASSERT_NE(controller.itemWithTag(tag), nullptr) << tag;
    controller.menuNeedsUpdate();
    ASSERT_NE(controller.miniMonthPickerController(), nullptr);
    EXPECT_TRUE(controller.miniMonthPickerController()->showNoDate());
    ASSERT_NE(controller.notebookMenuItemController(), nullptr);
    // The selected note belongs to no notebook, so the common notebook is a null ID, yet the
    // notebook item stays enabled.
    EXPECT_TRUE(controller.notebookMenuItemController()->selectedObjectID().isNull());
    EXPECT_EQ(controller.notebookMenuItemController()->identifier(), QStringLiteral("ProjectPopupKey"));
    EXPECT_TRUE(controller.itemWithTag(NoteRowMenuController::kProjectMenuItemTag)->isEnabled());
    // A second update keeps the one picker.
    KMDMiniMonthViewPickerController *picker = controller.miniMonthPickerController();
    controller.menuNeedsUpdate();
    EXPECT_EQ(controller.miniMonthPickerController(), picker);
    // Comparing the picker pointers alone would miss the same picker being added to the submenu
    // twice; the single action rules that out.
    EXPECT_EQ(controller.itemWithTag(NoteRowMenuController::kDatePickerMenuTag)->menu()->actions().size(), 1);
}

TEST_F(NoteRowMenuControllerTest, SharingLeavesEmptyNotesOutAndCutsMailBodies)
{
    auto html = note(QStringLiteral("Rich"), QStringLiteral("<html><body><p>Hello <b>there</b></p></body></html>"));
    // An empty literal is not a null QString, so note() does store it. This covers a note whose
    // text is present but empty.
    auto empty = note(QStringLiteral("Empty"), QStringLiteral(""));
    auto plain = note(QStringLiteral("Plain"), QStringLiteral("plain & simple"));
    select({html.get(), empty.get(), plain.get()});
    const QList<NoteRowMenuController::SharedText> texts = controller.sharedTexts();
    // Three notes are selected and two texts come back. The test must stop on any other size,
    // since entries 0 and 1 are read next.
    ASSERT_EQ(texts.size(), 2);
    // Trimmed because only the words matter here, not any white space around the paragraph once
    // the markup is gone.
    EXPECT_EQ(texts[0].plain.trimmed(), QStringLiteral("Hello there"));
    EXPECT_FALSE(texts[0].html.isEmpty());
    EXPECT_EQ(texts[1].plain, QStringLiteral("plain & simple"));

    controller.copyToClipboard(QGuiApplication::clipboard());
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->text().contains(QStringLiteral("plain & simple")));
    EXPECT_TRUE(data->html().contains(QStringLiteral("<b>there</b>")));
    // The HTML flavour must escape plain text: "plain & simple" becomes "plain &amp; simple",
    // while the text flavour above keeps the bare ampersand.
    EXPECT_TRUE(data->html().contains(QStringLiteral("plain &amp; simple")));

    // The text has to be longer than kMailBodyLimit for the cut to show; raising the limit past
    // 100000 would need a longer text here.
    auto big = note(QStringLiteral("Big"), QString(100000, u'x'));
    select({big.get()});
    const QUrl url = controller.mailURL();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    // The body is fully decoded before it is measured, so the limit is compared with characters
    // and not with percent escapes.
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).size(),
              NoteRowMenuController::kMailBodyLimit);
}

TEST_F(NoteRowMenuControllerTest, DuplicateCopiesEachNoteAndRunsTheAction)
{
    auto a = note(QStringLiteral("Idea"), QStringLiteral("text"));
    select({a.get()});
    int calls = 0;
    // The action receives the new note, not the selected one, and runs once per duplicate; with
    // one note selected, calls ends at 1 and the store holds 2 notes.
    controller.duplicateAndApplyAction([&](KMCalNote *copy) {
        ++calls;
        EXPECT_NE(copy, a.get());
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(noteCount(), 2);
}

// Keeps one entry per notification, holding its row count. The length of the list therefore gives
// the number of calls, and {1} means a single call about a single row.
struct RecordingDelegate : NoteRowMenuControllerDelegate {
    QWidget *delegateWindow() override { return nullptr; }
    void noteRowMenuControllerDidDeleteRows(NoteRowMenuController *, const QList<NoteRow> &rows) override
    {
        told << rows.size();
    }
    QList<qsizetype> told;
};

TEST_F(NoteRowMenuControllerTest, DeletionQuestionsTable)
{
    // The answer is the index of the button in the transcript: 0 is OK and 1 is Cancel.
    const struct {
        const char *name;
        int count;
        bool readOnly;
        int answer; // -2: no confirmation is asked
        QStringList transcript;
        bool deleted;
    } cases[] = {
        {"one note", 1, false, 0, {QStringLiteral("Delete Note | OK, Cancel")}, true},
        {"two notes", 2, false, 0, {QStringLiteral("Delete Note | OK, Cancel")}, true},
        {"cancelled", 1, false, 1, {QStringLiteral("Delete Note | OK, Cancel")}, false},
        {"read-only among them", 2, true, -2, {QStringLiteral("Read Only | OK")}, false},
    };
    for (const auto &c : cases) {
        // The cases share one prompter and one store, so each pass drops the earlier questions and
        // has to leave no notes behind.
        prompter->questions.clear();
        QList<KMCalNote *> notes;
        QList<ObjectRef<KMCalNote>> refs;
        for (int i = 0; i < c.count; ++i) {
            refs.append(note(QStringLiteral("N%1").arg(i)));
            notes.append(refs.last().get());
        }
        // Only the last note is made read-only, which shows that one such note is enough to refuse
        // the whole selection.
        if (c.readOnly) {
            refs.last()->setValue(u"readOnly", true);
            ASSERT_TRUE(store()->saveChanges().isNull());
        }
        select(notes);
        // The read-only alert is a prompt too and uses up an answer for its single OK button, so
        // -2 is turned into 0 instead of queuing nothing.
        prompter->answer(c.answer == -2 ? 0 : c.answer);
        const int before = noteCount();
        const std::optional<QList<AlmanderID>> result = controller.deleteItems();
        EXPECT_EQ(prompter->transcript(), c.transcript) << c.name;
        if (!c.readOnly) {
            // Stops the test if no question was recorded, since the next check reads entry 0.
            ASSERT_EQ(prompter->questions.size(), 1) << c.name;
            EXPECT_EQ(prompter->questions[0].informativeText,
                      c.count == 1 ? QStringLiteral("Are you sure you want to delete this note?")
                                   : QStringLiteral("DeleteSelectedNotesMessage"))
                << c.name;
        }
        EXPECT_EQ(result.has_value(), c.deleted) << c.name;
        // A refused or cancelled deletion is all or nothing: with two notes, one of them
        // read-only, the count stays at 2.
        EXPECT_EQ(noteCount(), c.deleted ? before - c.count : before) << c.name;
        if (!c.deleted && !refs.isEmpty()) {
            // The flag is cleared first, as the clean-up below deletes these same notes.
            for (auto &r : refs)
                r->setValue(u"readOnly", false);
            // With no selection at all, deleteItems() still returns a list, so an empty optional
            // from it means cancelled or refused and not "nothing to do".
            controller.setNoteItems(std::nullopt);
            ASSERT_TRUE(controller.deleteItems().has_value()); // no rows: an empty answer
            // Removes the notes that survived, so the next case starts from an empty store.
            select(notes);
            controller.deleteItemsWithoutConfirmation();
        }
    }
    // Each case queued exactly one answer, so none left over means that each case also prompted
    // for one.
    EXPECT_EQ(prompter->pendingAnswers(), 0);
}

TEST_F(NoteRowMenuControllerTest, DeletionClosesTheNotesWindowAndTellsTheDelegateLater)
{
    auto a = note(QStringLiteral("Open"));
    // The window is registered under the note's ID string, the key by which the test later finds
    // that it has been closed.
    const QString key = AlmanderID::AlmanderIDFromObject(a.get()).stringValue();
    QPointer<QWidget> window = LVWindowManager::sharedManager()->presentWithWindowKeepAliveViewControllerCreation(
        key, false, [] { return new QWidget; });
    // Confirms that the window is there beforehand; without this, the null check after the
    // deletion would prove nothing.
    ASSERT_NE(LVWindowManager::sharedManager()->windowController(key), nullptr);
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    select({a.get()});
    const std::optional<QList<AlmanderID>> deleted = controller.deleteItemsWithoutConfirmation();
    // The empty optional does not mean that nothing was deleted here: the note count is 0 at the
    // end of the test.
    EXPECT_FALSE(deleted.has_value());
    EXPECT_EQ(LVWindowManager::sharedManager()->windowController(key), nullptr);
    // The delegate must not hear of the deletion inside the call itself. The notification waits on
    // the main queue, and drainMainQueue() below lets it run.
    EXPECT_TRUE(delegate.told.isEmpty());
    drainMainQueue();
    EXPECT_EQ(delegate.told, QList<qsizetype>{1});
    EXPECT_EQ(noteCount(), 0);
    EXPECT_TRUE(prompter->questions.isEmpty());
}

} // namespace
