/*
 * Extends a text editor with optional callbacks for keys, link clicks, double clicks on inline
 * objects, the context menu and pasted or dropped data. Each handler offers the event to its
 * callback where one is set, and falls back to QTextEdit when the callback is missing or declines.
 * Mouse handling relies on a hit test that maps viewport points to character positions, and on the
 * press position remembered until the release. Resource loading is restricted to built-in
 * resources and files below one base folder.
 */
#include "richtext/LVCustomDragTypesTextView.h"

#include "richtext/LVAttachments.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QImage>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

bool isRegularFileInside(const QString &path, const QUrl &folder)
{
    if (path.isEmpty() || !folder.isLocalFile())
        return false;
    // Canonical paths resolve symbolic links and ".." on both sides, so a link inside the folder
    // that points elsewhere is judged by its target. The canonical path is empty for something
    // that does not exist, which the test below rejects.
    const QString base = QFileInfo(folder.toLocalFile()).canonicalFilePath();
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    if (base.isEmpty() || canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return false;
    // The added slash keeps sibling folders out: with base "/a/doc", "/a/doc/x.png" matches but
    // "/a/doc2/x.png" does not.
    return canonical.startsWith(base + QLatin1Char('/'));
}

LVCustomDragTypesTextView::LVCustomDragTypesTextView(QWidget *parent)
    : QTextEdit(parent)
{
}

int LVCustomDragTypesTextView::characterIndexAt(const QPoint &viewportPos) const
{
    // The layout works in document coordinates: a click at y = 30 in a view scrolled by 200 is
    // tested at y = 230.
    const QPointF contentsPos(viewportPos.x() + horizontalScrollBar()->value(),
                              viewportPos.y() + verticalScrollBar()->value());
    // An exact hit yields -1 when the point is on no text, so callers must check the index before
    // using it.
    return document()->documentLayout()->hitTest(contentsPos, Qt::ExactHit);
}

bool LVCustomDragTypesTextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && keyPressed && !isReadOnly()) {
        // Asked without acting: the key press that follows does the work.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Bold) || key->matches(QKeySequence::Italic)
            || key->matches(QKeySequence::Underline)) {
            // Accepting the override makes Qt deliver the combination as a normal key press
            // instead of triggering a shortcut bound to it elsewhere, such as a menu's Bold.
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void LVCustomDragTypesTextView::keyPressEvent(QKeyEvent *event)
{
    if (keyPressed && !isReadOnly() && keyPressed(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void LVCustomDragTypesTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position().toPoint();
    QTextEdit::mousePressEvent(event);
}

void LVCustomDragTypesTextView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first so that the selection is final before it is tested below.
    QTextEdit::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    // A press at (10, 10) released at (13, 14) has moved 7; with a drag distance of 10 that still
    // counts as a click, while a longer move or a selection does not.
    if (event->button() != Qt::LeftButton || !clickedOnLink || textCursor().hasSelection()
        || (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        return;
    const QString href = anchorAt(pos);
    if (href.isEmpty())
        return;
    int index = characterIndexAt(pos);
    // The hit may land on the position after the character when the right half was clicked.
    auto hrefAt = [this](int i) {
        QTextCursor c(document());
        c.setPosition(i);
        // With the character selected, the cursor sits behind it, and charFormat() describes the
        // character before the cursor, which is the one at i.
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return c.charFormat().anchorHref();
    };
    // Steps back only if the previous character carries the clicked link and the hit one does not,
    // so a correct hit is left alone.
    if (index > 0 && hrefAt(index) != href && hrefAt(index - 1) == href)
        --index;
    if (index >= 0)
        clickedOnLink(QUrl(href), index);
}

void LVCustomDragTypesTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int index = characterIndexAt(event->position().toPoint());
    // The count includes the final paragraph separator, which is no cell: "ab" counts 3, so the
    // usable indexes are 0 and 1.
    if (doubleClickedOnCell && index >= 0 && index < document()->characterCount() - 1) {
        QTextCursor c(document());
        c.setPosition(index);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        const QTextCharFormat format = c.charFormat();
        if (attachmentKind(format) != LVAttachmentKind::None) {
            doubleClickedOnCell(format, index);
            // Skips the base class, which would otherwise select the word under the pointer.
            return;
        }
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void LVCustomDragTypesTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    // The callback receives the standard menu and returns the one to show, which may be the same;
    // the result is used without a null check, so it must be a menu.
    if (menuForContextMenu)
        menu = menuForContextMenu(menu);
    // popup() returns at once, so the menu has to outlive this function and deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool LVCustomDragTypesTextView::canInsertFromMimeData(const QMimeData *source) const
{
    // Pictures and URLs are accepted even where the base class would refuse them, so that dragging
    // them in is allowed and they can reach the attachment callback.
    return source->hasImage() || source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
}

void LVCustomDragTypesTextView::insertFromMimeData(const QMimeData *source)
{
    // Returning true means the callback has dealt with the data; falling through as well would
    // insert it twice.
    if (insertAttachments && insertAttachments(source))
        return;
    QTextEdit::insertFromMimeData(source);
}

QVariant LVCustomDragTypesTextView::loadResource(int type, const QUrl &name)
{
    // Pasted or stored HTML never makes the editor fetch from the network or read files elsewhere.
    if (name.scheme() == QLatin1String("qrc") || name.toString().startsWith(QLatin1String(":/")))
        return QTextEdit::loadResource(type, name);
    // With no local base folder set, the check fails for every path and no file is read.
    if (name.isLocalFile() && isRegularFileInside(name.toLocalFile(), resourceBasePath))
        return QTextEdit::loadResource(type, name);
    // An empty value, not an invalid one: QTextDocument reads the file itself when the view
    // returns nothing.
    if (type == QTextDocument::ImageResource)
        return QVariant::fromValue(QImage());
    return QVariant::fromValue(QByteArray());
}
