// The autocompleting field with a fake delegate: batches replace then append, the list's height
// (10 rows at most, with a scroll bar beyond), keys that never search, the list keys, the row
// text's two lines, the batch limit and batches after the list was closed.
#include "editors/KMDTextFieldWithAutocomplete.h"

#include <QApplication>
#include <QListView>
#include <QClipboard>
#include <QCompleter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace kmd_text_field_with_autocomplete_test {

using namespace Qt::StringLiterals;

namespace {

// Drives a real autocomplete field in a small window, with a delegate that only counts searches
// and records picks. The test itself plays the source of results: a key press makes the field ask
// the delegate, then the test hands in batches through completeWithItemsAndTitles. A batch is
// taken only after a key has started a search, so the tests that need a list press a letter first.
// Each test gets its own window, field and delegate, so counts and picks start empty.
class FakeDelegate : public KMDTextFieldWithAutocompleteProtocol {
public:
    void beginAutoCompleteForTextField(KMDTextFieldWithAutocomplete *) override { ++searches; }
    void textFieldSelectedObject(KMDTextFieldWithAutocomplete *, const QVariant &item) override { picked << item; }
    int searches = 0;
    QVariantList picked;
};

// The window owns the field as its child widget, so the fixture holds a plain pointer and never
// deletes it. Key clicks are sent straight to the field, so only tests that read the application's
// focus widget or move the focus call activate().
class AutocompleteFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 100);
        field = new KMDTextFieldWithAutocomplete(&window);
        field->setGeometry(10, 10, 200, 24);
        field->setAutocompleteDelegate(&delegate);
        window.show();
        field->setFocus();
    }
    // The window active and the field focused, as when the user types into it.
    void activate()
    {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
    }
    static QStringList numbered(int n)
    {
        // numbered(2) gives "Row 0" and "Row 1". No title has a comma, so each row is a single
        // line and all rows are equally high.
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << u"Row %1"_s.arg(i);
        return out;
    }
    // The item of a row is its own index, so a pick of the second row is recorded as 1.
    static QVariantList items(int n)
    {
        QVariantList out;
        for (int i = 0; i < n; ++i)
            out << i;
        return out;
    }
    QWidget window;
    KMDTextFieldWithAutocomplete *field = nullptr;
    FakeDelegate delegate;
};

TEST_F(AutocompleteFieldTest, TheFirstBatchAfterAKeyReplacesAndLaterOnesAppend)
{
    // Handed in before any key, so these two rows must be missing from the titles checked below.
    field->completeWithItemsAndTitles(items(2), numbered(2));
    QTest::keyClick(field, 'a');
    EXPECT_EQ(delegate.searches, 1);
    field->completeWithItemsAndTitles({u"x"_s}, {u"Cafe"_s});
    // No key comes between the two batches, so this one is added after "Cafe" instead of replacing
    // it.
    field->completeWithItemsAndTitles({u"y"_s}, {u"Bakery"_s});
    EXPECT_EQ(field->completionTitles(), (QStringList{u"Cafe"_s, u"Bakery"_s}));
    EXPECT_TRUE(field->isCompletionListShown());
    // The list has a width of its own: 250 under a field that is 200 wide.
    EXPECT_EQ(field->autocompleteWindow()->width(), 250);
    // Below the field.
    EXPECT_EQ(field->autocompleteWindow()->pos(), field->mapToGlobal(QPoint(0, field->height())));
    // An empty first batch hides the list.
    QTest::keyClick(field, 'b');
    field->completeWithItemsAndTitles({}, {});
    EXPECT_FALSE(field->isCompletionListShown());
}

TEST_F(AutocompleteFieldTest, TenRowsAtMostWithAScrollBarBeyond)
{
    QTest::keyClick(field, 'a');
    field->completeWithItemsAndTitles(items(3), numbered(3));
    // Measured from the list rather than written as a number, since the row height depends on the
    // fonts in use.
    const int rowHeight = field->autocompleteTableView()->sizeHintForRow(0);
    const int frame = 2 * field->autocompleteTableView()->frameWidth();
    EXPECT_EQ(field->autocompleteWindow()->height(), 3 * rowHeight + frame);
    QTest::keyClick(field, 'b');
    field->completeWithItemsAndTitles(items(25), numbered(25));
    // 25 rows are held but the height stops at 10, so the rest can be reached only by scrolling.
    EXPECT_EQ(field->autocompleteWindow()->height(), 10 * rowHeight + frame);
    QApplication::processEvents();
    EXPECT_TRUE(field->autocompleteTableView()->verticalScrollBar()->isVisible());
    // A batch is cut at 100 rows.
    field->completeWithItemsAndTitles(items(150), numbered(150));
    // No key came since the batch of 25, so this one is appended: 25 plus the first 100 of 150
    // makes 125.
    EXPECT_EQ(field->completionTitles().size(), 125);
}

