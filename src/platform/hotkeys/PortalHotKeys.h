// Hot keys through the desktop portal (org.freedesktop.portal.GlobalShortcuts on
// org.freedesktop.portal.Desktop): one session for the program, created on the first install;
// every change binds the whole list again with each shortcut's preferred trigger (the desktop may
// ask the user, or choose other keys); an Activated signal of our session calls the handler.
// When the portal has no such interface, or the session cannot be made, there are no hot keys
// (logged once). All calls are asynchronous. Main thread.
#pragma once

#include "platform/hotkeys/HotKeys.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace km::hotkeys {

class PortalHotKeys : public QObject, public HotKeys {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    static inline const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

    explicit PortalHotKeys(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~PortalHotKeys() override;

    quint64 install(QKeyCombination combination, const QString &description, Handler handler) override;
    void uninstall(quint64 id) override;
    bool available() const override { return m_state != State::Unavailable; }
    QString facilityName() const override { return QStringLiteral("portal"); }

    enum class State { NotStarted, Starting, Ready, Unavailable };
    State state() const { return m_state; }
    QString sessionHandle() const { return m_session; }
    // Binds sent so far (tests).
    int bindCount() const { return m_binds; }

private Q_SLOTS:
    void onActivated(const QDBusMessage &message);
    void onRequestResponse(const QDBusMessage &message);

private:
    struct Entry {
        QString shortcutId;
        QString description;
        QString trigger;
        Handler handler;
    };
    void start();
    void createSession();
    void bindAll();
    void giveUp(const QString &why);
    // Calls a portal method that answers through a Request object; onResponse gets the results
    // (response 0) or nothing (any other response, or a failed call).
    void callWithRequest(const QString &method, QVariantList arguments, int optionsIndex,
                         std::function<void(bool ok, const QVariantMap &results)> onResponse);
    QString requestPath(const QString &token) const;

    QDBusConnection m_bus;
    State m_state = State::NotStarted;
    QString m_session;
    QMap<quint64, Entry> m_entries;
    quint64 m_nextId = 1;
    quint64 m_nextToken = 1;
    int m_binds = 0;
    bool m_bindQueued = false;
    QMap<QString, std::function<void(bool, const QVariantMap &)>> m_pendingRequests;
};

} // namespace km::hotkeys
