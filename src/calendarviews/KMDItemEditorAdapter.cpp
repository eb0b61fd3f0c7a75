/*
 * Passes the calendar views' editor calls on to one editor widget held by a weak pointer. Once
 * that widget is gone, commands do nothing and the questions asked before closing answer so that
 * the close can go ahead.
 */
#include "calendarviews/KMDItemEditorAdapter.h"

#include "calendarviews/KMDBaseCalendarViewController.h"

KMDItemEditorAdapter::KMDItemEditorAdapter(std::unique_ptr<KMDCalendarItemEditorController> editor)
    : m_editor(editor.release())
{
    if (m_editor)
        m_editor->loadViewIfNeeded();
}

KMDItemEditorAdapter::~KMDItemEditorAdapter()
{
    if (!m_editor)
        return;
    // The delegate goes first, so hiding cannot call back into it. Taking the editor out of its
    // parent keeps a parent destroyed meanwhile from deleting it before its deferred deletion.
    m_editor->setDelegate(nullptr);
    m_editor->hide();
    m_editor->setParent(nullptr);
    m_editor->deleteLater();
}

void KMDItemEditorAdapter::setDelegate(KMDBaseCalendarViewController *delegate)
{
    if (m_editor)
        m_editor->setDelegate(delegate);
}

void KMDItemEditorAdapter::allowFirstResponder()
{
    if (m_editor)
        m_editor->allowFirstResponder();
}

// Without an editor there are no changes to keep, so this reads true.
bool KMDItemEditorAdapter::discardChanges() const { return !m_editor || m_editor->discardChanges(); }

bool KMDItemEditorAdapter::userCanceledEditor() const { return m_editor && m_editor->userCanceledEditor(); }

bool KMDItemEditorAdapter::confirmCancelChangesIfNecessary()
{
    return !m_editor || m_editor->confirmCancelChangesIfNecessary();
}

bool KMDItemEditorAdapter::saveEditorChanges() { return !m_editor || m_editor->saveEditorChanges(); }

void KMDItemEditorAdapter::removeAllSubEditors()
{
    if (m_editor)
        m_editor->removeAllSubEditors();
}

void KMDItemEditorAdapter::setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date referenceTime, bool useExactTime)
{
    if (m_editor)
        m_editor->setupEditorWithNewEventWithReferenceTimeUseExactTime(referenceTime, useExactTime);
}

void KMDItemEditorAdapter::setupEditorWithNewTaskWithReferenceTime(km::Date referenceTime)
{
    if (m_editor)
        m_editor->setupEditorWithNewTaskWithReferenceTime(referenceTime);
}
