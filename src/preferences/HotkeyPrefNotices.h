// The main application's "DNC_HotkeyPref" announcements: a D-Bus signal of that name from its
// object (interface "<main id>.Main", one a{sv} argument whose "key" names the changed shortcut
// setting). Only a sender that passes the link's caller check (same user, owner of the main
// application's name, the configured executable) is heard. Main thread.
#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

class QDBusMessage;

class HotkeyPrefNotices : public QObject {
    Q_OBJECT
public:
    static inline const QString kSignalName = QStringLiteral("DNC_HotkeyPref");
    static inline const QString kKeyKey = QStringLiteral("key");

    // The process's listener on the session bus.
    static HotkeyPrefNotices *shared();
    explicit HotkeyPrefNotices(const QDBusConnection &bus, QObject *parent = nullptr);

    using Observer = std::function<void(const QString &key)>;
    quint64 addObserver(Observer observer);
    void removeObserver(quint64 token);

    // The executable a sender must run; read at each signal (the link's setting by default).
    static void setExpectedExecutableProvider(std::function<QString()> provider);

private Q_SLOTS:
    void onSignal(const QDBusMessage &message);

private:
    QDBusConnection m_bus;
    QMap<quint64, Observer> m_observers;
    quint64 m_next = 1;
};
