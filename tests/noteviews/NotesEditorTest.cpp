// The note window on a store note, offscreen: the note made once, typed text saved by Ctrl+S and
// the details timer, both empty-note rules, read-only notes, deletion elsewhere, the start-up
// registration.
#include "app/AppServices.h"
#include "app/Popover.h"
#include "editors/KMEmojiKeyboardView.h"
#include "intermediary/BXTag.h"
#include "model/KMCalNote.h"
#include "platform/objectstore/FetchRequest.h"
#include "FakeAudioKit.h"
#include "foundation/FileManagerExpanded.h"
#include "model/KMCalAttachmentInfo.h"
#include "noteviews/KMDAudioNotesRecordController.h"
#include "noteviews/KMDNotesDetailEditorController.h"
#include "noteviews/KMDNotesEditorController.h"
#include "noteviews/NoteViewServices.h"
#include "foundation/TokenField.h"
#include "richtext/LVRichTextEditorController.h"
#include "store/AlmanderID.h"
#include "support/LoggedLines.h"
#include "support/StoreTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QUuid>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>

using km::ostore::ObjectRef;

namespace {

// Holds the one note window a test works with, on top of the store that StoreTest provides. Tests
// change notes through the window's widgets and then check the stored objects directly.
class NotesEditorTest : public km::test::StoreTest {
protected:
    void TearDown() override
    {
        // The window goes before the base class takes the store down, because closing it can still
        // touch its note, for example to delete an emptied one.
        window.reset();
        km::app::AppServices::shared().setNoteEditor(nullptr);
        StoreTest::TearDown();
    }
    // Saves at once, so the note has a permanent identifier before a window is opened on it. A
    // null answer from saveChanges means success.
    ObjectRef<KMCalNote> storedNote(const QString &title, const QString &html)
    {
        ObjectRef<KMCalNote> n = store()->managedObjectContext()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        n->setTitle(title);
        n->setNotes(html);
        EXPECT_TRUE(store()->saveChanges().isNull());
        return n;
    }
    // Shows the controller in a window of its own and lets the editor ask for its text.
    KMDNotesEditorController *open(std::optional<AlmanderID> id = std::nullopt)
    {
        // A window left from an earlier call is destroyed by this assignment, and pointers
        // returned for it are then dead.
        window = std::make_unique<KMDNotesEditorController>();
        // Collects the messages in a list, so tests can count how often the user was told.
        window->setErrorPresenter([this](const QString &m) { shownErrors << m; });
        // The short second interval lets the details timer fire soon after an edit, well inside
        // the waits of up to 60000 ms used below.
        window->setTimerIntervals(60, 0.05);
        // The identifier has to be set before the window is shown. Without one the window makes
        // and stores a new note.
        if (id)
            window->setNoteAlmanderID(*id);
        window->resize(900, 500);
        window->show();
        // The text arrives through queued work, so both the main queue and Qt's events are run
        // before a test reads or types anything.
        drainMainQueue();
        QCoreApplication::processEvents();
        return window.get();
    }
    QTextEdit *textView() { return window->editorController()->textView(); }
    void type(const QString &text)
    {
        // Focus goes to the text first, as it may be in the title or the tag field.
        textView()->setFocus();
        QTest::keyClicks(textView(), text);
    }
    int noteCount()
    {
        // Asks the store and not the window, so a second note made by mistake would be counted.
        km::ostore::FetchRequest request(QStringLiteral("KMCalNote"));
        return int(store()->objectsForFetchRequest(request).size());
    }
    // The controller must already have an identifier, since it is dereferenced unchecked. The
    // answer is null when the object isn't a KMCalNote, so callers test it before use.
    KMCalNote *noteOf(KMDNotesEditorController *c)
    {
        return dynamic_cast<KMCalNote *>(store()->objectWithID(c->noteAlmanderID()->managedObjectID()));
    }

