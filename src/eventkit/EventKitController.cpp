#include "eventkit/EventKitController.h"

#include "link/KMDistributedController.h"
#include "eventkit/KMCalEventEK.h"
#include "intermediary/BXEvent.h"
#include "model/KMCalCalendarEK.h"
#include "model/KMDataModel.h"
#include "platform/base/BlockOperation.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

using km::syscal::EKEventStore;

namespace {

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

QString authorizationWord(qint64 status)
{
    switch (status) {
    case km::syscal::EKAuthorizationStatusDenied: return QStringLiteral("Denied");
    case km::syscal::EKAuthorizationStatusAuthorized: return QStringLiteral("Authorized");
    case km::syscal::EKAuthorizationStatusRestricted: return QStringLiteral("Restricted");
    default: return QStringLiteral("Unknown");
    }
}

std::optional<km::Date> metadataDate(const std::optional<QVariantMap> &metadata, const QString &key)
{
    if (!metadata)
        return std::nullopt;
    const QVariant v = metadata->value(key);
    if (!v.isValid() || !v.canConvert<km::Date>())
        return std::nullopt;
    return v.value<km::Date>();
}

EventKitController::Environment &defaultEnvironment()
{
    static EventKitController::Environment environment;
    return environment;
}

} // namespace

// ---- creation ----

EventKitController *EventKitController::defaultController()
{
    static EventKitController *controller = new EventKitController(defaultEnvironment());
    return controller;
}

void EventKitController::setDefaultEnvironment(Environment environment)
{
    defaultEnvironment() = std::move(environment);
}

EventKitController *EventKitController::registeredController()
{
    return dynamic_cast<EventKitController *>(km::store::IEventKitBridge::registered());
}

void EventKitController::registerWithStoreAndLink(EventKitController *controller, KMDistributedController *link)
{
    km::store::IEventKitBridge::setRegistered(controller);
    km::store::IEventKitItemSource::setRegistered(controller);
    KMCalCalendarEKServices::setRegistered(controller);
    // Snapshots of system occurrences find their series through whichever controller is registered.
    BXEvent::setRootEventResolver([](const km::syscal::EKEvent &event) -> km::syscal::EKEventPtr {
        EventKitController *current = registeredController();
        return current ? current->rootEKEventForEKEvent(event) : nullptr;
    });
    if (link && controller)
        link->setEventKitHandler(std::shared_ptr<km::link::IEventKitHandler>(controller, [](auto *) {}));
}

void EventKitController::unregister(EventKitController *controller)
{
    if (km::store::IEventKitBridge::registered() == controller)
        km::store::IEventKitBridge::setRegistered(nullptr);
    if (km::store::IEventKitItemSource::registered() == controller)
        km::store::IEventKitItemSource::setRegistered(nullptr);
    if (KMCalCalendarEKServices::registered() == controller)
        KMCalCalendarEKServices::setRegistered(nullptr);
}

EventKitController::EventKitController() : EventKitController(Environment()) {}

EventKitController::EventKitController(Environment environment)
    : m_environment(std::move(environment)), m_self(std::make_shared<std::atomic<EventKitController *>>(this))
{
    KMCalEventEK::registerEntityClass();
    KMProjectEK::registerEntityClass();
    m_mainEventKitQueue = std::make_unique<km::OperationQueue>(kQueueName, 1);
    _initEventKitStore();
}

EventKitController::~EventKitController()
{
    m_self->store(nullptr);
    for (km::NotificationCenter::Token token : m_notificationTokens)
        km::NotificationCenter::defaultCenter().removeObserver(token);
    stopOberservingPreferenceChanges();
    if (m_updateTimer)
        m_updateTimer->cancel();
    cancelReminderUpdateTimer();
    setEkCalendarsFilter(std::nullopt);
    unregister(this);
    m_mainEventKitQueue->waitUntilAllOperationsAreFinished();
}

