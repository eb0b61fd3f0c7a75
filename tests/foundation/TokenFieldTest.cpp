// The token field: the keys that make, select, remove and edit tokens, as a table of key scripts
// over one small delegate (upper-cased objects, "x" refused, editing strings only for "EDIT:"
// tokens), Return left to the window, the height from the tokens.
#include "foundation/TokenField.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Objects arrive upper-cased from the editing string, so typed "milk" is expected as "MILK" and
// the refusal below has to test for "X", not "x".
struct Delegate : TokenFieldDelegate {
    QVariant tokenFieldRepresentedObjectForEditingString(TokenField *, const QString &text) override { return text.toUpper(); }
    std::optional<QString> tokenFieldEditingStringForRepresentedObject(TokenField *, const QVariant &object) override
    {
        const QString text = object.toString();
        // nullopt marks the object as having no editing string, so a double click on "A" leaves it
        // a token. "EDIT:OLD" loses its five-character prefix and comes back as "old".
        if (!text.startsWith(u"EDIT:"))
            return std::nullopt;
        return text.mid(5).toLower();
    }
    QVariantList tokenFieldShouldAddObjectsAtIndex(TokenField *, const QVariantList &objects, int index) override
    {
        // The index is noted before the filter runs, so even a call whose objects are all refused
        // leaves an entry in the list.
        indexes << index;
        QVariantList kept;
        for (const QVariant &o : objects)
            if (o.toString() != u"X")
                kept << o;
        return kept;
    }
    std::optional<QStringList> tokenFieldCompletionsForSubstring(TokenField *, const QString &substring, int tokenIndex,
                                                                 int *) override
    {
        // Each request is stored as text and place, for example "d@3" for "d" typed after three
        // tokens.
        asked << QStringLiteral("%1@%2").arg(substring).arg(tokenIndex);
        // Only text starting with a small "d" gets a suggestion. The key scripts type nothing that
        // starts so, and run without suggestions from here.
        if (!substring.startsWith(u'd'))
            return std::nullopt;
        return QStringList{substring + u"-done"_s};
    }
    QList<int> indexes;
    QStringList asked;
};

// A window with the field and a second field to take the focus; it records the Return keys that
// reach it.
struct Window : QWidget {
    // The field and the line edit are children of the window, so QWidget's destructor deletes
    // them; the delegate is a plain member and goes earlier.
    Window()
    {
        auto *layout = new QVBoxLayout(this);
        field = new TokenField(this);
        field->setDelegate(&delegate);
        other = new QLineEdit(this);
        layout->addWidget(field);
        layout->addWidget(other);
        resize(300, 120);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Qt passes a key event on to the parent when the child ignores it, so this counts just
        // the Return keys that the focused child did not keep.
        if (event->key() == Qt::Key_Return)
            ++returnsReachingWindow;
        QWidget::keyPressEvent(event);
    }
    // Members are destroyed before the QWidget base deletes its children. Without this line the
    // field would, for a short while, hold a pointer to a delegate that is already gone.
    ~Window() override { field->setDelegate(nullptr); }
    Delegate delegate;
    TokenField *field = nullptr;
    QLineEdit *other = nullptr;
    int returnsReachingWindow = 0;
};

// Flattens the objects to strings so that a failed comparison prints readable lists.
QStringList tokensOf(const TokenField *field)
{
    QStringList out;
    for (const QVariant &v : field->objectValue())
        out << v.toString();
    return out;
}

