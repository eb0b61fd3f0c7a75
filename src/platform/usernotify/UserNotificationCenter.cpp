/*
 * Keeps scheduled notifications sorted by due date, with one timer for the earliest, and shows due
 * or directly delivered ones through the desktop's notification server over D-Bus. A delivery
 * passes the delegate, waits until the server's capabilities are known, then goes out as a Notify
 * call whose reply brings the server id. That id ties later signals, replacements and closings to
 * the entry in the delivered list. Scheduling runs on the calling thread under m_scheduleLock.
 * Delivery state changes on the center's own thread, and m_deliveredLock lets other threads read
 * the delivered list and the capabilities.
 */
#include "platform/usernotify/UserNotificationCenter.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/WallClockTimer.h"
#include "platform/usernotify/SoundEffectPlayer.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>
#include <QVariantMap>
#include <algorithm>

namespace km::unotify {

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// The server's default time-out for the bubble.
constexpr int kExpireDefault = -1;

std::mutex g_zoneSourceLock;
std::function<QTimeZone()> g_zoneSource;

} // namespace

void UserNotificationCenter::setCurrentTimeZoneSource(std::function<QTimeZone()> source)
{
    std::lock_guard lock(g_zoneSourceLock);
    g_zoneSource = std::move(source);
}

QTimeZone UserNotificationCenter::currentTimeZone()
{
    // The source is copied under the lock and called outside it, so it may itself set another
    // source. Scheduling code calls this with m_scheduleLock held, so a source must not call back
    // into the scheduling methods.
    std::function<QTimeZone()> source;
    {
        std::lock_guard lock(g_zoneSourceLock);
        source = g_zoneSource;
    }
    return source ? source() : QTimeZone::systemTimeZone();
}

// The first call creates the center, and the application object must exist by then to become its
// parent.
UserNotificationCenter *UserNotificationCenter::defaultUserNotificationCenter()
{
    // Owned by the application, so it goes before the bus connection does.
    static UserNotificationCenter *center = new UserNotificationCenter(
        QDBusConnection::sessionBus(), PendingNotificationFile::defaultPath(), QCoreApplication::instance());
    return center;
}

// Without a pending file the schedule lives in memory only and ends with the program.
UserNotificationCenter::UserNotificationCenter(const QDBusConnection &bus, QObject *parent)
    : UserNotificationCenter(bus, QString(), parent)
{
}

UserNotificationCenter::UserNotificationCenter(const QDBusConnection &bus, const QString &pendingPath, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // With a pending file the sounds go beside it: /x/pending gives /x/Library/Caches/Sounds.
    m_soundFolder = pendingPath.isEmpty()
                        ? QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("Sounds"))
                        : QDir(QFileInfo(pendingPath).absolutePath()).filePath(QStringLiteral("Library/Caches/Sounds"));
    auto &center = km::NotificationCenter::defaultCenter();
    m_startupToken = center.observe(kStartupNotification, nullptr, this,
                                    [this](const km::Notification &) { releaseMissedNotifications(); });
    // Zoned delivery dates move with the zone: sorted and armed again.
    const auto zoneChanged = [this](const km::Notification &) {
        {
            std::lock_guard lock(m_scheduleLock);
            // The list is emptied first, so that insertScheduled() sorts all of it as new entries
            // by their due dates in the new zone. Merging into a list still in the old order would
            // break its binary search.
            insertScheduled(std::exchange(m_scheduled, {}));
        }
        rearmTimer();
    };
    m_zoneToken = center.observe(kTimeZoneChangedNotification, nullptr, this, zoneChanged);
    m_defaultZoneToken = center.observe(kDefaultZoneChangedNotification, nullptr, this, zoneChanged);
    if (!pendingPath.isEmpty()) {
        m_pendingFile.emplace(pendingPath);
        // Due before this run: held for the start-up notice.
        const double now = km::Date::now().seconds();
        const QTimeZone zone = currentTimeZone();
        std::lock_guard lock(m_scheduleLock);
        QList<UserNotification> later;
        for (const UserNotification &n : m_pendingFile->load()) {
            if (n.effectiveDeliveryDate(zone).seconds() <= now)
                m_missed.append(n);
            else
                later.append(n);
        }
        insertScheduled(later);
        std::stable_sort(m_missed.begin(), m_missed.end(), [&](const UserNotification &a, const UserNotification &b) {
            return a.effectiveDeliveryDate(zone) < b.effectiveDeliveryDate(zone);
        });
    }
    rearmTimer();
    // Without a bus there are no signals to listen to; the schedule and its timer are already set
    // up by now.
    if (!m_bus.isConnected())
        return;
    // Any sender's signal reaches the slots, which accept only the current owner's.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(QDBusMessage)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(QDBusMessage)));
    m_ownerWatcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &UserNotificationCenter::serviceOwnerChanged);
    // The bus answers in order, so this reply comes before any later owner change.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"))
                             << kService;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QString> reply = *w;
        // An owner already set by serviceOwnerChanged() is kept. The name stored here is the
        // owner's unique bus name, the form in which signals carry their sender, so trustedEntry()
        // can compare the two.
        if (!reply.isError() && m_owner.isEmpty())
            m_owner = reply.value();
    });
}

