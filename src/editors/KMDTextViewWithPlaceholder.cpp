/*
 * Draws a placeholder string into an empty plain-text editor that is not its window's focus
 * widget. setCustomPlaceholder() lays the string out once, paintEvent() asks drawsPlaceholder()
 * and draws the prepared text before the base class paints, and the focus handlers request a
 * repaint because focus decides whether it shows.
 */
#include "editors/KMDTextViewWithPlaceholder.h"

#include <QApplication>
#include <QPainter>
#include <QTextBlock>

KMDTextViewWithPlaceholder::KMDTextViewWithPlaceholder(QWidget *parent) : QPlainTextEdit(parent)
{
    m_placeholder.setTextFormat(Qt::PlainText);
}

QColor KMDTextViewWithPlaceholder::placeholderColor() { return QColor(Qt::lightGray); }

QFont KMDTextViewWithPlaceholder::placeholderFont() { return QApplication::font(); }

void KMDTextViewWithPlaceholder::setCustomPlaceholder(const QString &placeholder)
{
    // The count lets the first call through even with an empty string, which equals the member's
    // initial value.
    if (placeholder == m_customPlaceholder && m_placeholderBuilds > 0)
        return;
    m_customPlaceholder = placeholder;
    m_placeholder.setText(placeholder);
    m_placeholder.prepare(QTransform(), placeholderFont());
    ++m_placeholderBuilds;
    viewport()->update();
}

bool KMDTextViewWithPlaceholder::drawsPlaceholder() const
{
    const QWidget *w = window();
    // focusWidget() keeps naming this view while the window is inactive, so switching to another
    // window does not bring the placeholder back.
    const bool firstResponder = w && w->focusWidget() == this;
    return document()->isEmpty() && !firstResponder && !m_customPlaceholder.isEmpty();
}

QPointF KMDTextViewWithPlaceholder::placeholderOrigin() const
{
    const QTextBlock first = document()->firstBlock();
    const QPointF block = blockBoundingGeometry(first).translated(contentOffset()).topLeft();
    return block + QPointF(document()->documentMargin(), 0);
}

void KMDTextViewWithPlaceholder::paintEvent(QPaintEvent *event)
{
    if (drawsPlaceholder()) {
        QPainter painter(viewport());
        painter.setFont(placeholderFont());
        painter.setPen(placeholderColor());
        painter.drawStaticText(placeholderOrigin(), m_placeholder);
    }
    QPlainTextEdit::paintEvent(event);
}

void KMDTextViewWithPlaceholder::focusInEvent(QFocusEvent *event)
{
    viewport()->update();
    QPlainTextEdit::focusInEvent(event);
}

void KMDTextViewWithPlaceholder::focusOutEvent(QFocusEvent *event)
{
    viewport()->update();
    QPlainTextEdit::focusOutEvent(event);
}
