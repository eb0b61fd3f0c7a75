/*
 * Grabs keys on the root window over an X connection of its own, separate from Qt's. Installing
 * turns a Qt combination into a keycode and modifier mask, grabs it once per lock state and
 * records it under an id. A socket notifier, plus a queued call after each grab, leads to
 * readEvents, which matches key presses against the recorded grabs and runs their handlers. A null
 * connection marks the facility as unusable, both after a failed start and after the connection
 * breaks.
 */
#include "platform/hotkeys/X11HotKeys.h"

#include "platform/base/Log.h"
#include "platform/hotkeys/KeySymbols.h"

#include <QKeySequence>
#include <QMetaObject>
#include <QSocketNotifier>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>

namespace km::hotkeys {
namespace {

constexpr std::uint8_t kBadAccess = 10;
// The lock modifiers ignored at a press: CapsLock and NumLock (Mod2 on every usual keymap).
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t kIgnoredMask = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

QString describe(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}

} // namespace

X11HotKeys::X11HotKeys(const QString &display, QObject *parent) : QObject(parent)
{
    const QByteArray name = display.toLocal8Bit();
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        // xcb_connect reports failure through an error connection object, which still has to be
        // released.
        if (c)
            xcb_disconnect(c);
        KM_LOG_WARN(QStringLiteral("[HotKeys] no X display %1: no system-wide hot keys").arg(display));
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name selects: ":0.1" gives screenNumber 1 and so one step.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    m_root = it.data->root;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11HotKeys::readEvents);
}

X11HotKeys::~X11HotKeys()
{
    // The notifier watches the connection's descriptor, so it goes before xcb_disconnect closes
    // it.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection); // the server drops the connection's grabs
}

std::uint16_t X11HotKeys::modifierMaskForQtModifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Searches the server's current keyboard mapping. Zero can mean "not found" because X keycodes
// start at 8.
std::uint8_t X11HotKeys::keycodeForSymbol(std::uint32_t symbol)
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const std::uint8_t first = setup->min_keycode;
    const std::uint8_t count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t *reply =
        xcb_get_keyboard_mapping_reply(m_connection, xcb_get_keyboard_mapping(m_connection, first, count), nullptr);
    if (!reply)
        return 0;
    // The symbols form one row of perKey entries for each keycode, so keycode first + k starts at
    // index k * perKey.
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKey = reply->keysyms_per_keycode;
    std::uint8_t found = 0;
    // The unshifted column first, so "t" finds the T key rather than a key that shifts to it.
    for (int column = 0; column < perKey && !found; ++column)
        for (int k = 0; k < count; ++k)
            if (symbols[k * perKey + column] == symbol) {
                found = std::uint8_t(first + k);
                break;
            }
    std::free(reply);
    return found;
}

bool X11HotKeys::grab(std::uint8_t keycode, std::uint16_t modifiers, bool *taken)
{
    *taken = false;
    int done = 0;
    // X matches a grab's modifiers exactly, so each lock state needs a grab of its own. Ctrl+Alt
    // (4 + 8 = 12) is grabbed as 12, 14, 28 and 30.
    for (std::uint16_t lock : kLockMasks) {
        xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers | lock, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict on this grab; BadAccess means another client already
        // holds the combination.
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            *taken = error->error_code == kBadAccess;
            std::free(error);
            break;
        }
        ++done;
    }
    if (done == int(std::size(kLockMasks)))
        return true;
    // Releases the grabs that succeeded before the failure, so a combination is held in every lock
    // state or in none.
    for (int i = 0; i < done; ++i)
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers | kLockMasks[i]);
    xcb_flush(m_connection);
    return false;
}

void X11HotKeys::ungrab(std::uint8_t keycode, std::uint16_t modifiers)
{
    for (std::uint16_t lock : kLockMasks)
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers | lock);
    xcb_flush(m_connection);
}

quint64 X11HotKeys::install(QKeyCombination combination, const QString &description, Handler handler)
{
    if (!m_connection)
        return 0;
    const std::uint32_t symbol = keySymbolForQtKey(combination.key());
    const std::uint8_t keycode = symbol ? keycodeForSymbol(symbol) : 0;
    if (!keycode) {
        KM_LOG_WARN(QStringLiteral("[HotKeys] %1 (%2): the keyboard has no such key")
                           .arg(describe(combination), description));
        return 0;
    }
    const std::uint16_t modifiers = modifierMaskForQtModifiers(combination.keyboardModifiers());
    // Compared after translation, so two Qt keys that sit on one physical key count as the same
    // combination.
    for (const Grab &g : std::as_const(m_grabs))
        if (g.keycode == keycode && g.modifiers == modifiers)
            return 0; // one grab per combination
    bool taken = false;
    const bool ok = grab(keycode, modifiers, &taken);
    // Replies read while checking may have queued events the notifier will not see.
    QMetaObject::invokeMethod(this, &X11HotKeys::readEvents, Qt::QueuedConnection);
    if (!ok) {
        const QString text = describe(combination);
        // Each refused combination is logged once, however often it is tried.
        if (!m_loggedTaken.contains(text)) {
            m_loggedTaken.insert(text);
            KM_LOG_WARN((taken ? QStringLiteral("[HotKeys] %1 (%2) is held by another program: not installed")
                                  : QStringLiteral("[HotKeys] %1 (%2): the grab failed"))
                               .arg(text, description));
        }
        return 0;
    }
    const quint64 id = m_nextId++;
    m_grabs.insert(id, Grab{keycode, modifiers, std::move(handler)});
    return id;
}

void X11HotKeys::uninstall(quint64 id)
{
    const auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    // Uses the keycode stored at install, so the release matches the grab even if the keyboard
    // mapping has changed since.
    ungrab(it->keycode, it->modifiers);
    m_grabs.erase(it);
}

void X11HotKeys::readEvents()
{
    if (!m_connection)
        return;
    // Ids are collected first and handlers run after the queue is drained, because a handler may
    // change m_grabs during the walk.
    QList<quint64> pressed;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by another client, so it is masked out of the type.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
            // Drops the lock bits and, with 0xff, the pointer button bits. Ctrl+Alt with NumLock
            // on arrives as 0x1c and becomes 0x0c, the mask stored at install.
            const std::uint16_t modifiers = key->state & ~kIgnoredMask & 0xff;
            for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
                if (it->keycode == key->detail && it->modifiers == modifiers)
                    pressed << it.key();
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        KM_LOG_WARN(QStringLiteral("[HotKeys] the X connection broke: system-wide hot keys stop"));
        // The notifier goes before its descriptor is closed. With the pointer null, later installs
        // return 0, and clearing the grabs makes old ids unknown.
        m_notifier.reset();
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_grabs.clear();
        return;
    }
    // A handler may uninstall hot keys: each is looked up again before it runs.
    for (quint64 id : pressed)
        if (const auto it = m_grabs.constFind(id); it != m_grabs.cend() && it->handler) {
            // Copied because the handler may uninstall itself and so destroy the stored function
            // while it runs.
            const Handler handler = it->handler;
            handler();
        }
}

} // namespace km::hotkeys
