// Recording fakes of every handler interface the link calls.
#pragma once

#include "link/LinkHandlers.h"

#include <QList>
#include <QString>
#include <QThread>
#include <QVariantList>
#include <mutex>

namespace km::test {

// One entry of the log: the label passed to record(), the arguments in parameter order, and the
// thread the call ran on. The thread pointer is not owned, so use it for identity checks such as
// comparing with a test's own thread.
struct HandlerCall {
    QString name;
    QVariantList args;
    QThread *thread = nullptr;
};

// One object stands in for all seven interfaces, so calls made through different ones land in a
// single list and their relative order can be checked.
class RecordingHandlers : public km::link::IPreferencesHandler,
                          public km::link::IStoreHandler,
                          public km::link::IEventKitHandler,
                          public km::link::IAlarmHandler,
                          public km::link::ISyncHandler,
                          public km::link::IEvernoteHandler,
                          public km::link::IApplicationHandler {
public:
    // Returns a copy taken under the lock, so a test can walk it while other threads go on
    // recording.
    QList<HandlerCall> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    QStringList names() const
    {
        QStringList n;
        // The lock is taken inside calls(); holding m_mutex here as well would deadlock, since
        // std::mutex is not recursive.
        for (const HandlerCall &c : calls())
            n << c.name;
        return n;
    }
    void clear()
    {
        // Empties the log only; synching keeps its value.
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    void record(const char *name, const QVariantList &args = {})
    {
        std::lock_guard lock(m_mutex);
        // Runs in the handler's caller, so currentThread() is the thread the link used for the
        // call.
        m_calls.append(HandlerCall{QString::fromLatin1(name), args, QThread::currentThread()});
    }

    // The answer isHelperSynching() gives. m_mutex does not cover it, so set it before another
    // thread can ask.
    bool synching = true;

    void reloadKey(const QString &key) override { record("reloadKey", {key}); }
    void notifyAppChangesForSettingsImport() override { record("notifyAppChangesForSettingsImport"); }
    void handleCalendarStoreNotification(const QVariantMap &d) override { record("handleCalendarStoreNotification", {d}); }
    void setDelayNextEKReminderUpdate(bool delay) override { record("setDelayNextEKReminderUpdate", {delay}); }
    void setSuspendEKCacheUpdates(bool suspend) override { record("setSuspendEKCacheUpdates", {suspend}); }
    void startEKReminderCacheUpdate() override { record("startEKReminderCacheUpdate"); }
    void ekSettingsChanged() override { record("ekSettingsChanged"); }
    void ekReminderSettingsChanged() override { record("ekReminderSettingsChanged"); }
    void resetAlarms() override { record("resetAlarms"); }
    void killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(bool a, bool b, bool c) override
    {
        // The label is shorter than the method name; tests must look for this one.
        record("killAllFuturePurgeOldAlarm", {a, b, c});
    }
    void removeAllEventKitAlarms() override { record("removeAllEventKitAlarms"); }
    void createUpcomingEventKitAlarms() override { record("createUpcomingEventKitAlarms"); }
    void resetEKAlarms() override { record("resetEKAlarms"); }
    void removeAlarmWithIdentifier(const QString &id) override { record("removeAlarmWithIdentifier", {id}); }
    void syncAccountWithObjectURI(const QString &uri, uint behavior) override { record("syncAccountWithObjectURI", {uri, behavior}); }
    void syncAllWithSyncType(uint behavior) override { record("syncAllWithSyncType", {behavior}); }
    void syncSubscribedCalendars() override { record("syncSubscribedCalendars"); }
    void setAutoSyncMinutes(int minutes) override { record("setAutoSyncMinutes", {minutes}); }
    bool isHelperSynching() override
    {
        // Logged too, so a mere query adds an entry to names().
        record("isHelperSynching");
        return synching;
    }
    void clearSharedSession() override { record("clearSharedSession"); }
    void setupMenuBarItem() override { record("setupMenuBarItem"); }

private:
    // Mutable so that the const calls() can lock it.
    mutable std::mutex m_mutex;
    QList<HandlerCall> m_calls;
};

} // namespace km::test