UserNotificationCenter::~UserNotificationCenter()
{
    // Once invalidated, the timer's hop can no longer be on its way.
    std::shared_ptr<km::WallClockTimer> timer;
    {
        std::lock_guard lock(m_scheduleLock);
        timer = std::exchange(m_timer, nullptr);
    }
    if (timer)
        timer->invalidate();
    km::NotificationCenter::defaultCenter().removeObserver(m_startupToken);
    km::NotificationCenter::defaultCenter().removeObserver(m_zoneToken);
    km::NotificationCenter::defaultCenter().removeObserver(m_defaultZoneToken);
}

bool UserNotificationCenter::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

// Returns true when the caller is already on the center's thread and should go on. Otherwise it
// queues fn there and returns false, and the caller must return at once. Callers pass a lambda
// that calls the same method again, and it must capture its arguments by value because it runs
// after the caller has returned.
bool UserNotificationCenter::runHere(std::function<void()> fn)
{
    if (onOwnThread())
        return true;
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    return false;
}

// The player is not owned here. With none set, send() makes its own the first time it has to play
// a sound itself.
void UserNotificationCenter::setSoundPlayer(SoundPlayer *player)
{
    m_soundPlayer = player;
}

// No value until a server has answered GetCapabilities, and again after that server has gone.
std::optional<QStringList> UserNotificationCenter::capabilities() const
{
    std::lock_guard lock(m_deliveredLock);
    return m_capabilities;
}

