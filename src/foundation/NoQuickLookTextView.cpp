/*
 * Shows rich text and passes link clicks and menu requests to a delegate together with a character
 * index. The anchorClicked signal carries only the URL, so mousePressEvent stores the index for
 * linkActivated to read.
 */
#include "foundation/NoQuickLookTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>

NoQuickLookTextView::NoQuickLookTextView(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, &NoQuickLookTextView::linkActivated);
}

void NoQuickLookTextView::cancelOperation()
{
    if (QWidget *w = window(); w && w != this)
        w->close();
}

void NoQuickLookTextView::keyPressEvent(QKeyEvent *event)
{
    // Accepted whatever the key, so that unused keys do not travel on to the parent widget.
    event->accept();
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape)
        cancelOperation();
}

int NoQuickLookTextView::characterIndexAtPoint(const QPoint &viewportPoint) const
{
    // Hit testing wants document coordinates: scrolled down by 300, a point at y 20 is tested at
    // 320.
    const QPointF docPoint(viewportPoint.x() + horizontalScrollBar()->value(),
                           viewportPoint.y() + verticalScrollBar()->value());
    return document()->documentLayout()->hitTest(docPoint, Qt::ExactHit);
}

void NoQuickLookTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressIndex = characterIndexAtPoint(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void NoQuickLookTextView::linkActivated(const QUrl &url)
{
    if (!m_delegate)
        return;
    const int index = m_pressIndex;
    QTextCursor cursor(document());
    QVariant link = url.toString();
    if (index >= 0) {
        // A cursor's charFormat describes the character before it, so index 4 needs position 5.
        cursor.setPosition(index + 1);
        if (cursor.charFormat().boolProperty(kLinkIsURLProperty))
            link = QUrl(cursor.charFormat().anchorHref());
    }
    m_delegate->textViewClickedOnLinkAtIndex(this, link, index);
}

void NoQuickLookTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // The pointer frees the proposed menu even when the delegate answers another one or null; a
    // substituted menu is not deleted here.
    std::unique_ptr<QMenu> proposed(createStandardContextMenu(event->pos()));
    QMenu *menu = proposed.get();
    if (m_delegate)
        menu = m_delegate->textViewMenuForEventAtIndex(this, menu, characterIndexAtPoint(event->pos()));
    if (menu)
        menu->exec(event->globalPos());
    event->accept();
}
