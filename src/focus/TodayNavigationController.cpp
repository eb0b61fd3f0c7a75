/*
 * Remembers the application's last key or mouse button event and uses it to tell cancelling from
 * plain leaving when an item editor comes off the stack. The filter sits on the application
 * object, so the input is recorded before its target handles it, and a removal caused by that
 * input can ask currentEventCancels(). Titles are also mirrored to an optional label.
 */
#include "focus/TodayNavigationController.h"

#include "calendarviews/IItemEditor.h"
#include "platform/base/Log.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

TodayNavigationController::TodayNavigationController(QWidget *parent) : TLNavigationController(parent)
{
    setObjectName(QStringLiteral("TodayNavigationController"));
    qApp->installEventFilter(this);
}

TodayNavigationController::~TodayNavigationController()
{
    qApp->removeEventFilter(this);
}

bool TodayNavigationController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // A key taken by a shortcut shows up as ShortcutOverride with no KeyPress after it, so both
    // are recorded.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        m_lastInputIsKey = true;
        m_lastKey = key->keyCombination();
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Without this, an Escape pressed earlier would make a removal by a later click count as
        // cancelled.
        m_lastInputIsKey = false;
        break;
    default:
        break;
    }
    return TLNavigationController::eventFilter(watched, event);
}

bool TodayNavigationController::currentEventCancels() const
{
    if (!m_lastInputIsKey)
        return false;
    // Dropping the keypad flag lets Ctrl with the keypad's period match too. Escape counts with
    // any modifiers.
    const Qt::KeyboardModifiers modifiers = m_lastKey.keyboardModifiers() & ~Qt::KeypadModifier;
    if (m_lastKey.key() == Qt::Key_Escape)
        return true;
    return m_lastKey.key() == Qt::Key_Period && modifiers == Qt::ControlModifier;
}

void TodayNavigationController::updateWindowTitleWithViewController(TLViewController *controller)
{
    // A controller without a title leaves the previous one in place.
    if (!controller || controller->windowTitle().isEmpty())
        return;
    TLNavigationController::updateWindowTitleWithViewController(controller);
    if (m_titleLabel)
        m_titleLabel->setText(controller->windowTitle());
}

void TodayNavigationController::removeViewController(TLViewController *controller)
{
    if (auto *editor = dynamic_cast<IItemEditor *>(controller)) {
        const bool cancelled = editor->userCanceledEditor() || currentEventCancels();
        // The save runs only if the changes are neither discarded nor cancelled. A failed save is
        // logged and doesn't stop the removal.
        if (!editor->discardChanges() && !cancelled && !editor->saveEditorChanges())
            KM_LOG_ERROR(QStringLiteral("[TodayNavigationController removeViewController] the editor's changes were not saved"));
    }
    TLNavigationController::removeViewController(controller);
}
