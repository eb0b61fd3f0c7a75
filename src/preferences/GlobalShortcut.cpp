/*
 * Converts shortcuts between Qt combinations, stored key code and flag pairs, and keyed archives,
 * and keeps the table of registered hot keys. A recorded combination becomes a GlobalShortcut, is
 * archived and is written to the shared settings; reading goes the other way through
 * shortcutFromData and keyCombination. Each registry entry owns an object that installs the hot
 * key for its settings key, so adding or erasing an entry is what installs or releases it. The key
 * table serves both directions of the key mapping.
 */
#include "preferences/GlobalShortcut.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/Log.h"
#include "preferences/GlobalShortcutUserDefaultsHotKey.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

namespace {

// One pair of the key table. Codes and keys must each stay unique in it, because both lookups
// return the first match and a key has to survive being stored and read back.
struct KeyEntry {
    qint64 code;
    Qt::Key key;
};

// The main application's platform's virtual key codes (US layout positions) of the keys a
// shortcut may use.
const KeyEntry kKeys[] = {
    {0x00, Qt::Key_A}, {0x0B, Qt::Key_B}, {0x08, Qt::Key_C}, {0x02, Qt::Key_D}, {0x0E, Qt::Key_E},
    {0x03, Qt::Key_F}, {0x05, Qt::Key_G}, {0x04, Qt::Key_H}, {0x22, Qt::Key_I}, {0x26, Qt::Key_J},
    {0x28, Qt::Key_K}, {0x25, Qt::Key_L}, {0x2E, Qt::Key_M}, {0x2D, Qt::Key_N}, {0x1F, Qt::Key_O},
    {0x23, Qt::Key_P}, {0x0C, Qt::Key_Q}, {0x0F, Qt::Key_R}, {0x01, Qt::Key_S}, {0x11, Qt::Key_T},
    {0x20, Qt::Key_U}, {0x09, Qt::Key_V}, {0x0D, Qt::Key_W}, {0x07, Qt::Key_X}, {0x10, Qt::Key_Y},
    {0x06, Qt::Key_Z},
    {0x1D, Qt::Key_0}, {0x12, Qt::Key_1}, {0x13, Qt::Key_2}, {0x14, Qt::Key_3}, {0x15, Qt::Key_4},
    {0x17, Qt::Key_5}, {0x16, Qt::Key_6}, {0x1A, Qt::Key_7}, {0x1C, Qt::Key_8}, {0x19, Qt::Key_9},
    {0x1B, Qt::Key_Minus}, {0x18, Qt::Key_Equal}, {0x21, Qt::Key_BracketLeft}, {0x1E, Qt::Key_BracketRight},
    {0x2A, Qt::Key_Backslash}, {0x29, Qt::Key_Semicolon}, {0x27, Qt::Key_Apostrophe}, {0x2B, Qt::Key_Comma},
    {0x2F, Qt::Key_Period}, {0x2C, Qt::Key_Slash}, {0x32, Qt::Key_QuoteLeft},
    {0x24, Qt::Key_Return}, {0x30, Qt::Key_Tab}, {0x31, Qt::Key_Space}, {0x33, Qt::Key_Backspace},
    {0x35, Qt::Key_Escape}, {0x75, Qt::Key_Delete}, {0x73, Qt::Key_Home}, {0x77, Qt::Key_End},
    {0x74, Qt::Key_PageUp}, {0x79, Qt::Key_PageDown}, {0x7B, Qt::Key_Left}, {0x7C, Qt::Key_Right},
    {0x7D, Qt::Key_Down}, {0x7E, Qt::Key_Up},
    {0x7A, Qt::Key_F1}, {0x78, Qt::Key_F2}, {0x63, Qt::Key_F3}, {0x76, Qt::Key_F4}, {0x60, Qt::Key_F5},
    {0x61, Qt::Key_F6}, {0x62, Qt::Key_F7}, {0x64, Qt::Key_F8}, {0x65, Qt::Key_F9}, {0x6D, Qt::Key_F10},
    {0x67, Qt::Key_F11}, {0x6F, Qt::Key_F12}, {0x69, Qt::Key_F13}, {0x6B, Qt::Key_F14}, {0x71, Qt::Key_F15},
};

// Teaches the unarchiver to build a GlobalShortcut. The static's initialiser runs once, so
// repeated calls cost nothing.
void registerFactory()
{
    static const bool done = [] {
        km::KeyedUnarchiver::registerClass(GlobalShortcut::kClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
            // Presence is tested apart from the value, since 0 is a real key code (the A key) and
            // cannot stand for a missing field.
            if (!coder.containsValueForKey(GlobalShortcut::kKeyCodeKey) ||
                !coder.containsValueForKey(GlobalShortcut::kModifierFlagsKey)) {
                coder.failWithError(km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::WrongKindError,
                                              QStringLiteral("a shortcut needs its key code and modifiers")));
                return nullptr;
            }
            const qint64 code = coder.decodeInt64(GlobalShortcut::kKeyCodeKey);
            const qint64 flags = coder.decodeInt64(GlobalShortcut::kModifierFlagsKey);
            // A field that failed to decode has already left its error in the coder, so that error
            // is kept and not replaced.
            if (!coder.error().isNull())
                return nullptr;
            // Another writer's bits would change what the shortcut means: no shortcut then.
            if ((flags & ~GlobalShortcut::kModifierMask) != 0 || code < -1 || code > 0xFFFF) {
                // For example, flags 0x120000 (Command and Shift) pass, while 0x10000 lies outside
                // the mask 0x1E0000 and is refused. Code -1 passes as "no key"; -2 and 0x10000 do
                // not. A code within the range but absent from the key table is still accepted
                // here.
                coder.failWithError(km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::WrongKindError,
                                              QStringLiteral("a shortcut with unknown modifiers or key code")));
                return nullptr;
            }
            return std::make_shared<GlobalShortcut>(code, flags);
        });
        return true;
    }();
    (void)done;
}