TEST_F(AutocompleteFieldTest, ListKeysNeverStartASearch)
{
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return, Qt::Key_Enter,
                        Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Shift}) {
        QTest::keyClick(field, key);
        // Checked after each key, so a failure names the key that started a search.
        EXPECT_EQ(delegate.searches, 0) << key;
    }
    // A plain letter on the same field does search, which shows that the zeros above come from the
    // keys and not from a delegate that is never asked.
    QTest::keyClick(field, 'z');
    EXPECT_EQ(delegate.searches, 1);
}

TEST_F(AutocompleteFieldTest, DownSelectsReturnPicksEscapeAndBackspaceHide)
{
    QTest::keyClick(field, 'a');
    field->completeWithItemsAndTitles(items(3), numbered(3));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    // Nothing is selected at first, so the first Down reaches row 0 and the second reaches row 1.
    EXPECT_EQ(field->selectedRow(), 1);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(delegate.picked, QVariantList{1});
    EXPECT_FALSE(field->isCompletionListShown());

    // Escape is consumed only while the list shows.
    QTest::keyClick(field, 'b');
    field->completeWithItemsAndTitles(items(2), numbered(2));
    // Built and sent by hand because keyClick does not hand back the event, and isAccepted() has
    // to be read afterwards.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_FALSE(field->isCompletionListShown());
    // A new event, since the first one already carries its accepted flag. Qt passes a key event
    // that is not accepted on to the parent widget, so a window around the field can still act on
    // Escape.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &again);
    EXPECT_FALSE(again.isAccepted());

    // A batch that arrives after the list closed waits for the next key.
    field->completeWithItemsAndTitles(items(2), numbered(2));
    EXPECT_FALSE(field->isCompletionListShown());
    QTest::keyClick(field, 'c');
    field->completeWithItemsAndTitles(items(2), numbered(2));
    EXPECT_TRUE(field->isCompletionListShown());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(field->isCompletionListShown());
}

TEST_F(AutocompleteFieldTest, TabPicksTheSelectedRow)
{
    QTest::keyClick(field, 'a');
    field->completeWithItemsAndTitles({u"first"_s, u"second"_s}, {u"First"_s, u"Second"_s});
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Tab);
    // The delegate gets the item "first", not the title "First" that the row shows.
    EXPECT_EQ(delegate.picked, QVariantList{u"first"_s});
}

TEST_F(AutocompleteFieldTest, RowsSplitAtTheFirstCommaInBold13And12)
{
    // Only the first comma splits, and the space after it is dropped; the later comma stays in the
    // second line.
    EXPECT_EQ(QACAutocompleteTableRowView::linesOfTitle(u"1 Main St, Springfield, USA"_s),
              std::make_pair(u"1 Main St"_s, u"Springfield, USA"_s));
    EXPECT_EQ(QACAutocompleteTableRowView::linesOfTitle(u"Cafe"_s), std::make_pair(u"Cafe"_s, QString()));
    EXPECT_TRUE(QACAutocompleteTableRowView::boldFont().bold());
    EXPECT_EQ(QACAutocompleteTableRowView::boldFont().pixelSize(), 13);
    EXPECT_EQ(QACAutocompleteTableRowView::regularFont().pixelSize(), 12);
    // Two-line rows are taller than one-line rows.
    QTest::keyClick(field, 'a');
    field->completeWithItemsAndTitles(items(2), {u"Cafe"_s, u"1 Main St, Springfield"_s});
    // Only row 1 has a comma, so it alone gets the second line.
    EXPECT_GT(field->autocompleteTableView()->sizeHintForRow(1), field->autocompleteTableView()->sizeHintForRow(0));
}

} // namespace