// As inserting them one after another by their due dates, each after those due at the same time,
// with each due date worked out once.
void UserNotificationCenter::insertScheduled(const QList<UserNotification> &notifications)
{
    // The caller holds m_scheduleLock, and m_scheduled must already be sorted for the current
    // zone.
    if (notifications.isEmpty())
        return;
    const QTimeZone zone = currentTimeZone();
    std::vector<std::pair<km::Date, qsizetype>> fresh;
    fresh.reserve(size_t(notifications.size()));
    for (qsizetype i = 0; i < notifications.size(); ++i)
        fresh.emplace_back(notifications[i].effectiveDeliveryDate(zone), i);
    std::stable_sort(fresh.begin(), fresh.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<UserNotification> merged;
    merged.reserve(m_scheduled.size() + notifications.size());
    auto from = m_scheduled.cbegin();
    // Both lists are sorted, so each search starts where the last one ended. With 9:00 and 10:00
    // scheduled, adding 10:00 and 9:30 gives 9:00, 9:30, the old 10:00, then the new 10:00:
    // upper_bound places a new entry after its equals.
    for (const auto &[due, index] : fresh) {
        const auto at = std::upper_bound(from, m_scheduled.cend(), due,
                                         [&](km::Date d, const UserNotification &n) { return d < n.effectiveDeliveryDate(zone); });
        merged.append(from, at);
        merged.append(notifications[index]);
        from = at;
    }
    merged.append(from, m_scheduled.cend());
    m_scheduled = std::move(merged);
}

void UserNotificationCenter::scheduleNotification(const UserNotification &notification)
{
    scheduleNotifications({notification});
}

void UserNotificationCenter::scheduleNotifications(const QList<UserNotification> &notifications)
{
    if (notifications.isEmpty())
        return;
    {
        std::lock_guard lock(m_scheduleLock);
        // One identifier's later notification replaces its earlier one, as a call after another would.
        QHash<QString, qsizetype> last;
        // insert() overwrites, so the map ends up with each identifier's last index. For a, b, a
        // it holds a=2 and b=1, and the loop below skips index 0 and keeps b and then the second
        // a.
        for (qsizetype i = 0; i < notifications.size(); ++i)
            last.insert(notifications[i].identifier, i);
        const auto replaced = [&](const UserNotification &n) { return last.contains(n.identifier); };
        m_scheduled.removeIf(replaced);
        m_missed.removeIf(replaced);
        QList<UserNotification> batch;
        batch.reserve(last.size());
        for (qsizetype i = 0; i < notifications.size(); ++i) {
            if (last.value(notifications[i].identifier) != i)
                continue;
            UserNotification n = notifications[i];
            // A notification without a date is due now. It still goes through the file and the
            // timer, and without this date it would sort into the distant future and never fire.
            if (!n.deliveryDate)
                n.deliveryDate = km::Date::now();
            batch.append(std::move(n));
        }
        insertScheduled(batch);
    }
    // Both calls take m_scheduleLock themselves, so they come after the block that held it.
    savePending();
    rearmTimer();
}

QList<UserNotification> UserNotificationCenter::scheduledNotifications() const
{
    std::lock_guard lock(m_scheduleLock);
    // Missed ones count as scheduled until the start-up notice releases them.
    return m_missed + m_scheduled;
}

void UserNotificationCenter::removeScheduledNotification(const UserNotification &notification)
{
    removeScheduledNotifications({notification});
}

void UserNotificationCenter::removeScheduledNotifications(const QList<UserNotification> &notifications)
{
    QSet<QString> identifiers;
    for (const UserNotification &n : notifications)
        identifiers.insert(n.identifier);
    bool removed = false;
    {
        std::lock_guard lock(m_scheduleLock);
        const auto listed = [&](const UserNotification &n) { return identifiers.contains(n.identifier); };
        removed = m_scheduled.removeIf(listed) > 0;
        // removeIf() stands before the "or removed", so that it runs even when the first list
        // already had a match.
        removed = m_missed.removeIf(listed) > 0 || removed;
    }
    if (!removed)
        return;
    savePending();
    rearmTimer();
}

void UserNotificationCenter::savePending()
{
    if (!m_pendingFile)
        return;
    // m_saveLock is taken before the list is copied and held until it is written. Two threads
    // saving at once therefore write in the order of their copies, and an older list never
    // overwrites a newer one. m_scheduleLock is held only for the copy, not for the file work.
    std::lock_guard save(m_saveLock);
    QList<UserNotification> all;
    {
        std::lock_guard lock(m_scheduleLock);
        all = m_missed + m_scheduled;
    }
    m_pendingFile->save(all);
}

// Replaces the timer with one for the first entry, which is the earliest because the list is
// sorted. Anything that changes m_scheduled must call this afterwards; with an empty list no timer
// remains.
void UserNotificationCenter::rearmTimer()
{
    std::shared_ptr<km::WallClockTimer> old;
    {
        std::lock_guard lock(m_scheduleLock);
        old = std::exchange(m_timer, nullptr);
        if (!m_scheduled.isEmpty()) {
            const km::Date due = m_scheduled.first().effectiveDeliveryDate(currentTimeZone());
            m_timer = km::WallClockTimer::start(due, kTimerLeeway, [this] {
                // The timer's callback only posts fireDue() to the center's thread. Qt drops a
                // posted call when the object it is meant for is destroyed.
                QMetaObject::invokeMethod(this, [this] { fireDue(); }, Qt::QueuedConnection);
            });
        }
    }
    if (old)
        old->invalidate();
}

// Due dates are read again here, so a timer that fires early, or whose entry was removed
// meanwhile, delivers nothing and is simply armed again. The loop may stop at the first entry not
// yet due, since the list is sorted.
void UserNotificationCenter::fireDue()
{
    QList<UserNotification> due;
    {
        std::lock_guard lock(m_scheduleLock);
        const double now = km::Date::now().seconds();
        const QTimeZone zone = currentTimeZone();
        while (!m_scheduled.isEmpty() && m_scheduled.first().effectiveDeliveryDate(zone).seconds() <= now)
            due.append(m_scheduled.takeFirst());
    }
    if (!due.isEmpty()) {
        // Out of the file before it is on the screen: a crash in between never shows it twice.
        savePending();
        for (const UserNotification &n : due)
            deliverDue(n);
    }
    rearmTimer();
}

// Marks the identifier as a scheduled one, so that capabilitiesAnswered() keeps it for the next
// server when none answers, instead of dropping it. The mark goes when the notification is shown,
// declined by the delegate or removed.
void UserNotificationCenter::deliverDue(const UserNotification &notification)
{
    m_dueIdentifiers.insert(notification.identifier);
    deliverNotification(notification);
}

void UserNotificationCenter::releaseMissedNotifications()
{
    if (!runHere([this] { releaseMissedNotifications(); }))
        return;
    QList<UserNotification> missed;
    {
        std::lock_guard lock(m_scheduleLock);
        // Only the first start-up notice releases them; the flag is set under the same lock that
        // empties the list.
        if (m_missedReleased)
            return;
        m_missedReleased = true;
        missed = std::exchange(m_missed, {});
    }
    if (missed.isEmpty())
        return;
    // Saved before delivery, as in fireDue(): m_missed is empty now, so the file keeps only what
    // is still to come.
    savePending();
    const QTimeZone zone = currentTimeZone();
    KM_LOG_INFO(QStringLiteral("[UserNotificationCenter] %1 notification(s) came due while the program was not running")
                    .arg(missed.size()));
    if (missed.size() <= kMissedOneByOneLimit) {
        for (int i = 0; i < missed.size(); ++i) {
            UserNotification n = missed[i];
            // Their text was written for the planned moment.
            const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(n.effectiveDeliveryDate(zone).unixTime()), zone);
            const QString line = KMLocalizedString(QStringLiteral("Missed at %@"))
                                     .replace(QStringLiteral("%@"), QLocale().toString(at, QLocale::ShortFormat));
            n.informativeText = n.informativeText.isEmpty() ? line : n.informativeText + QLatin1Char('\n') + line;
            if (i > 0)
                n.soundName.clear(); // one sound for the batch
            deliverDue(n);
        }
        return;
    }
    // A long absence must not flood the desktop: one summary, and every one counts as delivered.
    QStringList titles;
    // At most three titles, the earliest first, as m_missed is sorted by due date: A, B, C and D
    // give "A, B, C, …".
    for (int i = 0; i < missed.size() && titles.size() < 3; ++i)
        titles << missed[i].title;
    UserNotification summary;
    summary.identifier = kMissedNotificationsIdentifier;
    summary.title = KMLocalizedString(QStringLiteral("%@ missed notifications")).replace(QStringLiteral("%@"), QString::number(missed.size()));
    summary.informativeText = titles.join(QStringLiteral(", ")) + QStringLiteral(", …");
    summary.soundName = missed.first().soundName;
    summary.staysOnScreen = true;
    // These get no bubble of their own, but they are listed as delivered and the delegate hears of
    // each before the summary goes out.
    for (const UserNotification &n : missed)
        markDelivered(n);
    deliverDue(summary);
}

