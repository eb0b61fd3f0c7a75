// The position of a toolbar item by its identifier (the action's object name).
#pragma once

#include <QString>

class QToolBar;

namespace km::app {

// -1 when no item has that identifier.
int indexForToolbarItemIdentifier(const QToolBar &toolbar, const QString &identifier);

} // namespace km::app
