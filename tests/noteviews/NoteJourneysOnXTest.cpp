// The note window on a real X server (NotesUnderXvfb runs these; they skip elsewhere), with the
// Today list as the status item's popover hosts it: notes written with formats, closed, found in
// the Today list, reopened by a double click and edited again; a synced note's check boxes; the
// editor's keys; the toolbar's font and size boxes and the pinned date as shown.
#include "../editors/OnX.h"

#include "app/AppServices.h"
#include "app/LVWindowManager.h"
#include "focus/FocusStoreTest.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/TodayNavigationController.h"
#include "foundation/FileManagerExpanded.h"
#include "model/KMCalNote.h"
#include "notes/NSAttributedStringLarvickHTML.h"
#include "notes/KMCalNoteAttributedNotes.h"
#include "noteviews/KMDNotesDetailEditorController.h"
#include "noteviews/KMDNotesEditorController.h"
#include "noteviews/NoteViewServices.h"
#include "platform/objectstore/FetchRequest.h"
#include "richtext/LVAttachments.h"
#include "richtext/LVCheckboxAttachmentCell.h"
#include "richtext/LVRichTextEditorController.h"
#include "store/AlmanderID.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace note_journeys_on_x_test {

using namespace km::test::onx;
using km::ostore::ObjectRef;

QString nameOf(const QWidget *w)
{
    return w ? QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() : QStringLiteral("none");
}