void UserNotificationCenter::markDelivered(const UserNotification &notification)
{
    {
        std::lock_guard lock(m_deliveredLock);
        const int i = indexOf(notification.identifier);
        if (i >= 0)
            m_delivered.removeAt(i);
        // Server id 0 stands for an entry without a bubble: closeOnServer() ignores it and
        // trustedEntry() never matches it.
        m_delivered.append({notification, 0, {}});
    }
    // The lock is released by now, so the delegate may call deliveredNotifications() or remove the
    // entry.
    if (UserNotificationCenterDelegate *d = m_delegate.load())
        d->userNotificationCenterDidDeliverNotification(this, notification);
}

void UserNotificationCenter::deliverNotification(const UserNotification &notification)
{
    if (!runHere([this, notification] { deliverNotification(notification); }))
        return;
    // Without a delegate every notification is shown.
    const bool present = !m_delegate || m_delegate.load()->userNotificationCenterShouldPresentNotification(this, notification);
    if (!present) {
        m_dueIdentifiers.remove(notification.identifier);
        std::unique_lock lock(m_deliveredLock);
        const int i = indexOf(notification.identifier);
        // A declined notification still replaces the one with its identifier: the earlier bubble
        // is closed and the new entry is listed with no bubble.
        if (i >= 0) {
            closeOnServer(m_delivered[i].serverId);
            m_delivered.removeAt(i);
        }
        m_delivered.append({notification, 0, {}});
        lock.unlock();
        if (m_delegate)
            m_delegate.load()->userNotificationCenterDidDeliverNotification(this, notification);
        return;
    }
    // The text, buttons and sound depend on what the server can do, so nothing is sent before that
    // is known. A newer notification takes the place of a waiting one with the same identifier.
    if (!m_capabilities) {
        m_waitingForCapabilities.removeIf([&](const UserNotification &n) { return n.identifier == notification.identifier; });
        m_waitingForCapabilities.append(notification);
        if (m_capabilitiesAsked)
            m_joinedAfterAsking.insert(notification.identifier);
        askCapabilities();
        return;
    }
    send(notification);
}