    // Tests reset this early when they need the window closed before they reopen a note or delete
    // its objects.
    std::unique_ptr<KMDNotesEditorController> window;
    QStringList shownErrors;
};

TEST_F(NotesEditorTest, ANewNoteIsStoredOnceAndTypedTextIsSavedByTheSaveCommand)
{
    KMDNotesEditorController *c = open();
    ASSERT_TRUE(c->noteAlmanderID());
    EXPECT_TRUE(c->isNewNote());
    // The note exists in the store before anything is typed, and its identifier is already
    // permanent.
    EXPECT_EQ(noteCount(), 1);
    EXPECT_FALSE(c->noteAlmanderID()->managedObjectID().isTemporary());
    EXPECT_EQ(c->detailEditor()->titleField()->text(), QString());
    EXPECT_EQ(c->count(), 2);

    type(QStringLiteral("Buy bread"));
    c->handleSaveMenuItemWithMenuItem();
    // The first save ends the "new" state. It updates the note made on opening, so the count stays
    // at 1.
    EXPECT_FALSE(c->isNewNote());
    EXPECT_EQ(noteCount(), 1);
    KMCalNote *n = noteOf(c);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->notes().contains(QStringLiteral("Buy bread"))) << n->notes().toStdString();
    EXPECT_TRUE(shownErrors.isEmpty());
}

TEST_F(NotesEditorTest, ANewNoteTypedAndEmptiedAgainIsDeletedWhenTheWindowCloses)
{
    KMDNotesEditorController *c = open();
    ASSERT_EQ(noteCount(), 1);
    // One letter typed and removed leaves the text as empty as before, but the note has now been
    // edited. That is what separates this case from the untouched note in the next test, which is
    // kept.
    type(QStringLiteral("x"));
    QTest::keyClick(textView(), Qt::Key_Backspace);
    c->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(noteCount(), 0);
}

TEST_F(NotesEditorTest, ANewNoteClosedUntouchedIsKept)
{
    KMDNotesEditorController *c = open();
    c->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(noteCount(), 1);
}

// The window isn't shown here: setting the date and asking for the note is enough to get a pinned
// one.
TEST_F(NotesEditorTest, TheReferenceDatePinsANewNote)
{
    KMDNotesEditorController c;
    const km::Date day = km::Date::now();
    c.setReferenceDate(day);
    KMCalNote *n = c.note();
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->dateToPinOnCalendar());
    EXPECT_EQ(n->dateToPinOnCalendar()->timeIntervalSinceReferenceDate(), day.timeIntervalSinceReferenceDate());
    // A pinned note keeps its date.
    c.setReferenceDate(km::Date(day.timeIntervalSinceReferenceDate() + 86400));
    // The second date lies 86400 seconds, one day, later. The note must still carry the first.
    EXPECT_EQ(n->dateToPinOnCalendar()->timeIntervalSinceReferenceDate(), day.timeIntervalSinceReferenceDate());
}

TEST_F(NotesEditorTest, AStoredNoteShowsItsTextAndTitleAndEmptyingItKeepsTheStoredText)
{
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Groceries"), QStringLiteral("<p>milk</p>"));
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
    EXPECT_FALSE(c->isNewNote());
    EXPECT_EQ(c->detailEditor()->titleField()->text(), QStringLiteral("Groceries"));
    EXPECT_TRUE(textView()->toPlainText().contains(QStringLiteral("milk")));
    // Compared with the note's own text as loaded, so the check doesn't depend on how the HTML is
    // written.
    const QString before = n->notes();

    textView()->selectAll();
    QTest::keyClick(textView(), Qt::Key_Delete);
    ASSERT_TRUE(textView()->toPlainText().isEmpty());
    // The save runs inside the callback, so only the lines it logs itself are searched for the
    // protection message.
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("notes"),
                                                       [&] { c->handleSaveMenuItemWithMenuItem(); });
    // The editor is empty, yet the stored text is untouched: for a stored note without a
    // recording, an empty text isn't written over an existing one.
    EXPECT_EQ(n->notes(), before);
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Empty note save protection!")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(NotesEditorTest, ATitleEditIsSavedByTheDetailsTimer)
{
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Old"), QStringLiteral("<p>text</p>"));
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
    QLineEdit *title = c->detailEditor()->titleField();
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("New title"));
    // Typing in the title starts the timer. No save command follows, so the new title can reach
    // the note only through that timer, which runs while qWaitFor processes events.
    EXPECT_TRUE(c->detailsTimerPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return n->title() == QStringLiteral("New title"); }, 60000));
    EXPECT_FALSE(c->detailsTimerPending());
    EXPECT_FALSE(c->detailEditor()->dirty());
    // Saving the details must leave the note's text as it was.
    EXPECT_TRUE(n->notes().contains(QStringLiteral("text")));
}