void EventKitController::_initEventKitStore()
{
    std::call_once(m_initOnce, [this] {
        const std::optional<QVariantMap> metadata = KMCalCalendarStore::Metadata();
        {
            std::lock_guard lock(cacheDateLock);
            m_minCacheDate = metadataDate(metadata, KMDataModel::kMinEKCacheDateKey);
            m_maxCacheDate = metadataDate(metadata, KMDataModel::kEKCacheDateKey);
        }
        setIgnoreList(readIgnoreList());
        beginObservingPreferenceChanges();
        const double now = km::Date::now().seconds();
        m_timeOfLastEKEventStoreChange = now;
        m_timeOfLastEKReminderStoreChange = now;
        m_eventKitStore = std::make_unique<EKEventStore>();
        m_eventKitReminderStore = std::make_unique<EKEventStore>();

        auto self = m_self;
        auto &center = km::NotificationCenter::defaultCenter();
        // The resets only queue their work: handled on the posting thread.
        m_notificationTokens << center.observe(DatabaseRefreshedNotification, nullptr, [self](const km::Notification &n) {
            if (EventKitController *c = self->load())
                c->resetStoreAndClearCache(n);
        });
        // The layer posts on its watcher thread; the handling belongs to the main thread.
        m_notificationTokens << center.observe(
            km::syscal::kEKEventStoreChangedNotification, m_eventKitStore.get(), [self](const km::Notification &n) {
                km::MainQueue::async([self, n] {
                    if (EventKitController *c = self->load())
                        c->receivedEKUpdateNotification(n);
                });
            });
        m_notificationTokens << center.observe(
            km::syscal::kEKEventStoreChangedNotification, m_eventKitReminderStore.get(),
            [self](const km::Notification &n) {
                km::MainQueue::async([self, n] {
                    if (EventKitController *c = self->load())
                        c->receivedEKReminderUpdateNotification(n);
                });
            });

        km::MainQueue::async([self] {
            if (EventKitController *c = self->load())
                c->checkForEKAuthorizationWithGrantedCompletion(
                    [self](bool granted, const km::Error &) {
                        if (EventKitController *c = self->load())
                            c->eventsStartUpCompletion(granted);
                    });
            if (EventKitController *c = self->load())
                c->_checkForEKAuthorizationRemindersWithGrantedCompletion([self](bool granted, const km::Error &) {
                    if (EventKitController *c = self->load())
                        c->remindersStartUpCompletion(granted);
                });
        });
    });
}

void EventKitController::eventsStartUpCompletion(bool granted)
{
    auto self = m_self;
    if (granted)
        startSideAfterAccess(&EventKitController::m_lastEKFetchTime, &EventKitController::_startDelayedEKCacheUpdate,
                             &EventKitController::m_setupRefreshNotification, KMEventKitRefreshNotification);
    km::MainQueue::async([self] {
        if (!KMCalCalendarStore::persistentStoreIsOpen())
            return;
        KMCalCalendarStoreDefaultCalendars::validateDefaultCalendar();
        if (EventKitController *c = self->load())
            c->_cleanUpStrayCachedEventDataIfEventKitSupportIsTurnedOff();
    });
}

void EventKitController::startSideAfterAccess(std::atomic<double> EventKitController::*lastFetch,
                                              void (EventKitController::*startDelayedUpdate)(const QString &),
                                              std::atomic<bool> EventKitController::*followNotices,
                                              const QString &refreshNotification)
{
    auto self = m_self;
    km::MainQueue::async([self, lastFetch, startDelayedUpdate, followNotices, refreshNotification] {
        EventKitController *c = self->load();
        if (!c)
            return;
        c->*lastFetch = 0;
        (c->*startDelayedUpdate)(QString());
        c->*followNotices = true;
        if (KMCalCalendarStore::persistentStoreIsOpen())
            km::NotificationCenter::defaultCenter().post(refreshNotification, c);
    });
}