// Removes the notification from wherever it stands: waiting for a server or for the capabilities,
// held for a resend, in flight or delivered.
void UserNotificationCenter::removeDeliveredNotification(const UserNotification &notification)
{
    if (!runHere([this, notification] { removeDeliveredNotification(notification); }))
        return;
    const QString &identifier = notification.identifier;
    m_dueIdentifiers.remove(identifier);
    m_waitingForServer.removeIf([&](const UserNotification &n) { return n.identifier == identifier; });
    m_waitingForCapabilities.removeIf([&](const UserNotification &n) { return n.identifier == identifier; });
    m_resendAfterReply.remove(identifier);
    // The server id is unknown until the reply comes, so the removal is noted and the reply
    // handler closes the bubble.
    if (m_inFlight.contains(identifier))
        m_removeAfterReply.insert(identifier);
    std::lock_guard lock(m_deliveredLock);
    const int i = indexOf(identifier);
    if (i < 0)
        return;
    closeOnServer(m_delivered[i].serverId);
    m_delivered.removeAt(i);
}

void UserNotificationCenter::removeAllDeliveredNotifications()
{
    if (!runHere([this] { removeAllDeliveredNotifications(); }))
        return;
    m_waitingForServer.clear();
    m_dueIdentifiers.clear();
    // A copy, because removeDeliveredNotification() changes m_delivered while this loop runs.
    const QList<Delivered> all = m_delivered;
    for (const Delivered &d : all)
        removeDeliveredNotification(d.notification);
    // Calls in flight for the first time have no entry in m_delivered yet, so the loop above
    // missed them.
    for (const QString &identifier : std::as_const(m_inFlight))
        m_removeAfterReply.insert(identifier);
    m_resendAfterReply.clear();
    m_waitingForCapabilities.clear();
    m_joinedAfterAsking.clear();
}