TEST_F(NotesEditorTest, IconChoicesMarkTheDetailsDirtyOnlyWhenTheyChangeTheIcon)
{
    // The details pane works without a note window, so the dirty flag can be watched with no timer
    // saving and clearing it.
    KMDNotesDetailEditorController details;
    details.refreshFields();
    ASSERT_FALSE(details.dirty());
    EXPECT_EQ(details.iconLabel()->text(), QStringLiteral("(No Icon)"));
    details.emojiKeyBoardViewDidPressBackSpace(); // no icon: nothing
    EXPECT_FALSE(details.dirty());
    details.emojiKeyDidUseEmoji(QStringLiteral("🍞"));
    EXPECT_TRUE(details.dirty());
    EXPECT_EQ(details.icon(), std::optional<QString>(QStringLiteral("🍞")));
    EXPECT_EQ(details.iconLabel()->text(), QStringLiteral("🍞"));
    // Cleared by hand, so the next check sees only what choosing the same emoji again does.
    details.setDirty(false);
    details.emojiKeyDidUseEmoji(QStringLiteral("🍞")); // the same emoji
    EXPECT_FALSE(details.dirty());
    details.emojiKeyBoardViewDidPressBackSpace();
    EXPECT_TRUE(details.dirty());
    // Removing the icon gives no value at all, which is not the same as an empty string.
    EXPECT_EQ(details.icon(), std::nullopt);
}

TEST_F(NotesEditorTest, TheIconButtonOpensTheEmojiKeyboardAndAnEmojiClosesIt)
{
    // Must be declared before the pane. Locals are destroyed in reverse order, so the pane leaves
    // its parent first; the other way round the window would delete a child that lives on the
    // stack.
    QWidget window;
    KMDNotesDetailEditorController details;
    details.setParent(&window);
    details.refreshFields();
    window.show();
    details.iconLabel()->click();
    Popover *popover = details.emojiPickerPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isShown());
    auto *keyboard = qobject_cast<KMEmojiKeyboardView *>(popover->contentViewController());
    ASSERT_NE(keyboard, nullptr);
    keyboard->categoryChangedViaSegmentsBar(1); // Recent holds only back-space
    // The text is read before the click, because choosing an emoji closes the popover that shows
    // this keyboard.
    const QString emoji = keyboard->page()->buttons().first()->text();
    keyboard->page()->buttons().first()->click();
    EXPECT_EQ(details.icon(), std::optional<QString>(emoji));
    EXPECT_TRUE(details.dirty());
    // The choice also clears the controller's popover, so a null here means the picker is closed.
    EXPECT_EQ(details.emojiPickerPopover(), nullptr);
}

TEST_F(NotesEditorTest, TheLoadedPinnedDateLeavesTheDetailsCleanAndANewOneIsSavedWithTheIcon)
{
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Pinned"), QStringLiteral("<p>day</p>"));
    const km::Date pin = km::Date::fromQDateTime(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
    n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(pin));
    ASSERT_TRUE(store()->saveChanges().isNull());
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
    KMDNotesDetailEditorController *details = c->detailEditor();
    // Filling the date and the check box from the note changes those widgets, but loading must not
    // count as an edit.
    EXPECT_FALSE(details->dirty());
    EXPECT_TRUE(details->pinnedCheck()->isChecked());
    // Both sides are compared as moments in time, so the result doesn't depend on the local time
    // zone.
    EXPECT_EQ(details->dateToPin()->dateTime().toUTC(), pin.toQDateTime());

    details->emojiKeyDidUseEmoji(QStringLiteral("📌"));
    details->pinnedCheck()->setChecked(false);
    // Waits for the details timer again, as no save command is given. Unchecking the box has to
    // remove the date from the note, and the icon chosen just before goes with the same save.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !n->dateToPinOnCalendar(); }, 60000));
    EXPECT_EQ(n->icon(), QStringLiteral("📌"));
    EXPECT_EQ(n->title(), QStringLiteral("Pinned"));
}