// What a user sees of a note's text: per paragraph its list style and its runs with bold, italic,
// underline and strikethrough; check boxes and pictures as objects. Fonts and sizes are left out
// (the note font fills in those the text does not name).
QString shown(const QTextDocument *doc)
{
    QStringList lines;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QStringList runs;
        const QString list = block.blockFormat().stringProperty(LVTextProperty::ListMarkerFormat);
        if (!list.isEmpty())
            runs << QStringLiteral("<%1>").arg(list);
        QString pending;
        QString pendingFlags;
        auto flush = [&] {
            if (!pending.isEmpty())
                runs << pending + (pendingFlags.isEmpty() ? QString() : QLatin1Char('{') + pendingFlags + QLatin1Char('}'));
            pending.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            const LVAttachmentKind kind = attachmentKind(f);
            if (kind != LVAttachmentKind::None) {
                flush();
                runs << (kind == LVAttachmentKind::Checkbox
                             ? (LVCheckboxAttachmentCell::checked(f) ? QStringLiteral("[box:on]") : QStringLiteral("[box:off]"))
                         : kind == LVAttachmentKind::Picture ? QStringLiteral("[picture]")
                                                             : QStringLiteral("[rule]"));
                continue;
            }
            QString flags;
            if (f.fontWeight() >= QFont::Bold)
                flags += u'b';
            if (f.fontItalic())
                flags += u'i';
            if (f.fontUnderline())
                flags += u'u';
            if (f.fontStrikeOut())
                flags += u's';
            if (flags != pendingFlags)
                flush();
            pendingFlags = flags;
            pending += fragment.text();
        }
        flush();
        lines << runs.join(QLatin1Char(' ')).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// One step of a journey, in the note's text view.
struct Step {
    enum Kind { Type, Key, ListStyle, PastePicture } kind;
    QString value; // the text, the xdotool key, or the list item's title
};
Step typed(const char *text) { return {Step::Type, QString::fromUtf8(text)}; }
Step key(const char *name) { return {Step::Key, QString::fromLatin1(name)}; }
Step listStyle(const char *title) { return {Step::ListStyle, QString::fromUtf8(title)}; }

class NoteJourneysOnX : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        if (!onX())
            GTEST_SKIP() << "runs on Xvfb through NotesUnderXvfb";
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        // The user has switched on "Show Notes" in the Focus preferences (it is off by default).
        setWanted({QStringLiteral("KMTodayShowEvents"), QStringLiteral("KMTodayShowNotes")});
        NoteViewServices::registerServices();
        registered = true;
    }
    void TearDown() override
    {
        for (const QString &id : std::as_const(windowIds))
            LVWindowManager::sharedManager()->closeWindow(id);
        QCoreApplication::processEvents();
        today.reset();
        if (registered)
            km::app::AppServices::shared().setNoteEditor(nullptr);
        FocusStoreTest::TearDown();
    }
    void showToday()
    {
        today = std::make_unique<QWidget>();
        today->setGeometry(40, 40, 380, 640);
        nav = new TodayNavigationController(today.get());
        nav->resize(380, 640);
        auto *back = new QPushButton(QStringLiteral("Back"), nav);
        nav->setBackButton(back);
        list = new KMDCalendarFocusDayItemsController;
        nav->setRootViewController(list);
        ASSERT_TRUE(activate(today.get()));
        list->jumpToDate(day(0));
        waitFor([this] { return list->shownDate() && !list->loadingDate(); });
    }
    QModelIndex rowOf(const QString &title) const
    {
        return list->model()
            ->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }
    // The note window shown for the identifier, activated.
    KMDNotesEditorController *windowFor(const QString &identifier)
    {
        QWidget *w = nullptr;
        waitFor([&] {
            w = LVWindowManager::sharedManager()->windowController(identifier);
            return w && w->isVisible();
        });
        EXPECT_TRUE(w) << "no note window " << identifier.toStdString();
        if (!w)
            return nullptr;
        if (!windowIds.contains(identifier))
            windowIds << identifier;
        w->move(440, 40);
        EXPECT_TRUE(activate(w));
        auto *c = w->findChild<KMDNotesEditorController *>();
        EXPECT_TRUE(c);
        if (c)
            waitFor([c] { return c->editorController()->textView()->isVisible(); });
        return c;
    }
    // "New Note" of a day in the mini-month: a fresh window, the note pinned to the day's start.
    KMDNotesEditorController *newNoteForToday()
    {
        const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const km::Date start = km::beginningOfDay(km::Date::now());
        LVWindowManager::sharedManager()->presentWithWindowKeepAliveViewControllerCreation(identifier, false, [start] {
            return km::app::AppServices::shared().noteEditor().makeNoteEditorControllerWithReferenceDate(start);
        });
        return windowFor(identifier);
    }
    // A double click on the note's row in the Today list.
    KMDNotesEditorController *reopenFromToday(const QString &title, const AlmanderID &id)
    {
        waitFor([&] { return rowOf(title).isValid(); });
        const QModelIndex row = rowOf(title);
        EXPECT_TRUE(row.isValid()) << "no row " << title.toStdString();
        if (!row.isValid())
            return nullptr;
        EXPECT_TRUE(activate(today.get()));
        auto *view = list->outlineView();
        view->scrollTo(row);
        EXPECT_TRUE(clickAt(view->viewport()->mapToGlobal(view->visualRect(row).center()), true));
        return windowFor(id.stringValue());
    }
    // Closes the note's window as its close button does; the note is saved on the way.
    void closeWindowOf(KMDNotesEditorController *c)
    {
        QPointer<QWidget> w = c->window();
        ASSERT_TRUE(w);
        w->close();
        waitFor([&] { return !w || !w->isVisible(); });
        QCoreApplication::processEvents();
        drainMainQueue();
    }
    QTextEdit *textOf(KMDNotesEditorController *c) { return c->editorController()->textView(); }
    // What a step can change: the focus, the title, the text, the selection, the format toggles.
    QString signature(KMDNotesEditorController *c)
    {
        LVRichTextEditorController *e = c->editorController();
        const QTextCursor cursor = e->textView()->textCursor();
        return QStringList{nameOf(QApplication::focusWidget()), c->detailEditor()->titleField()->text(),
                           e->textView()->toPlainText(), QString::number(cursor.position()), QString::number(cursor.anchor()),
                           QString::number(e->boldButton()->isChecked()), QString::number(e->italicsButton()->isChecked()),
                           QString::number(e->underlineButton()->isChecked()), shown(e->textView()->document())}
            .join(u'|');
    }
    void run(KMDNotesEditorController *c, const Step &step)
    {
        const QString before = signature(c);
        runStep(c, step);
        // The server's input has reached the window once it shows (bounded: the check after the
        // step tells what went wrong).
        if (step.kind == Step::Type)
            waitFor([&] {
                return c->detailEditor()->titleField()->text().contains(step.value)
                       || textOf(c)->toPlainText().contains(step.value);
            }, 20000);
        else if (step.value != QLatin1String("ctrl+s"))
            waitFor([&] { return signature(c) != before; }, 60000);
    }
    void runStep(KMDNotesEditorController *c, const Step &step)
    {
        switch (step.kind) {
        case Step::Type:
            ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), step.value}));
            break;
        case Step::Key:
            ASSERT_TRUE(xdotool({QStringLiteral("key"), step.value}));
            break;
        case Step::ListStyle: {
            // The list pop-up, clicked open, and its item clicked.
            QComboBox *box = c->editorController()->listMenuButton();
            ASSERT_TRUE(clickAt(box->mapToGlobal(box->rect().center())));
            waitFor([box] { return box->view()->isVisible(); }, 60000);
            ASSERT_TRUE(box->view()->isVisible());
            const int item = box->findText(step.value);
            ASSERT_GE(item, 0) << step.value.toStdString();
            const QModelIndex index = box->model()->index(item, 0);
            box->view()->scrollTo(index);
            ASSERT_TRUE(clickAt(box->view()->viewport()->mapToGlobal(box->view()->visualRect(index).center())));
            waitFor([box] { return !box->view()->isVisible(); }, 60000);
            // The text keeps the keyboard.
            waitFor([&] { return textOf(c)->hasFocus(); }, 60000);
            ASSERT_TRUE(textOf(c)->hasFocus()) << nameOf(QApplication::focusWidget()).toStdString();
            break;
        }
        case Step::PastePicture: {
            QImage picture(24, 16, QImage::Format_RGB32);
            picture.fill(QColor(200, 40, 40));
            auto *data = new QMimeData;
            data->setImageData(picture);
            QGuiApplication::clipboard()->setMimeData(data);
            waitFor([] { return QGuiApplication::clipboard()->mimeData()->hasImage(); }, 60000);
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
            break;
        }
        }
    }
    KMCalNote *stored(const AlmanderID &id) { return dynamic_cast<KMCalNote *>(store()->objectWithID(id.managedObjectID())); }
    // The stored note HTML read back by the note HTML reader, as the user would see it.
    QString shownFromStore(const AlmanderID &id)
    {
        KMCalNote *n = stored(id);
        if (!n)
            return QStringLiteral("(no note)");
        const std::unique_ptr<QTextDocument> text = attributedNotes(*n);
        return text ? shown(text.get()) : QStringLiteral("(unreadable)");
    }

    bool registered = false;
    std::unique_ptr<QWidget> today;
    TodayNavigationController *nav = nullptr;
    KMDCalendarFocusDayItemsController *list = nullptr;
    QStringList windowIds;
};