// Created on first use, so it does not depend on the initialisation order of other statics.
GlobalShortcut::Registry &registry()
{
    static GlobalShortcut::Registry r;
    return r;
}

} // namespace

// Stray bits are dropped silently here, so 0x110000 becomes 0x100000, whereas the archive factory
// refuses them before it gets this far.
GlobalShortcut::GlobalShortcut(qint64 keyCode, qint64 modifierFlags)
    : m_keyCode(keyCode), m_modifierFlags(modifierFlags & kModifierMask)
{
}

qint64 GlobalShortcut::keyCodeForQtKey(Qt::Key key)
{
    for (const KeyEntry &e : kKeys)
        if (e.key == key)
            return e.code;
    // Failure has to be negative because 0 is the code of A. A shifted symbol such as
    // Qt::Key_Exclam has no entry and ends here.
    return -1;
}

Qt::Key GlobalShortcut::qtKeyForKeyCode(qint64 keyCode)
{
    for (const KeyEntry &e : kKeys)
        if (e.code == keyCode)
            return e.key;
    return Qt::Key_unknown;
}

// The names cross over: Qt's Control becomes Command and Qt's Meta becomes Control. Ctrl+Alt gives
// 0x100000 | 0x80000 = 0x180000. Other Qt modifiers, such as the keypad one, are ignored.
qint64 GlobalShortcut::modifierFlagsForQtModifiers(Qt::KeyboardModifiers modifiers)
{
    qint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= kShiftFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= kCommandFlag;
    if (modifiers & Qt::AltModifier)
        flags |= kOptionFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= kControlFlag;
    return flags;
}

// The exact inverse of modifierFlagsForQtModifiers; change the two together, or a stored shortcut
// comes back as a different one.
Qt::KeyboardModifiers GlobalShortcut::qtModifiersForModifierFlags(qint64 flags)
{
    Qt::KeyboardModifiers m;
    if (flags & kShiftFlag)
        m |= Qt::ShiftModifier;
    if (flags & kCommandFlag)
        m |= Qt::ControlModifier;
    if (flags & kOptionFlag)
        m |= Qt::AltModifier;
    if (flags & kControlFlag)
        m |= Qt::MetaModifier;
    return m;
}

