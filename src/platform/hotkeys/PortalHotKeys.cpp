/*
 * Keeps a table of wanted shortcuts and mirrors it to the desktop portal. The first install starts
 * an asynchronous chain: probe the interface, subscribe to Activated, create a session, then bind
 * everything collected meanwhile. Once the session is ready, each change queues another bind of
 * the whole table. Session and bind calls share one request mechanism, which matches a Response
 * signal to its callback by object path. A failed probe or session empties the table and ends in
 * Unavailable, a state nothing here leaves.
 */
#include "platform/hotkeys/PortalHotKeys.h"

#include "platform/base/Log.h"
#include "platform/hotkeys/KeySymbols.h"
#include "platform/hotkeys/PortalShortcut.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMetaObject>

namespace km::hotkeys {

PortalHotKeys::PortalHotKeys(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    registerPortalShortcutTypes();
}

PortalHotKeys::~PortalHotKeys()
{
    // The instance that HotKeys::shared() owns is a static, destroyed after main returns; Close is
    // skipped when no application object is left by then. NoBlock keeps destruction from waiting
    // for the portal.
    if (!m_session.isEmpty() && QCoreApplication::instance())
        m_bus.call(QDBusMessage::createMethodCall(kService, m_session, QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")),
                   QDBus::NoBlock);
}

quint64 PortalHotKeys::install(QKeyCombination combination, const QString &description, Handler handler)
{
    if (m_state == State::Unavailable)
        return 0;
    const QString trigger = portalTriggerForCombination(combination);
    if (trigger.isEmpty())
        return 0;
    // Trigger texts are compared rather than key codes, so combinations that differ only in
    // modifiers the text leaves out count as the same.
    for (const Entry &e : std::as_const(m_entries))
        if (e.trigger == trigger)
            return 0; // one binding per combination
    const quint64 id = m_nextId++;
    // Stored whatever the state: entries added while the session is being made are bound when it
    // becomes ready. A nonzero id therefore means accepted here, not yet bound by the desktop.
    m_entries.insert(id, Entry{QStringLiteral("hotkey%1").arg(id), description, trigger, std::move(handler)});
    if (m_state == State::NotStarted)
        start();
    else if (m_state == State::Ready)
        bindAll();
    return id;
}

void PortalHotKeys::uninstall(quint64 id)
{
    if (m_entries.remove(id) && m_state == State::Ready)
        bindAll();
}

void PortalHotKeys::start()
{
    // Set before the asynchronous call, so further installs only add entries and do not start a
    // second session.
    m_state = State::Starting;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // Reading the version property serves as a probe: the number itself is not used, but an error
    // or no answer within 5000 ms means there is nothing to talk to.
    get << kInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            giveUp(QStringLiteral("the desktop portal has no global shortcuts (%1)").arg(reply.error().message()));
            return;
        }
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
        createSession();
    });
}

void PortalHotKeys::giveUp(const QString &why)
{
    m_state = State::Unavailable;
    // Ids already handed out become unknown, so a later uninstall of them does nothing.
    m_entries.clear();
    KM_LOG_WARN(QStringLiteral("[HotKeys] %1: no system-wide hot keys").arg(why));
}

QString PortalHotKeys::requestPath(const QString &token) const
{
    // The portal names the request after our unique name (":1.42" -> "1_42") and the token.
    QString sender = m_bus.baseService();
    sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void PortalHotKeys::callWithRequest(const QString &method, QVariantList arguments, int optionsIndex,
                                    std::function<void(bool, const QVariantMap &)> onResponse)
{
    const QString token = QStringLiteral("km%1").arg(m_nextToken++);
    const QString path = requestPath(token);
    // Subscribed before the call, so a quick Response is not missed.
    m_bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(onRequestResponse(QDBusMessage)));
    // Whichever comes first, the Response or a failed call, takes the callback out of this map, so
    // it runs at most once.
    m_pendingRequests.insert(path, std::move(onResponse));
    // The caller's options are kept and only the token is added. The index must name the options
    // map among the arguments: 0 for CreateSession, 3 for BindShortcuts.
    QVariantMap options = arguments.value(optionsIndex).toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments[optionsIndex] = options;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path, method](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        // A successful return only acknowledges the request; the result comes later in the
        // Response signal.
        if (!reply.isError())
            return;
        // The subscription was made before the call, so a failed call has to undo it here.
        m_bus.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(onRequestResponse(QDBusMessage)));
        if (auto done = m_pendingRequests.take(path)) {
            KM_LOG_WARN(QStringLiteral("[HotKeys] the portal's %1 failed: %2").arg(method, reply.error().message()));
            done(false, {});
        }
    });
}

void PortalHotKeys::onRequestResponse(const QDBusMessage &message)
{
    const QString path = message.path();
    auto done = m_pendingRequests.take(path);
    // Each request path carries its own token and is answered once, so its subscription ends with
    // the answer.
    m_bus.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onRequestResponse(QDBusMessage)));
    if (!done)
        return;
    const QVariantList args = message.arguments();
    // Zero is the portal's code for success; other values mean the user cancelled or the request
    // ended in some other way.
    const uint response = args.value(0).toUInt();
    QVariantMap results;
    if (args.size() > 1)
        results = qdbus_cast<QVariantMap>(args.value(1));
    done(response == 0, results);
}

void PortalHotKeys::createSession()
{
    QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("km_session")}};
    callWithRequest(QStringLiteral("CreateSession"), {options}, 0, [this](bool ok, const QVariantMap &results) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // The handle is accepted either as a D-Bus object path or as a plain string.
        m_session = handle.canConvert<QDBusObjectPath>() && handle.typeId() == qMetaTypeId<QDBusObjectPath>()
                        ? handle.value<QDBusObjectPath>().path()
                        : handle.toString();
        if (!ok || m_session.isEmpty()) {
            giveUp(QStringLiteral("the desktop portal made no global shortcuts session"));
            return;
        }
        m_state = State::Ready;
        bindAll();
    });
}

void PortalHotKeys::bindAll()
{
    // Several installs in one turn of the event loop bind once.
    if (m_bindQueued)
        return;
    m_bindQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the table is read, so a change made after this bind queues a new one.
            m_bindQueued = false;
            if (m_state != State::Ready)
                return;
            // The table is read when the queued call runs, not when it was queued: an install and
            // its uninstall in one turn leave no trace in the list.
            QList<PortalShortcut> list;
            for (const Entry &e : std::as_const(m_entries))
                list << PortalShortcut{e.shortcutId,
                                       {{QStringLiteral("description"), e.description},
                                        {QStringLiteral("preferred_trigger"), e.trigger}}};
            ++m_binds;
            callWithRequest(QStringLiteral("BindShortcuts"),
                            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(list), QString(),
                             QVariantMap()},
                            3, [](bool ok, const QVariantMap &) {
                                if (!ok)
                                    KM_LOG_WARN(QStringLiteral("[HotKeys] the desktop did not bind the shortcuts"));
                            });
        },
        Qt::QueuedConnection);
}

void PortalHotKeys::onActivated(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    const QString session = args.value(0).value<QDBusObjectPath>().path();
    // Activations that belong to another session are ignored.
    if (session != m_session)
        return;
    const QString shortcutId = args.value(1).toString();
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it->shortcutId == shortcutId && it->handler) {
            // The handler may uninstall its own hot key, which destroys the entry. The copy keeps
            // the function alive while it runs, and returning straight after avoids the iterator,
            // which may no longer be valid.
            const Handler handler = it->handler;
            handler();
            return;
        }
}

} // namespace km::hotkeys