struct Journey {
    const char *name;
    const char *title;
    QList<Step> steps;
    const char *expected; // shown() of the text after the steps
    const char *storedPart; // a part of the stored HTML
};

// A note written with formats in a new window, closed, found in the Today list, reopened by a
// double click with its formats, edited at its end, closed and reopened again.
TEST_F(NoteJourneysOnX, NotesAreWrittenFoundInTheTodayListAndReopenedWithTheirFormats)
{
    const QList<Journey> journeys{
        {"bold and italic words", "Formats",
         {typed("Plain "), key("ctrl+b"), typed("bold"), key("ctrl+b"), typed(" and "), key("ctrl+i"), typed("slanted"),
          key("ctrl+i")},
         "Plain  bold{b}  and  slanted{i}", "font-weight"},
        {"a numbered list", "Numbered",
         {listStyle("1. 2. 3."), typed("one"), key("Return"), typed("two")},
         "<{decimal}.> \\t1.\\tone\n<{decimal}.> \\t2.\\ttwo", "1."},
        {"underline, then a bullet list ended by a second Return", "Bullets",
         {key("ctrl+u"), typed("under"), key("ctrl+u"), key("Return"), listStyle("\u2022"), typed("milk"), key("Return"),
          typed("eggs"), key("Return"), key("Return"), typed("done")},
         "under{u}\n<{disc}> \\t\u2022\\tmilk\n<{disc}> \\t\u2022\\teggs\ndone", "milk"},
        {"a pasted picture", "Picture",
         {typed("look "), {Step::PastePicture, {}}, typed(" here")},
         "look  [picture]  here", "<img src=\"-LV-"},
    };
    showToday();
    for (const Journey &j : journeys) {
        SCOPED_TRACE(j.name);
        KMDNotesEditorController *c = newNoteForToday();
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->noteAlmanderID());
        const AlmanderID id = *c->noteAlmanderID();
        waitFor([&] { return QApplication::focusWidget() == c->detailEditor()->titleField(); }, 60000);
        ASSERT_EQ(QApplication::focusWidget(), c->detailEditor()->titleField());
        run(c, typed(j.title));
        run(c, key("Tab"));
        waitFor([&] { return textOf(c)->hasFocus(); }, 60000);
        ASSERT_TRUE(textOf(c)->hasFocus()) << nameOf(QApplication::focusWidget()).toStdString();
        for (const Step &step : j.steps)
            run(c, step);
        const QString written = shown(textOf(c)->document());
        EXPECT_EQ(written, QString::fromUtf8(j.expected));
        closeWindowOf(c);

        KMCalNote *n = stored(id);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->title(), QString::fromUtf8(j.title));
        EXPECT_TRUE(n->notes().contains(QString::fromUtf8(j.storedPart))) << n->notes().toStdString();
        EXPECT_EQ(shownFromStore(id), written);

        KMDNotesEditorController *again = reopenFromToday(QString::fromUtf8(j.title), id);
        ASSERT_TRUE(again);
        EXPECT_EQ(shown(textOf(again)->document()), written);
        textOf(again)->setFocus();
        run(again, key("ctrl+End"));
        run(again, typed("!"));
        const QString edited = shown(textOf(again)->document());
        EXPECT_TRUE(edited.contains(u'!') && edited != written) << edited.toStdString();
        closeWindowOf(again);
        EXPECT_EQ(shownFromStore(id), edited);

        KMDNotesEditorController *third = reopenFromToday(QString::fromUtf8(j.title), id);
        ASSERT_TRUE(third);
        EXPECT_EQ(shown(textOf(third)->document()), edited);
        closeWindowOf(third);
    }
}