// A script: text is typed, "<name>" is a key: Return, Tab, Comma, Back, Left, Right, Esc, Blur
// (another widget takes the focus), Edit0 / Edit1 (a double click on that token's chip).
void run(Window &w, const QString &script)
{
    // Typed text goes to this line wherever the focus is; named keys go to the focused widget
    // instead.
    QLineEdit *edit = w.field->editLine();
    static const QHash<QString, int> keys = {{u"Return"_s, Qt::Key_Return}, {u"Tab"_s, Qt::Key_Tab},
                                             {u"Comma"_s, Qt::Key_Comma},   {u"Back"_s, Qt::Key_Backspace},
                                             {u"Left"_s, Qt::Key_Left},     {u"Right"_s, Qt::Key_Right},
                                             {u"Esc"_s, Qt::Key_Escape}};
    qsizetype i = 0;
    while (i < script.size()) {
        // A stretch of text runs to the next "<" or to the end of the script. In "milk<Return>"
        // the first pass types the four letters and leaves i at 4, on the bracket.
        if (script[i] != u'<') {
            const qsizetype end = script.indexOf(u'<', i);
            const QString text = script.mid(i, end < 0 ? -1 : end - i);
            QTest::keyClicks(edit, text);
            i = end < 0 ? script.size() : end;
            continue;
        }
        // The name lies between the brackets, and i moves past ">" before the step is carried out.
        // Each "<" in a script needs its ">", since a missing one would give close as -1 and send
        // i back to 0.
        const qsizetype close = script.indexOf(u'>', i);
        const QString name = script.mid(i + 1, close - i - 1);
        i = close + 1;
        if (name == u"Blur") {
            // No key is pressed here: the focus change alone has to make the token.
            w.other->setFocus(Qt::OtherFocusReason);
        } else if (name.startsWith(u"Edit")) {
            // The digits after "Edit" are the chip's index, so "Edit1" clicks the second one. The
            // index must exist, because at() does not accept one out of range.
            QTest::mouseDClick(w.field->tokenButtons().at(name.mid(4).toInt()), Qt::LeftButton);
        } else {
            // The focus is looked up anew for each key, so that when one key moves the focus, the
            // next lands where a user's would. The edit line is the fallback when no widget has
            // the focus.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : edit;
            QTest::keyClick(target, Qt::Key(keys.value(name)));
        }
    }
}