QList<UserNotification> UserNotificationCenter::deliveredNotifications() const
{
    std::lock_guard lock(m_deliveredLock);
    QList<UserNotification> out;
    for (const Delivered &d : m_delivered)
        out.append(d.notification);
    return out;
}

void UserNotificationCenter::askCapabilities()
{
    // One question serves all who wait. The flag stays set after a good answer and is cleared by
    // an error or when the server goes away.
    if (m_capabilitiesAsked)
        return;
    m_capabilitiesAsked = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &UserNotificationCenter::capabilitiesAnswered);
}

void UserNotificationCenter::capabilitiesAnswered(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    QDBusPendingReply<QStringList> reply = *watcher;
    // Both lists are emptied before use, because the error path fills m_waitingForCapabilities
    // again and a new question starts with a clean set.
    const QList<UserNotification> waiting = std::exchange(m_waitingForCapabilities, {});
    const QSet<QString> joinedAfterAsking = std::exchange(m_joinedAfterAsking, {});
    if (reply.isError()) {
        // Asked again with the next delivery, when a server may have come; due scheduled ones
        // wait for it. Those delivered while the question was out ask again now: the answer is
        // older than they are.
        m_capabilitiesAsked = false;
        logBusError(QStringLiteral("GetCapabilities"), reply.error().name(), reply.error().message());
        // Say A caused the question and B was delivered while it was out. On an error B stays in
        // the queue and asks again, while A waits for a server if it was scheduled and is dropped
        // if not.
        for (const UserNotification &n : waiting) {
            if (joinedAfterAsking.contains(n.identifier)) {
                m_waitingForCapabilities.append(n);
                continue;
            }
            if (m_dueIdentifiers.contains(n.identifier)) {
                m_waitingForServer.removeIf([&](const UserNotification &w) { return w.identifier == n.identifier; });
                m_waitingForServer.append(n);
            }
        }
        if (!m_waitingForCapabilities.isEmpty())
            askCapabilities();
        return;
    }
    {
        std::lock_guard lock(m_deliveredLock);
        m_capabilities = reply.value();
    }
    if (!m_capabilities->contains(QStringLiteral("actions")))
        KM_LOG_INFO(QStringLiteral("[UserNotificationCenter] the notification server offers no actions: notifications show without buttons"));
    for (const UserNotification &n : waiting)
        send(n);
}

