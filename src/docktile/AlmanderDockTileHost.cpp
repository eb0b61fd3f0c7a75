/*
 * Loads a dock tile plug-in and supplies it with a tile, clock and day notices, and changes of the
 * setting that shows the date. start loads the plug-in, subscribes to notices and bus signals, and
 * applies the setting last; if loading fails it returns before subscribing to anything. An
 * incoming signal has its sender verified, then the setting is read afresh and applySetting
 * attaches, refreshes or detaches the tile. m_attached records whether the plug-in holds m_tile,
 * which keeps attaching and detaching to real changes.
 */
#include "docktile/AlmanderDockTileHost.h"

#include "platform/base/Log.h"
#include "platform/ipc/PeerCheck.h"
#include "platform/ipc/WireNames.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>

namespace km::docktile {

AlmanderDockTileHost::AlmanderDockTileHost(Options options, const QDBusConnection &session,
                                           KMSharedUserDefaultsController *settings, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_session(session),
      m_settings(settings ? settings : KMDefaultKeys::sharedGroupDefaults())
{
    m_verifier = std::make_unique<km::ipc::PeerVerifier>(m_session, km::ipc::mainServiceName());
    m_verifier->setExpectedExecutable(m_options.mainExecutable);
    const QString iconName = iconNameFromDesktopEntries(m_options.mainBundleID, m_options.dataFolders);
    m_tile = std::make_unique<HostDockTile>(iconName, m_options.dataHome);
    m_notices = std::make_unique<km::PlatformNotices>(m_options.notices, this);
}

AlmanderDockTileHost::~AlmanderDockTileHost()
{
    // Observers go first, since their callbacks use m_tile, which is destroyed below.
    for (auto token : std::as_const(m_tokens))
        km::NotificationCenter::defaultCenter().removeObserver(token);
    if (m_plugin && m_attached)
        m_plugin->setDockTile(nullptr);
    // The plug-in's objects go before the tile that holds its view.
    m_tile.reset();
}

// Searches the folders in order and falls back to the bundle ID when no entry can be opened or the
// first one has no Icon key.
QString AlmanderDockTileHost::iconNameFromDesktopEntries(const QString &bundleID, const QStringList &dataFolders)
{
    for (const QString &folder : dataFolders) {
        QFile entry(QDir(folder).filePath(QStringLiteral("applications/%1.desktop").arg(bundleID)));
        if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inMainGroup = false;
        while (!entry.atEnd()) {
            const QString line = QString::fromUtf8(entry.readLine(64 * 1024)).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Other groups, such as those of desktop actions, may carry an Icon key of their
                // own, so keys count only inside the main group.
                inMainGroup = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            if (!inMainGroup || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // The key must match exactly, so a localised Icon[de] is passed over.
            if (eq > 0 && QStringView(line).left(eq).trimmed() == QLatin1String("Icon"))
                return QStringView(line).mid(eq + 1).trimmed().toString();
        }
        // The first entry found is the one launchers use, with or without an icon key.
        break;
    }
    return bundleID;
}

bool AlmanderDockTileHost::start(QString *error)
{
    m_loader.setFileName(m_options.pluginPath);
    // Null both when the library fails to load and when its object is not a DockTilePlugIn.
    m_plugin = qobject_cast<DockTilePlugIn *>(m_loader.instance());
    if (!m_plugin) {
        const QString why = QStringLiteral("cannot load the dock tile plug-in %1: %2")
                                .arg(m_options.pluginPath, m_loader.errorString());
        KM_LOG_ERROR(QStringLiteral("[DockTileHost] ") + why);
        if (error)
            *error = why;
        return false;
    }

    auto &centre = km::NotificationCenter::defaultCenter();
    // The tile has its own notices object, so the platform's notices are passed on to it here.
    m_tokens << centre.observe(km::PlatformNotices::kClockChanged, nullptr, this,
                               [this](const km::Notification &) { emit m_tile->notices()->systemClockDidChange(); });
    m_tokens << centre.observe(km::PlatformNotices::kDayChanged, nullptr, this,
                               [this](const km::Notification &) { emit m_tile->notices()->calendarDayChanged(); });

    // Naming the service makes the bus deliver only what the current owner of the main
    // application's name sends; the sender is still checked in full on arrival.
    if (!m_session.connect(km::ipc::mainServiceName(), QString(), kSignalInterface, kSignalMember, this,
                           SLOT(appIconShowsDateSignal(QDBusMessage))))
        KM_LOG_WARN(QStringLiteral("[DockTileHost] cannot listen for %1.%2 on the session bus").arg(kSignalInterface, kSignalMember));

    // A missing system bus only costs the wake handling; start still succeeds.
    if (m_options.watchSleep) {
        QDBusConnection system = QDBusConnection::systemBus();
        if (!system.isConnected()
            || !system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                               QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                               SLOT(prepareForSleep(bool))))
            KM_LOG_WARN(QStringLiteral("[DockTileHost] no system bus: the day timer is not re-armed after a wake"));
    }

    // Applied last, so the plug-in gets its tile once the subscriptions have been set up.
    applySetting();
    return true;
}

bool AlmanderDockTileHost::settingShowsDate() const
{
    const QVariant value = m_settings->objectForKey(kSettingKey);
    // An unset key counts as on, where boolForKey alone could not tell unset from off.
    return value.isValid() ? m_settings->boolForKey(kSettingKey) : true;
}

void AlmanderDockTileHost::applySetting()
{
    if (settingShowsDate()) {
        if (!m_attached) {
            m_attached = true;
            m_plugin->setDockTile(m_tile.get());
        } else {
            // The plug-in already has the tile, so it is told of the change by a notice instead of
            // being given the tile again.
            emit m_tile->notices()->distributedNotification(kSignalInterface + QLatin1Char('.') + kSignalMember);
        }
        return;
    }
    if (m_attached) {
        m_attached = false;
        m_plugin->setDockTile(nullptr);
    }
    // Runs whenever the setting is off, even if no tile was attached before.
    m_tile->removeIcons();
}

void AlmanderDockTileHost::appIconShowsDateSignal(const QDBusMessage &message)
{
    km::ipc::PeerFacts facts;
    // The verdict rests on the bus name of the sender, and a refused signal changes nothing but
    // the counter and the log.
    const km::ipc::PeerVerdict verdict = m_verifier->verify(message.service(), &facts);
    if (verdict != km::ipc::PeerVerdict::Accepted) {
        ++m_refused;
        KM_LOG_WARN(QStringLiteral("[DockTileHost] %1.%2 from %3 ignored: %4")
                        .arg(kSignalInterface, kSignalMember, message.service(), km::ipc::describePeerVerdict(verdict)));
        return;
    }
    ++m_accepted;
    // Must come before applySetting, which would otherwise decide on the value held from before
    // the signal.
    m_settings->reloadKey(kSettingKey);
    if (m_plugin)
        applySetting();
}

void AlmanderDockTileHost::prepareForSleep(bool start)
{
    // logind sends true before sleeping and false after waking, so only false matters here.
    if (!start)
        systemDidWake();
}

void AlmanderDockTileHost::systemDidWake()
{
    // The timer is armed again for the next day change, and the notice below covers one that
    // passed during sleep.
    m_notices->rearmDayChange();
    // The day may have turned while asleep.
    emit m_tile->notices()->calendarDayChanged();
}

} // namespace km::docktile