// ---- class operations ----

QStringList EventKitController::EKClassTypes()
{
    static const QStringList types{QStringLiteral("KMCalCalendarEK"), QStringLiteral("KMCalEventEK"),
                                   QStringLiteral("KMProjectEK")};
    return types;
}

bool EventKitController::ObjectIsEKType(const km::ostore::ManagedObject *object)
{
    return object && object->entity() && EKClassTypes().contains(object->entity()->name());
}

QString EventKitController::iOSEventsString()
{
    return QStringLiteral("Apple %1").arg(KMLocalizedString(QStringLiteral("Calendar")));
}

QString EventKitController::iOSRemindersString()
{
    return QStringLiteral("Apple %1").arg(KMLocalizedString(QStringLiteral("Reminders")));
}

int EventKitController::currentAuthorizationStatusForEntityType(int entityType) const
{
    return m_environment.authorizationStatus(entityType);
}

int EventKitController::ekSpanForCalSpan(int span)
{
    return (span == 1 || span == 2) ? km::syscal::EKSpanFutureEvents : km::syscal::EKSpanThisEvent;
}

// ---- state ----

bool EventKitController::enabledEvents() const
{
    return m_mainEventKitQueue && defaults()->boolForKey(kSupportOnKey) &&
           m_ekAuthorizationStatus.load() == km::syscal::EKAuthorizationStatusAuthorized;
}

bool EventKitController::enabledReminders() const
{
    return m_mainEventKitQueue && defaults()->boolForKey(kReminderSupportOnKey) &&
           m_ekAuthorizationStatusReminder.load() == km::syscal::EKAuthorizationStatusAuthorized;
}

bool EventKitController::updateTimerIsPending() const
{
    return m_updateTimer.has_value();
}

std::optional<km::Date> EventKitController::minCacheDate() const
{
    std::lock_guard lock(const_cast<std::mutex &>(cacheDateLock));
    return m_minCacheDate;
}

std::optional<km::Date> EventKitController::maxCacheDate() const
{
    std::lock_guard lock(const_cast<std::mutex &>(cacheDateLock));
    return m_maxCacheDate;
}

std::optional<EventKitController::EKCalendarList> EventKitController::ekCalendarsFilter() const
{
    std::lock_guard lock(m_filterMutex);
    return m_ekCalendarsFilter;
}

void EventKitController::setEkCalendarsFilter(std::optional<EKCalendarList> filter)
{
    std::lock_guard lock(m_filterMutex);
    m_ekCalendarsFilter = std::move(filter);
}

QStringList EventKitController::ekCalendarIgnoreStringIdentifiersArray() const
{
    std::lock_guard lock(const_cast<std::recursive_mutex &>(ekCalendarCacheUpdateLock));
    return m_ekCalendarIgnoreStringIdentifiersArray;
}

QStringList EventKitController::readIgnoreList() const
{
    QStringList list;
    for (const QVariant &v : defaults()->arrayForKey(kCalendarsToIgnoreKey))
        if (v.metaType() == QMetaType::fromType<QString>())
            list << v.toString();
    return list;
}

void EventKitController::setIgnoreList(const QStringList &list)
{
    std::lock_guard lock(ekCalendarCacheUpdateLock);
    m_ekCalendarIgnoreStringIdentifiersArray = list;
}

// ---- authorization ----

