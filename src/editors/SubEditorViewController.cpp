#include "editors/SubEditorViewController.h"

#include "platform/base/NotificationCenter.h"

#include <QLayout>

SubEditorViewController::SubEditorViewController(QObject *parent) : QObject(parent) {}

SubEditorViewController::~SubEditorViewController()
{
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