TEST_F(NotesEditorTest, TheNoneItemOfTheNotebookMenuClearsTheNotebook)
{
    KMDNotesDetailEditorController details;
    details.setNotebook(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()));
    details.refreshFields();
    // An empty identifier together with an empty calendar identifier is what choosing "None"
    // passes on.
    details.groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(details.notebookMenuItemController(),
                                                                     AlmanderID(), km::ostore::ObjectID());
    EXPECT_TRUE(details.dirty());
    EXPECT_EQ(details.notebook(), std::nullopt);
    // The button still shows some text once the notebook is gone.
    EXPECT_FALSE(details.projectPopup()->text().isEmpty());
}

TEST_F(NotesEditorTest, TypedTagsMatchByPrefixOrAreStoredAtOnceAndTheMenuOffersTheOthers)
{
    // Inserted in a different order from the one expected below, so the list has to be sorted by
    // title and not by insertion.
    for (const char *title : {"world", "Work", "Home"}) {
        ObjectRef<> tag = store()->managedObjectContext()->insert(QStringLiteral("KMTag"));
        tag->setValue(u"title", QString::fromUtf8(title));
    }
    ASSERT_TRUE(store()->saveChanges().isNull());
    KMDNotesDetailEditorController details;
    QStringList titles;
    for (const auto &t : details.availableTags())
        titles << t->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Home"), QStringLiteral("Work"), QStringLiteral("world")}));
    EXPECT_TRUE(details.completionsForSubstring(QStringLiteral("w")).isEmpty()); // no tag in the field

    // "wo" fits both "Work" and "world" when case is ignored. The first in title order wins, so
    // "Work" goes into the field and no new tag is made.
    details.tokenField()->editLine()->setText(QStringLiteral("wo"));
    details.commitTypedTag();
    ASSERT_EQ(details.tags().size(), 1);
    EXPECT_EQ(details.tags().first()->title(), QStringLiteral("Work"));
    EXPECT_TRUE(details.dirty());
    // Now that the field holds a tag, completions are offered. "Work" is among them although it is
    // already in the field.
    EXPECT_EQ(details.completionsForSubstring(QStringLiteral("W")),
              (QStringList{QStringLiteral("Work"), QStringLiteral("world")}));

    // No stored title begins with "Garden", so committing it makes a tag: 3 stored before, 4
    // after.
    details.tokenField()->editLine()->setText(QStringLiteral("Garden"));
    details.commitTypedTag();
    ASSERT_EQ(details.tags().size(), 2);
    km::ostore::FetchRequest request(QStringLiteral("KMTag"));
    EXPECT_EQ(store()->objectsForFetchRequest(request).size(), 4); // stored before any note save
    // A permanent identifier shows that the new tag was saved, not just inserted.
    EXPECT_FALSE(details.tags().last()->almanderID().isTemporaryID());

    std::unique_ptr<QMenu> menu = details.tagMenu();
    QStringList offered;
    for (QAction *a : menu->actions())
        offered << a->text();
    // Four tags are stored and "Work" and "Garden" are in the field, which leaves these two.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Home"), QStringLiteral("world")}));
    // Each call takes the first tag still left out, so "Home" goes in and then "world", which has
    // moved up to the first place.
    details.tagSelectedFromMenu(details.tagsNotInField().value(0));
    details.tagSelectedFromMenu(details.tagsNotInField().value(0));
    menu = details.tagMenu();
    // With nothing left to offer, the menu has a single disabled entry instead of being empty.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions().first()->isEnabled());
}

