/*
 * Keeps a pane's view, the limit on its height, its active flag and its place in the Tab order. A
 * subclass builds its widget, hands it to setView, then calls awakeFromNib to record the heights;
 * the editor then drives the activation calls.
 */
#include "editors/SubEditorViewController.h"

#include "platform/base/NotificationCenter.h"

#include <QLayout>

#include <algorithm>
#include <cmath>

SubEditorHeightConstraint::SubEditorHeightConstraint(QWidget *view) : QObject(view), m_view(view) {}

double SubEditorHeightConstraint::constant() const
{
    if (!m_view)
        return 0;
    // QWIDGETSIZE_MAX is Qt's value for no limit, so an unlimited view reports its size hint
    // instead of a huge number.
    const int max = m_view->maximumHeight();
    return max >= QWIDGETSIZE_MAX ? m_view->sizeHint().height() : max;
}

void SubEditorHeightConstraint::setConstant(double constant)
{
    // Negative values become 0 and fractions are rounded: 41.6 gives 42.
    if (m_view)
        m_view->setMaximumHeight(int(std::lround(std::max(0.0, constant))));
}

SubEditorViewController::SubEditorViewController(QObject *parent) : QObject(parent) {}

void SubEditorViewController::setView(QWidget *view)
{
    m_view = view;
    // The constraint is a child of the old view; if that view is already gone, the QPointer is
    // null and the delete does nothing.
    delete m_heightConstraint;
    m_heightConstraint = view ? new SubEditorHeightConstraint(view) : nullptr;
}

void SubEditorViewController::setAccountType(int type)
{
    if (type == m_accountType)
        return;
    m_accountType = type;
    emit accountTypeChanged();
}

void SubEditorViewController::awakeFromNib()
{
    if (!m_view) {
        m_subEditorHeight = 0;
        m_defaultHeight = 0;
        return;
    }
    // Pending layout changes are applied first, or the hint could be out of date.
    if (m_view->layout())
        m_view->layout()->activate();
    const int hint = m_view->sizeHint().height();
    m_subEditorHeight = float(m_view->testAttribute(Qt::WA_Resized) ? m_view->height() : hint);
    m_defaultHeight = hint;
}

QList<QWidget *> SubEditorViewController::focusChain() const
{
    QList<QWidget *> out;
    if (!m_view)
        return out;
    // The view's descendants in the focus chain, once each, that take the Tab key.
    QWidget *w = m_view;
    // Qt's focus chain is a ring through the whole window, so the walk ends on returning to the
    // view.
    for (;;) {
        w = w->nextInFocusChain();
        if (!w || w == m_view || out.contains(w))
            break;
        if (m_view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden())
            out << w;
    }
    return out;
}

SubEditorViewController::~SubEditorViewController()
{
    // A view with a parent belongs to that parent.
    if (m_view && !m_view->parent())
        delete m_view;
}

int SubEditorViewController::paneHeight() const
{
    if (!m_view)
        return 0;
    if (m_view->layout())
        m_view->layout()->activate();
    return m_view->sizeHint().height();
}

void SubEditorViewController::viewWillBecomeActive()
{
    m_active = false;
}

void SubEditorViewController::viewBecameActive()
{
    m_active = true;
    if (m_becomeFirstResponder)
        if (QWidget *w = initialFirstResponder())
            w->setFocus(Qt::OtherFocusReason);
}

void SubEditorViewController::parentEditorIsClosing()
{
    m_active = false;
}

void SubEditorViewController::requestMainEditorToDismiss()
{
    km::NotificationCenter::defaultCenter().post(QStringLiteral("SubEditorRequestingToDismiss"), this);
}