bool EventKitController::checkForEKAuthorizationWithGrantedCompletion(Completion completion)
{
    if (m_environment.setupAssistantIsActive() || !defaults()->boolForKey(kSupportOnKey)) {
        completion(false, km::Error());
        return false;
    }
    const qint64 status = m_environment.authorizationStatus(km::syscal::EKEntityTypeEvent);
    m_ekAuthorizationStatus = status;
    KM_LOG_VERBOSE(QStringLiteral("EKController: EventKit Auth Status: %1").arg(authorizationWord(status)));
    if (status == km::syscal::EKAuthorizationStatusAuthorized) {
        m_environment.requestAccess(*m_eventKitStore, km::syscal::EKEntityTypeEvent, std::move(completion));
        return true;
    }
    auto self = m_self;
    m_environment.requestAccess(
        *m_eventKitStore, km::syscal::EKEntityTypeEvent,
        [self, completion = std::move(completion)](bool granted, const km::Error &error) {
            KM_LOG_VERBOSE(QStringLiteral("EKAuthorization Status: %1")
                               .arg(granted ? QStringLiteral("Granted") : QStringLiteral("Denied")));
            if (error)
                KM_LOG_ERROR(QStringLiteral("EKAuthorization Error: %1").arg(error.toString()));
            // The status is written with the rest on the main thread: this thread must not touch a
            // controller that the main thread may be destroying.
            km::MainQueue::async([self, completion, granted, error] {
                EventKitController *c = self->load();
                if (!c)
                    return;
                c->m_ekAuthorizationStatus = granted ? km::syscal::EKAuthorizationStatusAuthorized
                                                     : km::syscal::EKAuthorizationStatusDenied;
                if (granted) {
                    if (c->m_updateTimer) {
                        c->m_updateTimer->cancel();
                        c->m_updateTimer.reset();
                    }
                    c->cancelEKCacheDataUpdate();
                    c->_startDelayedEKCacheUpdate(QString());
                } else {
                    defaults()->setBoolForKey(false, kSupportOnKey);
                }
                completion(granted, error);
            });
        });
    return false;
}

void EventKitController::performBlockWhenMainEventKitQueueIsClear(std::function<void()> block)
{
    // The queue starts a ready operation before one that waits for a dependency: the block waits
    // for all of them.
    auto op = km::BlockOperation::create(std::move(block));
    for (const std::shared_ptr<km::Operation> &queued : m_mainEventKitQueue->operations())
        op->addDependency(queued);
    m_mainEventKitQueue->addOperation(op);
}

void EventKitController::setSuspendEKCacheUpdates(bool suspend)
{
    m_suspendEKCacheUpdates = suspend;
    if (suspend) {
        cancelEKCacheDataUpdate();
        cancelEKReminderCacheDataUpdate();
    }
}

void EventKitController::preserveEKCacheFromTo(km::Date from, km::Date to)
{
    std::lock_guard lock(cacheDateLock);
    if (!m_preserveMinDate || *m_preserveMinDate > from)
        m_preserveMinDate = from;
    if (!m_preserveMaxDate || *m_preserveMaxDate < to)
        m_preserveMaxDate = to;
}

void EventKitController::sendEKUpdateNotification()
{
    if (KMCalCalendarStore::DataUpdatesInProgress())
        return;
    if (km::MainQueue::isCurrent()) {
        km::NotificationCenter::defaultCenter().post(KMEventKitUpdateNotification, this);
        return;
    }
    auto self = m_self;
    km::MainQueue::async([self] {
        if (EventKitController *c = self->load())
            km::NotificationCenter::defaultCenter().post(KMEventKitUpdateNotification, c);
    });
}

// ---- switches ----

void EventKitController::beginObservingPreferenceChanges()
{
    auto self = m_self;
    const auto observe = [&](const QString &key, void (EventKitController::*handler)()) {
        m_preferenceTokens << defaults()->addObserver(
            key, [self, key, handler](const QString &, const QVariant &oldValue, const QVariant &newValue) {
                if (oldValue == newValue)
                    return;
                KM_LOG_VERBOSE(QStringLiteral("EventKitController %1 Preference Setting Changed: %2 -> %3")
                                   .arg(key, oldValue.toString(), newValue.toString()));
                // Always later, from the main queue: never inside the settings write.
                km::MainQueue::async([self, handler] {
                    if (EventKitController *c = self->load())
                        (c->*handler)();
                });
            });
    };
    observe(kSupportOnKey, &EventKitController::ekSettingsChanged);
    observe(kReminderSupportOnKey, &EventKitController::ekReminderSettingsChanged);
}