TEST(TokenFieldTest, KeyScripts)
{
    // start holds the tokens before the script; the last three fields are what must be left after
    // it: the tokens, the selected index (-1 for none) and the text still in the edit line.
    struct Case {
        const char *name;
        QStringList start;
        QString script;
        QStringList tokens;
        int selected;
        QString pending;
    };
    // In the in-place case, "EDIT:OLD" opens as "old", "er" makes it "older", and Return puts
    // "OLDER" back at index 1. In the emptied case two Backspaces use up "ab", so Return has no
    // text and the token is dropped.
    const QList<Case> cases = {
        {"Return makes a token", {}, u"milk<Return>"_s, {u"MILK"_s}, -1, {}},
        {"Tab makes a token", {}, u"milk<Tab>"_s, {u"MILK"_s}, -1, {}},
        {"a comma makes a token and is not typed", {}, u"milk<Comma>eggs<Comma>"_s, {u"MILK"_s, u"EGGS"_s}, -1, {}},
        {"leaving the field makes a token", {}, u"milk<Blur>"_s, {u"MILK"_s}, -1, {}},
        {"spaces make nothing", {}, u"   <Return>"_s, {}, -1, u"   "_s},
        {"the delegate refuses a token", {u"A"_s}, u"x<Return>"_s, {u"A"_s}, -1, {}},
        {"Backspace selects the last token", {u"A"_s, u"B"_s}, u"<Back>"_s, {u"A"_s, u"B"_s}, 1, {}},
        {"a second Backspace removes it", {u"A"_s, u"B"_s}, u"<Back><Back>"_s, {u"A"_s}, -1, {}},
        {"Backspace in typed text only deletes", {u"A"_s}, u"bc<Back>"_s, {u"A"_s}, -1, u"b"_s},
        {"Left selects from the end", {u"A"_s, u"B"_s, u"C"_s}, u"<Left><Left>"_s, {u"A"_s, u"B"_s, u"C"_s}, 1, {}},
        {"Left stops at the first", {u"A"_s, u"B"_s}, u"<Left><Left><Left>"_s, {u"A"_s, u"B"_s}, 0, {}},
        {"Right past the last is the edit line", {u"A"_s, u"B"_s}, u"<Left><Right>"_s, {u"A"_s, u"B"_s}, -1, {}},
        {"Left then Backspace removes that token", {u"A"_s, u"B"_s, u"C"_s}, u"<Left><Left><Back>"_s, {u"A"_s, u"C"_s}, -1, {}},
        {"an editable token is edited in place", {u"A"_s, u"EDIT:OLD"_s, u"C"_s}, u"<Edit1>er<Return>"_s,
         {u"A"_s, u"OLDER"_s, u"C"_s}, -1, {}},
        {"emptied in place, the token goes", {u"EDIT:AB"_s, u"C"_s}, u"<Edit0><Back><Back><Return>"_s, {u"C"_s}, -1, {}},
        {"Escape gives the token back", {u"EDIT:AB"_s}, u"<Edit0>zz<Esc>"_s, {u"EDIT:AB"_s}, -1, {}},
        {"a token without an editing string stays", {u"A"_s}, u"<Edit0>"_s, {u"A"_s}, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case keeps selection, pending text and delegate records from
        // reaching the next one.
        Window w;
        w.show();
        // Keyboard focus needs an active window. If activation fails, the assertion leaves the
        // whole test, not just this case.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QVariantList start;
        for (const QString &s : c.start)
            start << s;
        w.field->setObjectValue(start);
        // Scripts begin with the focus in the edit line, which is what lets a leading Backspace or
        // Left act on the tokens.
        w.field->editLine()->setFocus(Qt::OtherFocusReason);
        run(w, c.script);
        EXPECT_EQ(tokensOf(w.field), c.tokens);
        EXPECT_EQ(w.field->selectedTokenIndex(), c.selected);
        EXPECT_EQ(w.field->editLine()->text(), c.pending);
    }
}

TEST(TokenFieldTest, ReturnWithNothingTypedReachesTheWindowAndTokensGoWhereTheyWereEdited)
{
    Window w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.field->editLine()->setFocus(Qt::OtherFocusReason);
    // The spy is connected before the first script, so its count covers both scripts: one change
    // for the token "A", none for the empty Return.
    QSignalSpy changes(w.field, &TokenField::tokensChanged);
    run(w, u"a<Return>"_s);
    EXPECT_EQ(w.returnsReachingWindow, 0) << "a Return that made a token is the field's";
    run(w, u"<Return>"_s);
    EXPECT_EQ(w.returnsReachingWindow, 1);
    EXPECT_EQ(changes.count(), 1);

    // The delegate hears the index of the edited token, not the end.
    w.field->setObjectValue({u"A"_s, u"EDIT:B"_s, u"C"_s});
    // Making "A" above has already recorded an index, which would spoil the exact comparison
    // below.
    w.delegate.indexes.clear();
    ASSERT_TRUE(w.field->beginEditingTokenAt(1));
    EXPECT_EQ(w.field->editLine()->text(), u"b"_s);
    EXPECT_EQ(w.field->editedTokenIndex(), 1);
    // isHidden() reports an explicit hide, so this holds for the chip itself and does not depend
    // on whether the window is showing.
    EXPECT_TRUE(w.field->tokenButtons().at(1)->isHidden());
    run(w, u"x<Return>"_s);
    // The text "bx" becomes "BX", which the delegate keeps, since it refuses the object "X" alone.
    EXPECT_EQ(w.delegate.indexes, QList<int>{1});
    EXPECT_EQ(tokensOf(w.field), (QStringList{u"A"_s, u"BX"_s, u"C"_s}));

    // Completions are asked for the token's place; Return on the chosen one makes the token.
    w.delegate.asked.clear();
    run(w, u"d"_s);
    // Three tokens stand before the edit line, so the new one would get index 3. The exact list
    // also shows that one typed letter asks once.
    EXPECT_EQ(w.delegate.asked, QStringList{u"d@3"_s});
    ASSERT_TRUE(w.field->completer()->popup()->isVisible());
    // The keys are sent to the popup, not the edit line: Down picks the single suggestion "d-done"
    // and Return accepts it, after which the delegate upper-cases it.
    QTest::keyClick(w.field->completer()->popup(), Qt::Key_Down);
    QTest::keyClick(w.field->completer()->popup(), Qt::Key_Return);
    // value() gives an empty string for a missing index, so a token that was not made shows up as
    // a failed comparison and not as an abort.
    EXPECT_EQ(tokensOf(w.field).value(3), u"D-DONE"_s);

    // With the list open and nothing chosen, Return still makes the typed text a token.
    run(w, u"dd"_s);
    ASSERT_TRUE(w.field->completer()->popup()->isVisible());
    // No Down comes first, so the suggestion "dd-done" must not be taken: the token is "DD".
    QTest::keyClick(w.field->completer()->popup(), Qt::Key_Return);
    EXPECT_EQ(tokensOf(w.field).value(4), u"DD"_s);
}

TEST(TokenFieldTest, HeightFollowsTheTokens)
{
    TokenField field;
    field.resize(200, 30);
    // The field is never shown, so the heights have to come from heightForWidth() alone. The empty
    // height is the base that twelve tokens must exceed.
    const int empty = field.heightForWidth(200);
    QVariantList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("token %1").arg(i);
    field.setObjectValue(many);
    EXPECT_GT(field.heightForWidth(200), empty);
    // The same tokens need more height at 200 than at 600, because fewer fit on a row.
    EXPECT_GT(field.heightForWidth(200), field.heightForWidth(600));
    // With no delegate set, the displayed text is the object's own string, and the index counts
    // from zero.
    EXPECT_EQ(field.displayStringAt(3), u"token 3"_s);
}

} // namespace
