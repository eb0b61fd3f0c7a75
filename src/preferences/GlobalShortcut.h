// A system-wide shortcut as the shared settings keep it, and the registry of installed shortcuts,
// one per settings key.
//
// Stored value: a keyed archive of one object of class "GlobalShortcut" with two integers,
// "KeyCode" (the virtual key code the main application's platform uses; -1 for no key) and
// "ModifierFlags" (Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000). Both
// programs read the same value, so the codes are that platform's and mapped here: Command is Ctrl,
// Option is Alt, Control is Meta (Super), and the key codes through one table.
//
//   GlobalShortcut::registerGlobalShortcutWithUserDefaultsKeyHandler(AppShortcuts::kNewTask, [] { ... });
//   GlobalShortcut::setGlobalShortcutForUserDefaultsKey(
//       GlobalShortcut::shortcutWithKeyCombination(QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_T)), key);
#pragma once

#include "platform/base/Codable.h"

#include <QByteArray>
#include <QKeyCombination>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class GlobalShortcutUserDefaultsHotKey;

class GlobalShortcut : public km::Codable {
public:
    static inline const QString kClassName = QStringLiteral("GlobalShortcut");
    static inline const QString kKeyCodeKey = QStringLiteral("KeyCode");
    static inline const QString kModifierFlagsKey = QStringLiteral("ModifierFlags");
    static constexpr qint64 kShiftFlag = 0x20000;
    static constexpr qint64 kControlFlag = 0x40000;
    static constexpr qint64 kOptionFlag = 0x80000;
    static constexpr qint64 kCommandFlag = 0x100000;
    static constexpr qint64 kModifierMask = 0x1E0000;

    // Modifiers outside the mask are dropped.
    GlobalShortcut(qint64 keyCode, qint64 modifierFlags);

    qint64 keyCode() const { return m_keyCode; }
    qint64 modifierFlags() const { return m_modifierFlags; }
    bool hasKey() const { return m_keyCode >= 0; }

    // The shortcut of a recorded combination; null for a key outside the table or no modifier.
    static std::shared_ptr<GlobalShortcut> shortcutWithKeyCombination(QKeyCombination combination);
    // The combination to install; none without a key or for a code outside the table.
    std::optional<QKeyCombination> keyCombination() const;

    // The stored archive, and the shortcut of one (null for no data, another class, extra or
    // missing fields, or modifier bits outside the mask).
    QByteArray archivedData() const;
    static std::shared_ptr<GlobalShortcut> shortcutFromData(const QByteArray &data);

    QString archiveClassName() const override { return kClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;

    // Virtual key code <-> Qt key, for the keys the recorder offers; -1 / Key_unknown outside it.
    static qint64 keyCodeForQtKey(Qt::Key key);
    static Qt::Key qtKeyForKeyCode(qint64 keyCode);
    static qint64 modifierFlagsForQtModifiers(Qt::KeyboardModifiers modifiers);
    static Qt::KeyboardModifiers qtModifiersForModifierFlags(qint64 flags);

    // ---- the registry (main thread) ----
    using Handler = std::function<void()>;
    using Registry = std::map<QString, std::unique_ptr<GlobalShortcutUserDefaultsHotKey>>;
    // Installs the key's stored shortcut and keeps it in step with the setting; registering the
    // key again releases (and so uninstalls) the earlier registration.
    static void registerGlobalShortcutWithUserDefaultsKeyHandler(const QString &key, Handler handler);
    static void unregisterGlobalShortcutWithUserDefaultsKey(const QString &key);
    // Stores the shortcut's archive under the key; no shortcut removes the key.
    static void setGlobalShortcutForUserDefaultsKey(const std::shared_ptr<GlobalShortcut> &shortcut, const QString &key);
    static const Registry &registeredUserDefaultsHotKeys();
    // Releases every registration (at quit, and in tests).
    static void unregisterAll();

private:
    qint64 m_keyCode;
    qint64 m_modifierFlags;
};
