// The names of keys outside Qt: X key symbols (for grabs) and the trigger texts of the portal
// ("CTRL+ALT+t", the modifiers CTRL, ALT, SHIFT, LOGO and the key's X symbol name).
#pragma once

#include <QKeyCombination>
#include <QString>
#include <cstdint>

namespace km::hotkeys {

// The X key symbol of a Qt key; 0 for keys without one here.
std::uint32_t keySymbolForQtKey(Qt::Key key);
// The trigger text of a combination; empty when the key has no symbol name.
QString portalTriggerForCombination(QKeyCombination combination);

} // namespace km::hotkeys