void EventKitController::stopOberservingPreferenceChanges()
{
    for (quint64 token : m_preferenceTokens)
        defaults()->removeObserver(token);
    m_preferenceTokens.clear();
}

bool EventKitController::passedToMainQueue(void (EventKitController::*handler)(const QString &), const QString &sender)
{
    if (km::MainQueue::isCurrent())
        return false;
    auto self = m_self;
    km::MainQueue::async([self, handler, sender] {
        if (EventKitController *c = self->load())
            (c->*handler)(sender);
    });
    return true;
}

bool EventKitController::passedToMainQueue(void (EventKitController::*handler)())
{
    if (km::MainQueue::isCurrent())
        return false;
    auto self = m_self;
    km::MainQueue::async([self, handler] {
        if (EventKitController *c = self->load())
            (c->*handler)();
    });
    return true;
}

// ---- the store's interfaces ----

std::optional<km::store::EventKitCalendarKeys>
EventKitController::calendarKeysForIdentifier(const QString &calendarIdentifier)
{
    if (calendarIdentifier.isEmpty())
        return std::nullopt;
    EKCalendarPtr calendar = m_eventKitStore->calendarWithIdentifier(calendarIdentifier);
    if (!calendar)
        calendar = m_eventKitReminderStore->calendarWithIdentifier(calendarIdentifier);
    if (!calendar)
        return std::nullopt;
    km::store::EventKitCalendarKeys keys;
    keys.calendarIdentifier = calendar->calendarIdentifier();
    if (const auto source = calendar->source()) {
        keys.sourceType = source->sourceType();
        keys.sourceIdentifier = source->sourceIdentifier();
    }
    keys.title = calendar->title();
    return keys;
}

QUrl EventKitController::objectURIForMirror(const km::ostore::ManagedObject *mirror)
{
    if (const auto *calendar = dynamic_cast<const KMCalCalendarEK *>(mirror))
        return calendar->objectURI();
    if (!mirror || !mirror->entity()->attribute(u"externalIdentifier"))
        return QUrl();
    const auto hash = static_cast<long>(ekPrimaryKeyHasher(mirror->value(u"externalIdentifier").toString()));
    return QUrl(QStringLiteral("kmek://calendar/%1").arg(hash));
}

QString EventKitController::sourceTitleForCalendar(const km::ostore::ManagedObject *calendar)
{
    auto *mirror = dynamic_cast<KMCalCalendarEK *>(const_cast<km::ostore::ManagedObject *>(calendar));
    return mirror ? mirror->sourceTitle() : QString();
}

km::ostore::ManagedObject *EventKitController::calendarWithObjectURI(const QUrl &uri, KMCalCalendarStore *store)
{
    // Calendars and reminder lists share the URI form; their identifiers differ by entity type.
    if (KMCalCalendarEK *calendar = kmCalCalendarWithObjectURIUsingStore(uri, store))
        return calendar;
    // An identifier of a reminder list's mirror carries the list identifier itself ("kmek:<id>").
    if (!uri.path().contains(QLatin1Char('/')))
        if (KMProjectEK *project = projectDictionaryUsingStore(store).value(uri.path()).get())
            return project;
    return kmProjectWithObjectURIUsingStore(uri, store);
}

EventKitController::EKCalendarPtr EventKitController::calendarWithIdentifier(const QString &identifier)
{
    return m_eventKitStore ? m_eventKitStore->calendarWithIdentifier(identifier) : nullptr;
}

void EventKitController::setDelaysForTesting(double updateTimerDelay, double retryDelay)
{
    m_updateTimerDelay = updateTimerDelay;
    m_retryDelay = retryDelay;
}