std::shared_ptr<GlobalShortcut> GlobalShortcut::shortcutWithKeyCombination(QKeyCombination combination)
{
    const qint64 code = keyCodeForQtKey(combination.key());
    const qint64 flags = modifierFlagsForQtModifiers(combination.keyboardModifiers());
    // Ctrl+Alt+T gives code 0x11 and flags 0x180000 and is accepted. T alone has flags 0 and is
    // refused; Shift alone is enough to count as a modifier.
    if (code < 0 || flags == 0)
        return nullptr;
    return std::make_shared<GlobalShortcut>(code, flags);
}

std::optional<QKeyCombination> GlobalShortcut::keyCombination() const
{
    if (!hasKey())
        return std::nullopt;
    const Qt::Key key = qtKeyForKeyCode(m_keyCode);
    // Catches codes that are valid to store but not in the table, such as 0x0A: the shortcut
    // object exists, yet there is nothing to install.
    if (key == Qt::Key_unknown)
        return std::nullopt;
    return QKeyCombination(qtModifiersForModifierFlags(m_modifierFlags), key);
}

void GlobalShortcut::encodeWithCoder(km::KeyedArchiver &coder) const
{
    // The factory requires both fields, so both are written even when the key code is -1.
    coder.encodeInt64(m_keyCode, kKeyCodeKey);
    coder.encodeInt64(m_modifierFlags, kModifierFlagsKey);
}

QByteArray GlobalShortcut::archivedData() const { return km::KeyedArchiver::archivedData(*this); }

std::shared_ptr<GlobalShortcut> GlobalShortcut::shortcutFromData(const QByteArray &data)
{
    // An absent setting is the normal "no shortcut" case and returns before anything could be
    // logged as refused.
    if (data.isEmpty())
        return nullptr;
    registerFactory();
    // The archive comes from settings shared with another program, so its size, depth and element
    // count are bounded before it is decoded.
    km::KeyedCoderLimits limits;
    limits.maximumBytes = 4096; // two integers
    limits.maximumDepth = 2;
    limits.maximumElements = 16;
    km::Error error;
    auto shortcut = km::KeyedUnarchiver::unarchivedObjectOfClass<GlobalShortcut>(data, {kClassName}, &error, limits);
    // The caller gets null either way; the log is the only place where a refused archive differs
    // from an absent one.
    if (!shortcut && !error.isNull())
        KM_LOG_WARN(QStringLiteral("[GlobalShortcut] stored shortcut refused: %1").arg(error.localizedDescription()));
    return shortcut;
}

void GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(const QString &key, Handler handler)
{
    // The earlier object goes first, so its hot key is free for the new one.
    registry().erase(key);
    // The new object is fully built, its stored shortcut installed if there is one, before it is
    // placed in the map. While its constructor runs, the key has no entry.
    registry()[key] = std::make_unique<GlobalShortcutUserDefaultsHotKey>(key, std::move(handler));
}

// Erasing destroys the owned object, whose destructor uninstalls the hot key; an unknown key is
// ignored.
void GlobalShortcut::unregisterGlobalShortcutWithUserDefaultsKey(const QString &key) { registry().erase(key); }

// Only changes the setting. A hot key registered for the key follows through its own observer of
// the settings.
void GlobalShortcut::setGlobalShortcutForUserDefaultsKey(const std::shared_ptr<GlobalShortcut> &shortcut,
                                                         const QString &key)
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QByteArray data = shortcut ? shortcut->archivedData() : QByteArray();
    if (data.isEmpty())
        defaults->removeObjectForKey(key);
    else
        defaults->setObjectForKey(data, key);
}

// Refers to the live map, so iterators into it may be invalidated when a key is registered again
// or released.
const GlobalShortcut::Registry &GlobalShortcut::registeredUserDefaultsHotKeys() { return registry(); }

void GlobalShortcut::unregisterAll() { registry().clear(); }
