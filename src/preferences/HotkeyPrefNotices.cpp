/*
 * Listens on a D-Bus connection for one signal of the main application and passes the key it
 * carries to registered callbacks. Each message goes through onSignal, which verifies the sender
 * against the executable named by the provider, unpacks the argument and then calls the observers.
 * The provider is process-wide and guarded by a mutex; the observers belong to the instance and
 * have no lock.
 */
#include "preferences/HotkeyPrefNotices.h"

#include "platform/base/Log.h"
#include "platform/ipc/PeerCheck.h"
#include "platform/ipc/WireNames.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QVariantMap>
#include <mutex>

namespace {
std::mutex g_providerLock;
std::function<QString()> g_expectedExecutable;
} // namespace

// The instance has no parent and is not deleted here, so it lives until the process ends.
HotkeyPrefNotices *HotkeyPrefNotices::shared()
{
    static HotkeyPrefNotices *notices = new HotkeyPrefNotices(QDBusConnection::sessionBus());
    return notices;
}

HotkeyPrefNotices::HotkeyPrefNotices(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    // Only the current owner of the main application's name reaches the slot; the caller check
    // below makes sure it is the main application.
    m_bus.connect(km::ipc::mainServiceName(), km::ipc::mainObjectPath(), km::ipc::mainInterface(), kSignalName,
                  this, SLOT(onSignal(QDBusMessage)));
}

void HotkeyPrefNotices::setExpectedExecutableProvider(std::function<QString()> provider)
{
    std::lock_guard l(g_providerLock);
    g_expectedExecutable = std::move(provider);
}

quint64 HotkeyPrefNotices::addObserver(Observer observer)
{
    // Tokens start at 1 and count up, so the token of a removed observer is not handed out again.
    const quint64 token = m_next++;
    m_observers.insert(token, std::move(observer));
    return token;
}

void HotkeyPrefNotices::removeObserver(quint64 token) { m_observers.remove(token); }

void HotkeyPrefNotices::onSignal(const QDBusMessage &message)
{
    QString executable;
    {
        // The lock is held while the provider runs, so a provider must not call
        // setExpectedExecutableProvider: std::mutex is not recursive.
        std::lock_guard l(g_providerLock);
        if (g_expectedExecutable)
            executable = g_expectedExecutable();
    }
    km::ipc::PeerVerifier verifier(m_bus, km::ipc::mainServiceName());
    verifier.setExpectedExecutable(executable);
    const km::ipc::PeerVerdict verdict = verifier.verify(message.service());
    if (verdict != km::ipc::PeerVerdict::Accepted) {
        KM_LOG_WARN(QStringLiteral("[HotKeys] %1 from %2 ignored: %3")
                        .arg(kSignalName, message.service(), km::ipc::describePeerVerdict(verdict)));
        return;
    }
    const QVariant first = message.arguments().value(0);
    // A map read off the bus arrives wrapped in a QDBusArgument and needs the cast; a plain map
    // variant converts directly.
    const QVariantMap userInfo = first.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(first) : first.toMap();
    const QVariant key = userInfo.value(kKeyKey);
    // A missing key gives an invalid variant, which fails this test just as a value of another
    // type does.
    if (key.typeId() != QMetaType::QString)
        return;
    const QString text = key.toString();
    // An observer may remove itself or others: walk a copy of the tokens.
    for (quint64 token : m_observers.keys())
        if (const auto it = m_observers.constFind(token); it != m_observers.cend()) {
            // The copy keeps the callable alive if the observer removes its own token while it
            // runs.
            const Observer observer = it.value();
            observer(text);
        }
}