TEST_F(NotesEditorTest, TheNotesTagsAreShownAndSaved)
{
    ObjectRef<> work = store()->managedObjectContext()->insert(QStringLiteral("KMTag"));
    work->setValue(u"title", QStringLiteral("Work"));
    ObjectRef<> home = store()->managedObjectContext()->insert(QStringLiteral("KMTag"));
    home->setValue(u"title", QStringLiteral("Home"));
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Tagged"), QStringLiteral("<p>t</p>"));
    // Only "Work" is on the note, so "Home" is the one tag left to add through the menu below.
    n->setToMany(u"tags", {work});
    ASSERT_TRUE(store()->saveChanges().isNull());
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
    ASSERT_EQ(c->detailEditor()->tags().size(), 1);
    c->detailEditor()->tagSelectedFromMenu(c->detailEditor()->tagsNotInField().value(0));
    c->handleSaveMenuItemWithMenuItem();
    // Choosing a tag changes the field; it is the save that writes the second tag to the note.
    EXPECT_EQ(n->tags().size(), 2);
}

// What is done in the tag field of a note tagged Work and Home, and the tags saved afterwards: the
// shown ones but those at the removed places, and the added ones.
struct TagFieldCase {
    const char *name;
    // Runs on the open field after its edit line has the focus.
    std::function<void(TokenField *)> edit;
    // Places as shown before the edit, not titles, because a case must hold whichever of the two
    // tags is shown first.
    QList<int> removedAt;
    QStringList added;
    // All tags in the store after the save: 3 as set up, and 4 only where the case makes a new
    // one.
    int storedTags;
};

