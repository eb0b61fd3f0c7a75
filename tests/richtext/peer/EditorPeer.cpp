// Shows the rich text editor on a real display and writes its state to a file whenever it changes:
// the screen points to click (the bold button, a word, the first check box, the first highlight
// swatch of an open menu), the bold button's state, and the document's structure dump.
//   lv_richtext_editor_peer <state file>
#include "RichTextTestSupport.h"

#include "richtext/LVAttachments.h"
#include "richtext/LVColorPickView.h"
#include "richtext/LVRichTextEditorController.h"
#include "richtext/LVRichTextEditorProtocol.h"

#include <QApplication>
#include <QMenu>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

namespace {

class FixtureDelegate : public LVRichTextEditorProtocol {
public:
    void richTextEditorWillDisappear(LVRichTextEditor *) override {}
    // The positions matter to the rest of the program: the check box is one character at 0, the
    // paragraph break is at 1, "Hello" takes 2 to 6 and the text ends at 7. The new block gets
    // fresh formats so that "Hello" does not inherit the check box's link.
    std::unique_ptr<QTextDocument> richTextEditorInitializeWithAttributedString(LVRichTextEditor *) override
    {
        auto text = std::make_unique<QTextDocument>();
        QTextCursor cursor(text.get());
        cursor.insertText(objectReplacementCharacter(), linked(makeCheckbox(false), QStringLiteral("checkbox://false")));
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertText(QStringLiteral("Hello"), QTextCharFormat());
        return text;
    }
};

QString point(const QPoint &p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

// Builds key=value lines, then "--", then the dump. Points are in screen coordinates, as the input
// script moves the pointer on the whole screen, and are worked out anew on each call.
QString state(LVRichTextEditorController &editor)
{
    QTextEdit *view = editor.textView();
    QTextDocument *doc = view->document();
    QStringList lines;
    lines << QStringLiteral("focus=%1").arg(view->hasFocus() && editor.isActiveWindow() ? 1 : 0);
    lines << QStringLiteral("bold=%1").arg(editor.boldButton()->isChecked() ? 1 : 0);
    lines << QStringLiteral("boldButton=") + point(editor.boldButton()->mapToGlobal(editor.boldButton()->rect().center()));
    QTextCursor word(doc);
    // Block 1 is the "Hello" paragraph; two characters in, at position 4, a double click lands
    // inside the word and not at its edge.
    word.setPosition(doc->findBlockByNumber(1).position() + 2);
    lines << QStringLiteral("word=") + point(view->viewport()->mapToGlobal(view->cursorRect(word).center()));
    QTextCursor box(doc);
    box.setPosition(0);
    const QRect caret = view->cursorRect(box);
    // The caret rectangle at position 0 lies on the box's left edge; ten pixels to the right the
    // click falls on the box itself.
    lines << QStringLiteral("box=") + point(view->viewport()->mapToGlobal(QPoint(caret.x() + 10, caret.center().y())));
    QString swatch = QStringLiteral("none");
    // An open menu is a top-level window of its own and not a child of the editor, so it is looked
    // for among the application's windows.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(w);
        if (!menu || !menu->isVisible())
            continue;
        if (auto *first = menu->findChild<LVColorPickView *>(); first && first->isVisible())
            swatch = point(first->mapToGlobal(first->rect().center()));
    }
    lines << QStringLiteral("swatch=") + swatch;
    lines << QStringLiteral("--") << dump(doc);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString stateFile = QString::fromLocal8Bit(argv[1]);
    FixtureDelegate delegate;
    auto editor = LVRichTextEditorController::editorViewController(&delegate);
    editor->setWindowTitle(QStringLiteral("LVRichTextPeer"));
    editor->setGeometry(0, 0, 600, 400);
    editor->show();
    editor->activateWindow();
    // Runs once the event loop has started, after the show and activate calls above.
    QTimer::singleShot(0, editor.get(), [&] {
        editor->setSelectedTextRanges({{7, 0}}); // the end of the text
        editor->textView()->setFocus();
    });
    QString written;
    QTimer poll;
    // The text is remembered only after a successful commit, so a failed write is tried again at
    // the next tick. QSaveFile puts the new file in place in one step, which spares the reader
    // half-written states.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString now = state(*editor);
        if (now == written)
            return;
        QSaveFile file(stateFile);
        if (file.open(QIODevice::WriteOnly) && file.write(now.toUtf8()) >= 0 && file.commit())
            written = now;
    });
    poll.start(50);
    return app.exec();
}
