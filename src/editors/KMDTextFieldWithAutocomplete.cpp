#include "editors/KMDTextFieldWithAutocomplete.h"

#include <QKeyEvent>

KMDTextFieldWithAutocomplete::KMDTextFieldWithAutocomplete(QWidget *parent) : QLineEdit(parent)
{
    m_focusPolicy = focusPolicy();
}

void KMDTextFieldWithAutocomplete::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return;
    default:
        break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return;
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt ||
        event->key() == Qt::Key_Meta)
        return;
    m_replaceOnNextBatch = true;
    if (m_delegate)
        m_delegate->beginAutoCompleteForTextField(this);
}

void KMDTextFieldWithAutocomplete::completeWithItemsAndTitles(const QVariantList &items, const QStringList &titles)
{
    const qsizetype n = std::min(items.size(), titles.size());
    if (m_replaceOnNextBatch) {
        m_items.clear();
        m_titles.clear();
        m_replaceOnNextBatch = false;
    }
    m_items += items.mid(0, n);
    m_titles += titles.mid(0, n);
}

void KMDTextFieldWithAutocomplete::selectCompletionAtRow(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    const QVariant item = m_items.at(row);
    closeCompletionList();
    if (m_delegate)
        m_delegate->textFieldSelectedObject(this, item);
}

void KMDTextFieldWithAutocomplete::closeCompletionList()
{
    m_items.clear();
    m_titles.clear();
}

void KMDTextFieldWithAutocomplete::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    closeCompletionList();
}

void KMDTextFieldWithAutocomplete::setRefusesFirstResponder(bool refuse)
{
    if (refuse) {
        if (focusPolicy() != Qt::NoFocus)
            m_focusPolicy = focusPolicy();
        setFocusPolicy(Qt::NoFocus);
    } else {
        setFocusPolicy(m_focusPolicy);
    }
}