void UserNotificationCenter::send(const UserNotification &notification)
{
    const QString identifier = notification.identifier;
    // One Notify call per identifier at a time: a second one sent now would not know the id to
    // replace and would open a second bubble. Only the newest version is held, and it cancels a
    // removal noted earlier.
    if (m_inFlight.contains(identifier)) {
        m_resendAfterReply.insert(identifier, notification);
        m_removeAfterReply.remove(identifier);
        return;
    }
    const int i = indexOf(identifier);
    // An id of 0 asks the server for a new bubble; any other replaces the bubble that has it.
    const uint replaces = i >= 0 ? m_delivered[i].serverId : 0;

    const QStringList caps = m_capabilities.value_or(QStringList());
    QStringList actions;
    if (caps.contains(QStringLiteral("actions"))) {
        // The list is flat, each key followed by its label. With a button "Open", a plain action a
        // and a prominent action b, the keys run kDefaultActionKey, kActionButtonKey, b, a.
        actions << kDefaultActionKey << QString();
        if (notification.hasActionButton)
            actions << kActionButtonKey << notification.actionButtonTitle;
        // Prominent ones right after the button: servers that show few buttons show the first.
        for (const bool prominent : {true, false}) {
            for (const UserNotificationAction &a : notification.additionalActions) {
                // An additional action with one of the two reserved keys could not be told apart
                // in actionInvoked(), so it is left out.
                if (a.prominent != prominent || a.identifier.isEmpty() || a.identifier == kDefaultActionKey
                    || a.identifier == kActionButtonKey)
                    continue;
                actions << a.identifier << a.title;
            }
        }
    }
    const bool markup = caps.contains(QStringLiteral("body-markup"));
    // A server that reads markup would take < and & in the text for tags and entities. Other
    // servers would show the escapes themselves, so they get the text as it is.
    const auto text = [markup](const QString &t) { return markup ? t.toHtmlEscaped() : t; };
    QString body = text(notification.informativeText);
    if (!notification.subtitle.isEmpty())
        body = body.isEmpty() ? text(notification.subtitle) : text(notification.subtitle) + QLatin1Char('\n') + body;
    QVariantMap hints;
    const QString sound = NotificationSounds::pathFor(notification.soundName, m_soundFolder);
    if (!sound.isEmpty()) {
        // Either the server plays the file or the program does. In the second case the hint tells
        // the server to stay silent, so that two sounds are not heard.
        if (caps.contains(QStringLiteral("sound"))) {
            hints.insert(QStringLiteral("sound-file"), sound);
        } else {
            if (!m_soundPlayer) {
                if (!m_ownPlayer)
                    m_ownPlayer = std::make_unique<SoundEffectPlayer>();
                m_soundPlayer = m_ownPlayer.get();
            }
            m_soundPlayer->play(sound);
            hints.insert(QStringLiteral("suppress-sound"), true);
        }
    }
    if (notification.staysOnScreen && caps.contains(QStringLiteral("persistence")))
        hints.insert(QStringLiteral("resident"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // D-Bus builds the signature from the C++ types, so replaces must stay a uint and the time-out
    // an int. A time-out of 0 means the bubble does not expire.
    call << QCoreApplication::applicationName() << replaces << QString() << notification.title << body << actions
         << hints << (notification.staysOnScreen ? 0 : kExpireDefault);
    m_inFlight.insert(identifier);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The keys travel with the reply: only those of this call count for the id it gets.
    QSet<QString> keys;
    for (int k = 0; k + 1 < actions.size(); k += 2)
        keys.insert(actions[k]);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier, notification, keys](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        // Cleared first, or the resend at the end would be held back again. At most one of
        // removeNow and resend is set, since send() and the remove methods each cancel the other's
        // mark: the latest request wins.
        m_inFlight.remove(identifier);
        const bool removeNow = m_removeAfterReply.remove(identifier);
        const std::optional<UserNotification> resend = m_resendAfterReply.contains(identifier)
                                                           ? std::optional(m_resendAfterReply.take(identifier))
                                                           : std::nullopt;
        if (reply.isError()) {
            logBusError(QStringLiteral("Notify"), reply.error().name(), reply.error().message());
        } else {
            m_noServerLogged = false;
            m_dueIdentifiers.remove(identifier);
            const uint id = reply.value();
            std::unique_lock lock(m_deliveredLock);
            // Looked up again, because the list may have changed while the call was out.
            const int i = indexOf(identifier);
            if (i >= 0)
                m_delivered.removeAt(i);
            if (removeNow) {
                lock.unlock();
                // Removed while the call was out: the bubble is closed as soon as its id is known,
                // and neither the entry nor the delegate call follows.
                closeOnServer(id);
            } else {
                m_delivered.append({notification, id, keys});
                lock.unlock();
                Q_EMIT notificationShown(identifier);
                if (m_delegate)
                    m_delegate.load()->userNotificationCenterDidDeliverNotification(this, notification);
            }
        }
        // Comes after the new entry is stored, so the resend finds its id and replaces that
        // bubble.
        if (resend)
            send(*resend);
    });
}

