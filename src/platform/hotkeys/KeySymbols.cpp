/*
 * Translates Qt keys into the two vocabularies the hot key facilities need: numeric X symbols for
 * key grabs and trigger texts for the portal. Both lookups try the special keys first, then the
 * function keys, then printable ASCII. The numeric lookup passes ASCII through, while the textual
 * one needs a name for each key and gives an empty string without one.
 */
#include "platform/hotkeys/KeySymbols.h"

#include <QHash>

namespace km::hotkeys {
namespace {

struct Special {
    Qt::Key key;
    std::uint32_t symbol;
    const char *name;
};

// Keys outside printable ASCII, with their X symbols and names.
const Special kSpecials[] = {
    {Qt::Key_Return, 0xff0d, "Return"},     {Qt::Key_Enter, 0xff8d, "KP_Enter"},
    {Qt::Key_Tab, 0xff09, "Tab"},           {Qt::Key_Backspace, 0xff08, "BackSpace"},
    {Qt::Key_Escape, 0xff1b, "Escape"},     {Qt::Key_Delete, 0xffff, "Delete"},
    {Qt::Key_Home, 0xff50, "Home"},         {Qt::Key_End, 0xff57, "End"},
    {Qt::Key_PageUp, 0xff55, "Page_Up"},    {Qt::Key_PageDown, 0xff56, "Page_Down"},
    {Qt::Key_Left, 0xff51, "Left"},         {Qt::Key_Up, 0xff52, "Up"},
    {Qt::Key_Right, 0xff53, "Right"},       {Qt::Key_Down, 0xff54, "Down"},
    {Qt::Key_Space, 0x20, "space"},
};

// Names of the printable keys that are not letters or digits.
const QHash<char, const char *> &punctuationNames()
{
    static const QHash<char, const char *> names = {
        {'-', "minus"},        {'=', "equal"},     {'[', "bracketleft"}, {']', "bracketright"},
        {'\\', "backslash"},   {';', "semicolon"}, {'\'', "apostrophe"}, {',', "comma"},
        {'.', "period"},       {'/', "slash"},     {'`', "grave"},
    };
    return names;
}

} // namespace

std::uint32_t keySymbolForQtKey(Qt::Key key)
{
    for (const Special &s : kSpecials)
        if (s.key == key)
            return s.symbol;
    // Function keys are consecutive in both numberings, so the offset carries over: F5 gives
    // 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return 0xffbe + (key - Qt::Key_F1);
    // Space is already answered by the table above. For a letter, Qt::Key_T (0x54) gives 0x74, the
    // symbol of "t".
    if (key > 0x20 && key < 0x7f) {
        // Latin-1 keys are their own symbols; letters grab the lower-case symbol.
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return std::uint32_t(key) + 0x20;
        return std::uint32_t(key);
    }
    return 0;
}

QString portalTriggerForCombination(QKeyCombination combination)
{
    const Qt::Key key = combination.key();
    QString name;
    for (const Special &s : kSpecials)
        if (s.key == key)
            name = QLatin1String(s.name);
    if (name.isEmpty() && key >= Qt::Key_F1 && key <= Qt::Key_F20)
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    if (name.isEmpty() && key >= Qt::Key_A && key <= Qt::Key_Z)
        name = QChar(char(key + 0x20));
    if (name.isEmpty() && key >= Qt::Key_0 && key <= Qt::Key_9)
        name = QChar(char(key));
    // Characters missing from the table, such as '!', stay unnamed, and the combination is then
    // refused.
    if (name.isEmpty() && key > 0x20 && key < 0x7f)
        if (const char *p = punctuationNames().value(char(key), nullptr))
            name = QLatin1String(p);
    if (name.isEmpty())
        return {};
    // The fixed modifier order gives equal combinations equal texts, which PortalHotKeys relies on
    // to find duplicates: Ctrl+Shift+F5 is "CTRL+SHIFT+F5" however it was built. Other modifiers,
    // such as the keypad flag, are dropped.
    const Qt::KeyboardModifiers m = combination.keyboardModifiers();
    QStringList parts;
    if (m & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (m & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (m & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (m & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << name;
    return parts.join(QLatin1Char('+'));
}

} // namespace km::hotkeys