namespace {

TEST_F(AutocompleteFieldTest, OneParagraphBreaksNeverEnterTheTextAndTabMovesOn)
{
    // Gives Tab another widget to move to.
    auto *next = new QPushButton(u"next"_s, &window);
    next->setGeometry(10, 50, 80, 24);
    next->show();
    QTest::keyClicks(field, u"ab"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    // The two letters started searches but no batch was handed in, so no list is open to take
    // Return or Enter, and neither key may add a line.
    EXPECT_EQ(field->text(), u"ab"_s);

    QApplication::clipboard()->setText(u"c\nd\r\ne\u2029f"_s);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Each break becomes one space, and the pair \r\n counts as a single break: "ab" plus the
    // pasted text gives "abc d e f".
    EXPECT_EQ(field->text(), u"abc d e f"_s);
    field->setText(u"one\ntwo"_s);
    EXPECT_EQ(field->text(), u"one two"_s);
    EXPECT_EQ(field->textCursor().position(), field->text().size());
    EXPECT_EQ(field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(field->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QTest::keyClick(field, Qt::Key_Tab);
    // The window's own focusWidget() is asked because it also answers while the window is not
    // active, unlike QApplication::focusWidget().
    EXPECT_EQ(window.focusWidget(), next);
    EXPECT_EQ(field->text(), u"one two"_s);
}

TEST_F(AutocompleteFieldTest, SettingTheTextIsNotAnEdit)
{
    QStringList edits;
    QObject::connect(field, &KMDTextFieldWithAutocomplete::textEdited, [&](const QString &t) { edits << t; });
    field->setText(u"set"_s);
    field->clear();
    QTest::keyClick(field, 'x');
    // Only the typed letter is reported. The signal carries the whole text, so "x" also shows that
    // clear() had emptied the field; otherwise it would be "setx".
    EXPECT_EQ(edits, QStringList{u"x"_s});
}

} // namespace

namespace {

TEST_F(AutocompleteFieldTest, TheListIsAnUnfilteredCompleterPopupThatHandsKeysToTheField)
{
    activate();
    // No title contains "zz", so a completer that filtered by the text would show no rows.
    QTest::keyClicks(field, u"zz"_s);
    field->completeWithItemsAndTitles(items(3), numbered(3));
    QCompleter *completer = field->completer();
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(completer->completionMode(), QCompleter::UnfilteredPopupCompletion);
    EXPECT_EQ(completer->popup(), field->autocompleteTableView());
    EXPECT_EQ(completer->widget(), field);
    // Every row shows, whatever the text.
    EXPECT_EQ(completer->popup()->model()->rowCount(), 3);
    EXPECT_TRUE(field->isCompletionListShown());
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->selectedRow(), -1);

    // Keys the popup receives go on into the field, releases included (they start searches).
    QWidget *popup = completer->popup();
    // Typing "zz" has already raised the count, so the check below compares with this value and
    // not with zero.
    const int before = delegate.searches;
    QTest::keyClick(popup, 'q');
    EXPECT_EQ(field->text(), u"zzq"_s);
    EXPECT_EQ(delegate.searches, before + 1);
    EXPECT_TRUE(field->isCompletionListShown());
    // Down from no row chooses the first one; Return picks it.
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(field->selectedRow(), 0);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(delegate.picked, QVariantList{0});
    EXPECT_FALSE(field->isCompletionListShown());

    // A click on a row picks that row.
    QTest::keyClick(field, 'r');
    field->completeWithItemsAndTitles(items(3), numbered(3));
    auto *view = field->autocompleteTableView();
    // visualRect() answers in viewport coordinates, and item views take their mouse input through
    // the viewport, so the click is sent there too.
    const QRect row2 = view->visualRect(view->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row2.center());
    // The 0 is left from the earlier Return; the click adds 2, the item of the third row.
    EXPECT_EQ(delegate.picked, (QVariantList{0, 2}));
    EXPECT_FALSE(field->isCompletionListShown());
    EXPECT_TRUE(field->completionItems().isEmpty());
}

TEST_F(AutocompleteFieldTest, FocusMovingAwayClosesTheList)
{
    auto *other = new QPushButton(u"other"_s, &window);
    other->setGeometry(10, 50, 80, 24);
    other->show();
    // Focus events reach the field only in an active window, and the list closes here because the
    // field loses focus.
    activate();
    QTest::keyClick(field, 'a');
    field->completeWithItemsAndTitles(items(2), numbered(2));
    ASSERT_TRUE(field->isCompletionListShown());
    other->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(field->isCompletionListShown());
    EXPECT_TRUE(field->completionItems().isEmpty());
    // A late batch waits for the next key.
    field->completeWithItemsAndTitles(items(2), numbered(2));
    EXPECT_FALSE(field->isCompletionListShown());
}

} // namespace

} // namespace kmd_text_field_with_autocomplete_test
