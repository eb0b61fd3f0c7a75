// The note window on a store note, offscreen: the note made once, typed text saved by Ctrl+S and
// the details timer, both empty-note rules, read-only notes, deletion elsewhere, the start-up
// registration.
#include "app/AppServices.h"
#include "model/KMCalNote.h"
#include "platform/objectstore/FetchRequest.h"
#include "noteviews/KMDNotesDetailEditorController.h"
#include "noteviews/KMDNotesEditorController.h"
#include "noteviews/NoteViewServices.h"
#include "richtext/LVRichTextEditorController.h"
#include "store/AlmanderID.h"
#include "support/LoggedLines.h"
#include "support/StoreTest.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

using km::ostore::ObjectRef;

namespace {

class NotesEditorTest : public km::test::StoreTest {
protected:
    void TearDown() override
    {
        window.reset();
        km::app::AppServices::shared().setNoteEditor(nullptr);
        StoreTest::TearDown();
    }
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
        window = std::make_unique<KMDNotesEditorController>();
        window->setErrorPresenter([this](const QString &m) { shownErrors << m; });
        window->setTimerIntervals(60, 0.05);
        if (id)
            window->setNoteAlmanderID(*id);
        window->resize(900, 500);
        window->show();
        drainMainQueue();
        QCoreApplication::processEvents();
        return window.get();
    }
    QTextEdit *textView() { return window->editorController()->textView(); }
    void type(const QString &text)
    {
        textView()->setFocus();
        QTest::keyClicks(textView(), text);
    }
    int noteCount()
    {
        km::ostore::FetchRequest request(QStringLiteral("KMCalNote"));
        return int(store()->objectsForFetchRequest(request).size());
    }
    KMCalNote *noteOf(KMDNotesEditorController *c)
    {
        return dynamic_cast<KMCalNote *>(store()->objectWithID(c->noteAlmanderID()->managedObjectID()));
    }

    std::unique_ptr<KMDNotesEditorController> window;
    QStringList shownErrors;
};

TEST_F(NotesEditorTest, ANewNoteIsStoredOnceAndTypedTextIsSavedByTheSaveCommand)
{
    KMDNotesEditorController *c = open();
    ASSERT_TRUE(c->noteAlmanderID());
    EXPECT_TRUE(c->isNewNote());
    EXPECT_EQ(noteCount(), 1);
    EXPECT_FALSE(c->noteAlmanderID()->managedObjectID().isTemporary());
    EXPECT_EQ(c->detailEditor()->titleField()->text(), QString());
    EXPECT_EQ(c->count(), 2);

    type(QStringLiteral("Buy bread"));
    c->handleSaveMenuItemWithMenuItem();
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
    EXPECT_EQ(n->dateToPinOnCalendar()->timeIntervalSinceReferenceDate(), day.timeIntervalSinceReferenceDate());
}

TEST_F(NotesEditorTest, AStoredNoteShowsItsTextAndTitleAndEmptyingItKeepsTheStoredText)
{
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Groceries"), QStringLiteral("<p>milk</p>"));
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
    EXPECT_FALSE(c->isNewNote());
    EXPECT_EQ(c->detailEditor()->titleField()->text(), QStringLiteral("Groceries"));
    EXPECT_TRUE(textView()->toPlainText().contains(QStringLiteral("milk")));
    const QString before = n->notes();

    textView()->selectAll();
    QTest::keyClick(textView(), Qt::Key_Delete);
    ASSERT_TRUE(textView()->toPlainText().isEmpty());
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("notes"),
                                                       [&] { c->handleSaveMenuItemWithMenuItem(); });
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
    EXPECT_TRUE(c->detailsTimerPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return n->title() == QStringLiteral("New title"); }, 5000));
    EXPECT_FALSE(c->detailsTimerPending());
    EXPECT_FALSE(c->detailEditor()->dirty());
    EXPECT_TRUE(n->notes().contains(QStringLiteral("text")));
}

TEST_F(NotesEditorTest, AReadOnlyNoteIsShownReadOnlyAndNeverSaved)
{
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Fixed"), QStringLiteral("<p>stay</p>"));
    n->setValue(u"readOnly", true);
    ASSERT_TRUE(store()->saveChanges().isNull());
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
    EXPECT_FALSE(c->editable());
    EXPECT_TRUE(textView()->isReadOnly());
    c->detailEditor()->setName(QStringLiteral("Changed"));
    EXPECT_FALSE(c->saveNote(true, false));
    EXPECT_EQ(n->title(), QStringLiteral("Fixed"));
}

TEST_F(NotesEditorTest, DeletingTheOpenNoteElsewhereClosesTheWindowWithoutASave)
{
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Gone"), QStringLiteral("<p>soon</p>"));
    KMDNotesEditorController *c = open(AlmanderID::AlmanderIDFromObject(n.get()));
    type(QStringLiteral("more"));
    store()->managedObjectContext()->deleteObject(n.get());
    ASSERT_TRUE(store()->saveChanges().isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->isVisible(); }, 5000));
    EXPECT_TRUE(c->isEditingCancelled());
    EXPECT_EQ(c->note(), nullptr);
    EXPECT_EQ(noteCount(), 0);
}

TEST_F(NotesEditorTest, TheRegisteredServiceMakesEditorsForNewAndStoredNotes)
{
    NoteViewServices::registerServices();
    km::app::INoteEditorService &service = km::app::AppServices::shared().noteEditor();
    ObjectRef<KMCalNote> n = storedNote(QStringLiteral("Open me"), QStringLiteral("<p>x</p>"));
    std::unique_ptr<QWidget> stored(service.makeNoteEditorControllerForNote(AlmanderID::AlmanderIDFromObject(n.get())));
    auto *c = qobject_cast<KMDNotesEditorController *>(stored.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->note(), n.get());
    std::unique_ptr<QWidget> fresh(service.makeNoteEditorController());
    EXPECT_NE(qobject_cast<KMDNotesEditorController *>(fresh.get()), nullptr);
}

} // namespace