void UserNotificationCenter::closeOnServer(uint serverId)
{
    if (serverId == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << serverId;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The answer itself is not used; the watcher only lives until it arrives. Callers drop the
    // entry from m_delivered themselves.
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

UserNotificationCenter::Delivered *UserNotificationCenter::trustedEntry(const QDBusMessage &message, uint serverId)
{
    // Every program on the bus can send these signals, so the sender must be the current owner of
    // the service name. The returned pointer goes into m_delivered and holds only until that list
    // changes.
    if (m_owner.isEmpty() || message.service() != m_owner || serverId == 0)
        return nullptr;
    for (Delivered &d : m_delivered) {
        if (d.serverId == serverId)
            return &d;
    }
    return nullptr;
}

void UserNotificationCenter::actionInvoked(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    // The signal carries the bubble's id as a uint and the action's key as a string; any other
    // shape is ignored.
    if (message.signature() != QLatin1String("us") || args.size() != 2)
        return;
    const uint serverId = args[0].toUInt();
    const QString key = args[1].toString();
    Delivered *entry = trustedEntry(message, serverId);
    // Only keys sent with this bubble's own Notify call count.
    if (!entry || !entry->actionKeys.contains(key))
        return;
    // A copy, since the delegate may remove the entry while it handles the activation.
    UserNotification activated = entry->notification;
    if (key == kDefaultActionKey) {
        activated.activationType = ActivationType::ContentsClicked;
    } else if (key == kActionButtonKey) {
        activated.activationType = ActivationType::ActionButtonClicked;
    } else {
        activated.activationType = ActivationType::AdditionalActionClicked;
        for (const UserNotificationAction &a : activated.additionalActions) {
            if (a.identifier == key)
                activated.additionalActivationAction = a;
        }
    }
    if (m_delegate)
        m_delegate.load()->userNotificationCenterDidActivateNotification(this, activated);
}

void UserNotificationCenter::notificationClosed(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (message.signature() != QLatin1String("uu") || args.size() != 2)
        return;
    const uint serverId = args[0].toUInt();
    if (!trustedEntry(message, serverId))
        return;
    std::lock_guard lock(m_deliveredLock);
    // Once its bubble is closed, a notification is no longer listed as delivered.
    m_delivered.removeIf([serverId](const Delivered &d) { return d.serverId == serverId; });
}

void UserNotificationCenter::serviceOwnerChanged(const QString &, const QString &oldOwner, const QString &newOwner)
{
    // Empty when the service has no owner, and trustedEntry() then rejects every signal.
    m_owner = newOwner;
    if (!oldOwner.isEmpty()) {
        // The ids were the old server's and its bubbles went with it.
        std::lock_guard lock(m_deliveredLock);
        // Entries without a bubble stay listed. The next server may offer other capabilities, so
        // they are asked for again with the next delivery.
        m_delivered.removeIf([](const Delivered &d) { return d.serverId != 0; });
        m_capabilities.reset();
        m_capabilitiesAsked = false;
    }
    if (!newOwner.isEmpty() && !m_waitingForServer.isEmpty()) {
        // Due while no server owned the name: each goes out once now.
        const QList<UserNotification> waiting = std::exchange(m_waitingForServer, {});
        for (const UserNotification &n : waiting)
            deliverNotification(n);
    }
}

void UserNotificationCenter::logBusError(const QString &what, const QString &errorName, const QString &errorText)
{
    // One warning per outage: the flag is cleared when a Notify call succeeds.
    if (m_noServerLogged)
        return;
    m_noServerLogged = true;
    KM_LOG_WARN(QStringLiteral("[UserNotificationCenter] no notification server answers %1 (%2: %3); notifications are not shown")
                    .arg(what, errorName, errorText));
}

// Finds at most one entry, as each append to m_delivered first removes the one with the same
// identifier. Returns -1 when there is none. The index holds only until the list changes.
int UserNotificationCenter::indexOf(const QString &identifier) const
{
    for (int i = 0; i < m_delivered.size(); ++i) {
        if (m_delivered[i].notification.identifier == identifier)
            return i;
    }
    return -1;
}

} // namespace km::unotify
