// The dock tile host: a small per-session process (AlmanderDockTileHost) that loads the dock tile
// plug-in, gives it a HostDockTile, and feeds the plug-in's three notices:
//   the wall clock was set and the calendar day changed   from PlatformNotices (the day timer is
//                                                          re-armed after a zone change and a wake)
//   "com.larvickworks.KMAppIconShowsDate"                 the session signal of interface
//                                                          "com.larvickworks", member
//                                                          "KMAppIconShowsDate", taken only from the
//                                                          verified main application
// On that signal the host re-reads "KMAppIconShowsDate" from the shared suite: with NO it takes the
// tile away from the plug-in and removes its PNGs, so the stock icon returns.
#pragma once

#include "docktile/DockTile.h"
#include "docktile/HostDockTile.h"
#include "foundation/PlatformNotices.h"
#include "platform/base/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <memory>

class KMSharedUserDefaultsController;
class QDBusMessage;

namespace km::ipc {
class PeerVerifier;
}

namespace km::docktile {

class AlmanderDockTileHost : public QObject {
    Q_OBJECT
public:
    static inline const QString kSignalInterface = QStringLiteral("com.larvickworks");
    static inline const QString kSignalMember = QStringLiteral("KMAppIconShowsDate");
    static inline const QString kSettingKey = QStringLiteral("KMAppIconShowsDate");

    struct Options {
        QString pluginPath;
        QString dataHome;                 // $XDG_DATA_HOME: where the PNGs go
        QStringList dataFolders;          // the XDG data folders searched for the desktop entry
        QString mainBundleID;             // names the desktop entry and the default icon
        QString mainExecutable;           // the one sender whose signal is taken
        km::PlatformNotices::Options notices;
        bool watchSleep = true;           // logind's PrepareForSleep on the system bus
    };

    // settings: the shared suite (null: KMDefaultKeys::sharedGroupDefaults()).
    AlmanderDockTileHost(Options options, const QDBusConnection &session, KMSharedUserDefaultsController *settings = nullptr,
                         QObject *parent = nullptr);
    ~AlmanderDockTileHost() override;

    // Loads the plug-in, listens for the notices and applies the setting (draws or removes).
    bool start(QString *error = nullptr);

    // The Icon= of "<bundleID>.desktop" in the first data folder that holds one; bundleID when the
    // entry or its key is missing.
    static QString iconNameFromDesktopEntries(const QString &bundleID, const QStringList &dataFolders);

    HostDockTile &tile() { return *m_tile; }
    km::PlatformNotices &platformNotices() { return *m_notices; }
    // Whether the plug-in has the tile now.
    bool isShowingDate() const { return m_attached; }
    // Signals that reached the host and were refused by the sender check.
    int refusedSignals() const { return m_refused; }
    int acceptedSignals() const { return m_accepted; }

public Q_SLOTS:
    // After a wake: the monotonic day timer ran late or not at all.
    void systemDidWake();

private Q_SLOTS:
    void appIconShowsDateSignal(const QDBusMessage &message);
    void prepareForSleep(bool start);

private:
    bool settingShowsDate() const;
    void applySetting();

    Options m_options;
    QDBusConnection m_session;
    KMSharedUserDefaultsController *m_settings;
    std::unique_ptr<km::ipc::PeerVerifier> m_verifier;
    std::unique_ptr<HostDockTile> m_tile;
    std::unique_ptr<km::PlatformNotices> m_notices;
    QPluginLoader m_loader;
    DockTilePlugIn *m_plugin = nullptr;
    bool m_attached = false;
    int m_refused = 0;
    int m_accepted = 0;
    QList<km::NotificationCenter::Token> m_tokens;
};

} // namespace km::docktile
