// One registered shortcut: the hot key installed from the setting under its key, reinstalled when
// the setting changes here (the settings controller's observer of the key) or when the main
// application announces a change of that key ("DNC_HotkeyPref"). At most one hot key at a time;
// releasing the object uninstalls it. Main thread.
#pragma once

#include "settings/KMSharedUserDefaultsController.h"

#include <QObject>
#include <QString>
#include <functional>

class GlobalShortcutUserDefaultsHotKey : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    GlobalShortcutUserDefaultsHotKey(const QString &userDefaultsKey, Handler handler);
    ~GlobalShortcutUserDefaultsHotKey() override;

    // Reads the key's archive; with a shortcut that has a key, installs its hot key.
    void installHotKeyFromUserDefaults();

    // The installed hot key's id (0: none).
    quint64 monitor() const { return m_monitor; }
    const Handler &handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QString &userDefaultsKey() const { return m_userDefaultsKey; }
    const QString &observableKeyPath() const { return m_observableKeyPath; }
    // Installations so far (tests).
    int installCount() const { return m_installs; }

private:
    void removeMonitor();
    void reinstall();

    QString m_userDefaultsKey;
    Handler m_handler;
    QString m_observableKeyPath;
    quint64 m_monitor = 0;
    KMSharedUserDefaultsController::ObserverToken m_observer = 0;
    quint64 m_noticeToken = 0;
    int m_installs = 0;
};
