/*
 * Forwards a click to the target action and refreshes the enabled state only when validate or
 * validateItems is called.
 */
#include "app/ToolbarButtonItem.h"

#include <QToolBar>

ToolbarButtonItem::ToolbarButtonItem(const QString &identifier, QObject *parent) : QAction(parent)
{
    setObjectName(identifier);
    connect(this, &QAction::triggered, this, [this] {
        // Checked at click time, since the target may have been disabled since the last
        // validation.
        if (m_target && m_target->isEnabled())
            m_target->trigger();
    });
}

void ToolbarButtonItem::validate()
{
    if (m_delegate) {
        bool enabled = m_delegate->validateToolbarItem(*this);
        // An answer of false overrides an earlier true; no answer keeps it.
        if (const std::optional<bool> answer = m_delegate->validateUserInterfaceItem(*this))
            enabled = *answer;
        setEnabled(enabled);
    } else if (m_target) {
        setEnabled(m_target->isEnabled());
    }
}

void ToolbarButtonItem::validateItems(const QToolBar &toolbar)
{
    for (QAction *action : toolbar.actions())
        if (auto *item = qobject_cast<ToolbarButtonItem *>(action))
            item->validate();
}