// A note that came from a sync with check boxes: shown as boxes, a click checks one, undo takes
// the click back, and the saved note HTML holds the boxes' states.
TEST_F(NoteJourneysOnX, ASyncedNotesCheckBoxesShowAndToggleWithUndo)
{
    ObjectRef<KMCalNote> n = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    n->setTitle(QStringLiteral("Groceries"));
    n->setNotes(QStringLiteral("<div><en-todo/>milk</div><div><en-todo checked=\"true\"/>eggs</div>"));
    n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(day(0)));
    n->setValue(u"lastModifiedDate", QVariant::fromValue(km::Date::now()));
    save();
    const AlmanderID id = AlmanderID::AlmanderIDFromObject(n.get());
    showToday();
    KMDNotesEditorController *c = reopenFromToday(QStringLiteral("Groceries"), id);
    ASSERT_TRUE(c);
    QTextEdit *text = textOf(c);
    EXPECT_EQ(shown(text->document()), "[box:off] milk\n[box:on] eggs");

    QTextCursor at(text->document());
    at.setPosition(text->document()->firstBlock().position());
    const QRect caret = text->cursorRect(at);
    const QPoint box = text->viewport()->mapToGlobal(QPoint(caret.x() + 8, caret.center().y()));
    ASSERT_TRUE(clickAt(box));
    waitFor([&] { return shown(text->document()).startsWith(QLatin1String("[box:on]")); }, 60000);
    EXPECT_EQ(shown(text->document()), "[box:on] milk\n[box:on] eggs");
    run(c, key("ctrl+z"));
    EXPECT_EQ(shown(text->document()), "[box:off] milk\n[box:on] eggs");
    run(c, key("ctrl+shift+z"));
    EXPECT_EQ(shown(text->document()), "[box:on] milk\n[box:on] eggs");
    closeWindowOf(c);
    EXPECT_EQ(n->notes().count(QStringLiteral("<en-todo checked=\"true\" />")), 2) << n->notes().toStdString();
    EXPECT_EQ(shownFromStore(id), "[box:on] milk\n[box:on] eggs");
}

