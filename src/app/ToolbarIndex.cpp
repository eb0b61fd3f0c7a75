/*
 * Finds a toolbar item by linear search over the actions' object names; with duplicates, the first
 * in toolbar order wins.
 */
#include "app/ToolbarIndex.h"

#include <QAction>
#include <QToolBar>

namespace km::app {

int indexForToolbarItemIdentifier(const QToolBar &toolbar, const QString &identifier)
{
    const QList<QAction *> actions = toolbar.actions();
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i]->objectName() == identifier)
            return i;
    }
    return -1;
}

} // namespace km::app