TEST_F(NotesEditorTest, TagFieldEditsAreSavedWithTheNote)
{
    // Keeps only the pointer, which is enough because the cases pass string literals, and those
    // live as long as the program.
    auto typed = [](const char *text) {
        return [text](TokenField *field) {
            QTest::keyClicks(field->editLine(), QString::fromUtf8(text));
            QTest::keyClick(field->editLine(), Qt::Key_Return);
        };
    };
    auto removeAt = [](int index) {
        return [index](TokenField *field) {
            // A failed assertion leaves only this function and the test goes on after it, but the
            // access below is still skipped.
            ASSERT_LT(index, field->tokenButtons().size());
            // The click selects the token and the delete key then removes the selected one.
            field->tokenButtons().at(index)->click();
            QTest::keyClick(field->editLine(), Qt::Key_Delete);
        };
    };
    const QList<TagFieldCase> cases{
        {"backspace twice removes the last token", [](TokenField *field) {
             // It takes both presses to remove one token, so place 1 is the only one listed as
             // removed.
             QTest::keyClick(field->editLine(), Qt::Key_Backspace);
             QTest::keyClick(field->editLine(), Qt::Key_Backspace);
         }, {1}, {}, 3},
        {"delete removes the clicked token", removeAt(0), {0}, {}, 3},
        {"both removed leaves none", [removeAt](TokenField *field) {
             removeAt(0)(field);
             // Place 0 again: once the first token is gone, the other has moved into it.
             removeAt(0)(field);
         }, {0, 1}, {}, 3},
        {"a prefix adds the stored tag", typed("gar"), {}, {QStringLiteral("Garden")}, 3},
        {"a new name makes a tag", typed("Errands"), {}, {QStringLiteral("Errands")}, 4},
    };
    for (const TagFieldCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each case builds its own three tags and its own note, and deletes them at the end, so
        // the totals don't add up from case to case.
        ObjectRef<> work = store()->managedObjectContext()->insert(QStringLiteral("KMTag"));
        work->setValue(u"title", QStringLiteral("Work"));
        ObjectRef<> home = store()->managedObjectContext()->insert(QStringLiteral("KMTag"));
        home->setValue(u"title", QStringLiteral("Home"));
        ObjectRef<> garden = store()->managedObjectContext()->insert(QStringLiteral("KMTag"));
        garden->setValue(u"title", QStringLiteral("Garden"));
        ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Tagged"), QStringLiteral("<p>t</p>"));
        n->setToMany(u"tags", {work, home});
        ASSERT_TRUE(store()->saveChanges().isNull());

        KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
        TokenField *field = c->detailEditor()->tokenField();
        ASSERT_EQ(field->tokenButtons().size(), 2);
        EXPECT_FALSE(c->detailEditor()->dirty());
        // Read before the edit, since the removed places refer to this order.
        QStringList shown{field->displayStringAt(0), field->displayStringAt(1)};
        // Begins with the added titles and takes on the shown ones that stay. If "Home" and "Work"
        // are shown and place 1 is removed, "Home" is left; with "gar" typed, the result is
        // "Garden", "Home" and "Work".
        QStringList expected = tc.added;
        for (int i = 0; i < shown.size(); ++i)
            if (!tc.removedAt.contains(i))
                expected << shown.at(i);
        expected.sort();
        // Sorted only now, after the loop has used the places; sorting earlier would make them
        // point at other tags.
        shown.sort();
        EXPECT_EQ(shown, (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
        field->editLine()->setFocus();
        tc.edit(field);
        EXPECT_TRUE(c->detailEditor()->dirty());
        // The pane's tags and the field's tokens must agree before the save, as the edit was made
        // in the field alone.
        EXPECT_EQ(c->detailEditor()->tags().size(), field->objectValue().size());
        c->handleSaveMenuItemWithMenuItem();

        QStringList saved;
        // Read from the note itself and sorted, because the order in which its tags come back
        // isn't part of the check.
        for (const ObjectRef<> &tag : n->tags())
            saved << tag->value(u"title").toString();
        saved.sort();
        EXPECT_EQ(saved, expected);
        km::ostore::FetchRequest request(QStringLiteral("KMTag"));
        EXPECT_EQ(store()->objectsForFetchRequest(request).size(), tc.storedTags); // removing never deletes a tag

        // The window is closed before its note is deleted, so it can't react to the deletion or
        // save in the middle of the clean-up.
        window.reset();
        store()->managedObjectContext()->deleteObject(n.get());
        for (const ObjectRef<> &tag : store()->objectsForFetchRequest(request))
            store()->managedObjectContext()->deleteObject(tag.get());
        ASSERT_TRUE(store()->saveChanges().isNull());
    }
}

TEST_F(NotesEditorTest, AReadOnlyNoteIsShownReadOnlyAndNeverSaved)
{
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Fixed"), QStringLiteral("<p>stay</p>"));
    // Set and saved before opening, because the window takes its editable state from the note.
    n->setValue(u"readOnly", true);
    ASSERT_TRUE(store()->saveChanges().isNull());
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
    EXPECT_FALSE(c->editable());
    EXPECT_TRUE(textView()->isReadOnly());
    // Sets the name in code and so gets past the locked widgets. The refusal then has to come from
    // saveNote itself, which answers false and leaves the title alone.
    c->detailEditor()->setName(QStringLiteral("Changed"));
    EXPECT_FALSE(c->saveNote(true, false));
    EXPECT_EQ(n->title(), QStringLiteral("Fixed"));
}

TEST_F(NotesEditorTest, DeletingTheOpenNoteElsewhereClosesTheWindowWithoutASave)
{
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Gone"), QStringLiteral("<p>soon</p>"));
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
    // Leaves unsaved text in the window, so a save on closing would have something to write.
    type(QStringLiteral("more"));
    store()->managedObjectContext()->deleteObject(n.get());
    ASSERT_TRUE(store()->saveChanges().isNull());
    // The window learns of the deletion through the store and closes by itself while events are
    // processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->isVisible(); }, 60000));
    EXPECT_TRUE(c->isEditingCancelled());
    EXPECT_EQ(c->note(), nullptr);
    // A count of 0 shows that closing didn't bring the note back with the text typed above.
    EXPECT_EQ(noteCount(), 0);
}

TEST_F(NotesEditorTest, TheRegisteredServiceMakesEditorsForNewAndStoredNotes)
{
    NoteViewServices::registerServices();
    km::app::INoteEditorService &service = km::app::AppServices::shared().noteEditor();
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Open me"), QStringLiteral("<p>x</p>"));
    // The caller owns the widget the service returns, so each one is held in a unique_ptr.
    std::unique_ptr<QWidget> stored(service.makeNoteEditorControllerForNote(AlmanderID::AlmanderIDFromObject(n.get())));
    auto *c = qobject_cast<KMDNotesEditorController *>(stored.get());
    ASSERT_NE(c, nullptr);
    // The same object in memory, not just an equal note: editor and store share one context.
    EXPECT_EQ(c->note(), n.get());
    std::unique_ptr<QWidget> fresh(service.makeNoteEditorController());
    EXPECT_NE(qobject_cast<KMDNotesEditorController *>(fresh.get()), nullptr);
}

// ---- the voice note ----

class NotesEditorVoiceTest : public NotesEditorTest {
protected:
    void SetUp() override
    {
        NotesEditorTest::SetUp();
        // The kit is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing. The usual one would delete a member.
        km::audio::AudioKit::setShared(std::shared_ptr<km::audio::AudioKit>(&kit, [](km::audio::AudioKit *) {}));
    }
    void TearDown() override
    {
        // The base class destroys the window first, and only then is the kit withdrawn, so no
        // window outlives the kit it records with.
        NotesEditorTest::TearDown();
        km::audio::AudioKit::setShared(nullptr);
    }
    static bool spinUntil(const std::function<bool()> &done, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asks once more after the loop, so a condition met in the very last round still counts
        // although the time is up.
        return done();
    }
    // Starts a recording; answers its temporary file.
    QString startRecording(KMDNotesEditorController *c)
    {
        // The same button starts and stops a recording, so calls of startRecording and
        // stopRecording must alternate.
        c->recordController()->recordButton()->click();
        return c->recordController()->voiceNoteURL().value_or(QString());
    }
    void stopRecording(KMDNotesEditorController *c)
    {
        c->recordController()->recordButton()->click();
        // Either sign will do: the details timer may save the recording and clear the dirty flag
        // between two looks, but the duration remains. A failure here ends only this helper, not
        // the test that called it.
        ASSERT_TRUE(spinUntil([&] { return c->recordController()->dirty() || c->recordController()->duration() > 0; }));
    }
    KMCalAttachmentInfo *onlyAttachment(KMCalNote *n)
    {
        const km::ostore::ObjectList attachments = n->toMany(u"attachments");
        // Null stands for no attachment, for more than one and for one of another type, so a
        // non-null answer also proves that nothing was stored twice.
        return attachments.size() == 1 ? dynamic_cast<KMCalAttachmentInfo *>(attachments.first().get()) : nullptr;
    }
    FakeAudioKit kit;
};

// A new, otherwise empty note: the ended recording is saved by the details timer into the
// documents folder as its voice attachment, and the note opens again with it.
TEST_F(NotesEditorVoiceTest, ARecordingIsMovedIntoTheDocumentsFolderAndReopensRecorded)
{
    KMDNotesEditorController *c = open();
    const QString temporary = startRecording(c);
    ASSERT_FALSE(temporary.isEmpty());
    stopRecording(c);
    // No save command is given: the flag is cleared by the save that the details timer makes.
    ASSERT_TRUE(spinUntil([&] { return !c->recordController()->dirty(); }));
    KMCalNote *n = noteOf(c);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->value(u"isVoiceNote").toBool());
    KMCalAttachmentInfo *attachment = onlyAttachment(n);
    ASSERT_NE(attachment, nullptr);
    // The recording keeps its file name and changes only its folder, so the target can be worked
    // out from the temporary path.
    const QString target = QDir(almanderDocumentsDirectory()).filePath(QFileInfo(temporary).fileName());
    EXPECT_EQ(attachment->relativePath(), QFileInfo(temporary).fileName());
    EXPECT_EQ(attachment->filePathURL(), QUrl::fromLocalFile(target));
    EXPECT_TRUE(QFileInfo(target).isFile());
    // The temporary file has to be gone, which tells a move from a copy.
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(attachment->value(u"fileAttributes").toMap().value(QStringLiteral("duration")).toLongLong(), 2);
    // Compared with the file in its final place, so the attachment must describe what is really
    // stored there.
    EXPECT_EQ(attachment->value(u"fileSize").toLongLong(), QFileInfo(target).size());
    EXPECT_FALSE(attachment->title().isEmpty());
    // The recorder now points at the moved file; with the old path the next save would look for a
    // file that is gone.
    EXPECT_EQ(c->recordController()->voiceNoteURL(), target);
    EXPECT_EQ(noteCount(), 1);

    // Saving again keeps the file in place and adds nothing.
    type(QStringLiteral("Call back"));
    c->handleSaveMenuItemWithMenuItem();
    // The text save also passes through the voice part, which has to recognise a recording already
    // in place.
    EXPECT_EQ(n->toMany(u"attachments").size(), 1);
    EXPECT_TRUE(shownErrors.isEmpty());

    // Copied out before the reset, because the controller is destroyed with the window.
    const AlmanderID id = *c->noteAlmanderID();
    window.reset();
    KMDNotesEditorController *again = open(id);
    EXPECT_EQ(again->recordController()->state(), KMDAudioNotesRecordController::State::Recorded);
    EXPECT_EQ(again->recordController()->voiceNoteURL(), target);
    // A note that already has its recording can't be recorded over.
    EXPECT_FALSE(again->recordController()->recordButton()->isEnabled());
    window.reset();
    // Removed only after the window that refers to it is closed.
    QFile::remove(target);
}

// The move is refused (a folder holds the name): the voice part is not saved, the recording
// stays where it is and dirty, the user is told once; a later save stores it.
TEST_F(NotesEditorVoiceTest, ARefusedMoveKeepsTheRecordingAndTellsTheUserOnce)
{
    ObjectRef<KMCalNote> stored = storedNote(QStringLiteral("Memo"), QStringLiteral("<p>text</p>"));
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(stored.get()));
    const QString temporary = startRecording(c);
    const QString target = QDir(almanderDocumentsDirectory()).filePath(QFileInfo(temporary).fileName());
    // A folder at the exact target path makes the move fail. It is created before the recording
    // stops, so the first save already runs into it.
    ASSERT_TRUE(QDir().mkpath(target));
    stopRecording(c);
    for (int i = 0; i < 2; ++i) {
        // The result is ignored: the wait only lets a pending details save run before the command
        // makes its own attempt.
        spinUntil([&] { return !c->detailsTimerPending(); });
        c->handleSaveMenuItemWithMenuItem();
    }
    EXPECT_FALSE(stored->value(u"isVoiceNote").toBool());
    EXPECT_TRUE(stored->toMany(u"attachments").isEmpty());
    EXPECT_TRUE(QFileInfo(temporary).isFile());
    // Still dirty and still at the temporary path, so the next save can try the move again and no
    // recording is lost.
    EXPECT_TRUE(c->recordController()->dirty());
    EXPECT_EQ(c->recordController()->voiceNoteURL(), temporary);
    // The command alone tries twice, yet only one message is shown.
    EXPECT_EQ(shownErrors.size(), 1);

    ASSERT_TRUE(QDir(target).removeRecursively());
    // With the folder gone, the same command succeeds with no new recording. The message count
    // below stays at 1.
    c->handleSaveMenuItemWithMenuItem();
    EXPECT_TRUE(stored->value(u"isVoiceNote").toBool());
    ASSERT_NE(onlyAttachment(stored.get()), nullptr);
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_FALSE(c->recordController()->dirty());
    EXPECT_EQ(shownErrors.size(), 1);
    window.reset();
    QFile::remove(target);
}

// A note's text removed entirely is saved when a recording is there (no empty-save protection).
TEST_F(NotesEditorVoiceTest, AnEmptiedTextIsSavedWhenTheNoteHasARecording)
{
    ObjectRef<KMCalNote> stored = storedNote(QStringLiteral("Memo"), QStringLiteral("<p>text</p>"));
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(stored.get()));
    startRecording(c);
    stopRecording(c);
    // The same steps as in the test of the stored note "Groceries", where the old text is kept.
    // The recording makes the difference: the note still has content, so the empty text is
    // written.
    textView()->selectAll();
    QTest::keyClick(textView(), Qt::Key_Delete);
    c->handleSaveMenuItemWithMenuItem();
    EXPECT_TRUE(stored->value(u"isVoiceNote").toBool());
    EXPECT_FALSE(stored->notes().contains(QStringLiteral("text")));
    // Asked after the save, so it names the file that has to be removed, and before the reset,
    // while the controller still exists.
    const QString file = c->recordController()->voiceNoteURL().value_or(QString());
    window.reset();
    QFile::remove(file);
}

} // namespace