// The editor's keys in the note window, each as its toolbar control (or the Part's command) acts.
TEST_F(NoteJourneysOnX, TheEditorsKeysFormatTheText)
{
    struct Shortcut {
        const char *name;
        QList<Step> steps;
        const char *expected;
    };
    const QList<Shortcut> shortcuts{
        {"Ctrl+B", {key("ctrl+b"), typed("bold")}, "bold{b}"},
        {"Ctrl+I", {key("ctrl+i"), typed("italic")}, "italic{i}"},
        {"Ctrl+U", {key("ctrl+u"), typed("under")}, "under{u}"},
        {"Ctrl+B over a selection", {typed("word"), key("shift+Home"), key("ctrl+b")}, "word{b}"},
        {"Ctrl+B twice", {key("ctrl+b"), key("ctrl+b"), typed("plain")}, "plain"},
        {"Tab indents", {key("Tab"), typed("in")}, "\\tin"},
        {"Shift+Tab outdents", {key("Tab"), key("Tab"), typed("x"), key("shift+Tab")}, "\\tx"},
        {"Return in a list adds the next marker", {listStyle("a. b. c."), typed("p"), key("Return"), typed("q")},
         "<{lower-alpha}.> \\ta.\\tp\n<{lower-alpha}.> \\tb.\\tq"},
        {"Ctrl+Z takes the last typing back", {typed("keep"), key("Return"), typed("gone"), key("ctrl+z")}, "keep"},
    };
    KMDNotesEditorController *c = newNoteForToday();
    ASSERT_TRUE(c);
    QTextEdit *text = textOf(c);
    for (const Shortcut &s : shortcuts) {
        SCOPED_TRACE(s.name);
        text->clear();
        text->setCurrentCharFormat(QTextCharFormat());
        text->setFocus();
        waitFor([&] { return text->hasFocus(); }, 60000);
        for (const Step &step : s.steps)
            run(c, step);
        EXPECT_EQ(shown(text->document()), QString::fromUtf8(s.expected));
    }
    // Ctrl+S saves the note.
    text->clear();
    text->setFocus();
    run(c, typed("saved"));
    run(c, key("ctrl+s"));
    waitFor([&] { return c->note() && c->note()->notes().contains(QLatin1String("saved")); }, 60000);
    ASSERT_TRUE(c->note());
    EXPECT_TRUE(c->note()->notes().contains(QLatin1String("saved")));
}

// The note window as grabbed: the font box names the family and the size box the size, both
// wide enough for their text; the pinned date reads as the item editors write dates.
TEST_F(NoteJourneysOnX, TheToolbarBoxesShowTheFontAndThePinnedDateHasNoSeconds)
{
    KMDNotesEditorController *c = newNoteForToday();
    ASSERT_TRUE(c);
    QTextEdit *text = textOf(c);
    text->setFocus();
    run(c, typed("Sized"));
    LVRichTextEditorController *editor = c->editorController();
    const QString family = editor->currentFontFamily();
    ASSERT_FALSE(family.isEmpty());
    QComboBox *fontBox = editor->fontButton();
    QComboBox *sizeBox = editor->fontSizeButton();
    const QString fontShown = fontBox->currentIndex() >= 0 ? fontBox->currentText() : fontBox->placeholderText();
    EXPECT_EQ(fontShown, family);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]*$")).match(sizeBox->currentText()).hasMatch())
        << sizeBox->currentText().toStdString();

    const QImage grab = keptGrab(c->window(), QStringLiteral("note-window.png"));
    ASSERT_FALSE(grab.isNull());
    // Each box: its text fits in the box beside the arrow, and the grab has text drawn there.
    const auto checkBox = [&](QWidget *box, const QString &shownText) {
        SCOPED_TRACE(shownText.toStdString());
        const int textWidth = box->fontMetrics().horizontalAdvance(shownText);
        EXPECT_GE(box->width(), textWidth + 24) << box->width() << " for " << textWidth;
        const QRect area(box->mapTo(c->window(), QPoint(4, 3)), QSize(qMin(textWidth, box->width() - 24), box->height() - 6));
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(grab.pixel(x, y)) < 110)
                    ++dark;
        EXPECT_GT(dark, 12) << "no text drawn in the box";
    };
    checkBox(fontBox, fontShown);
    checkBox(sizeBox, sizeBox->currentText());

    QDateTimeEdit *pinned = c->detailEditor()->dateToPin();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d{2} (AM|PM)$"))
                    .match(pinned->text())
                    .hasMatch())
        << pinned->text().toStdString();
    EXPECT_GE(pinned->width(), pinned->fontMetrics().horizontalAdvance(pinned->text()));
}

} // namespace note_journeys_on_x_test
