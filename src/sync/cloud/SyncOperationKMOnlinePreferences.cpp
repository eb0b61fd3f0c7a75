// The synced preferences: the shared cache as one entry "KMCacheSharedCache", fetched when another
// installation changed it, merged with the local changes by change time, sent and applied.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "model/KMSyncAccount.h"
#include "store/KMCache.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"

#include <QJsonDocument>
#include <cmath>

namespace {

const QString kPreferencesTitle = QStringLiteral("Failed Syncing Settings");
const QString kSharedCacheKey = QStringLiteral("KMCacheSharedCache");
const QString kLastPreferencesEdit = QStringLiteral("lastPreferencesEdit");
const QString kUpdatedPreferenceKeys = QStringLiteral("updatedPreferenceKeys");

std::optional<km::Date> jsonDate(const QJsonValue &value)
{
    return KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(value, std::nullopt, std::nullopt);
}

// The value in a form JSON carries; none for dates, binary data and anything holding them.
std::optional<QVariant> wireValue(const QString &key, const QVariant &value)
{
    if (value.canConvert<km::Color>() && value.metaType() == QMetaType::fromType<km::Color>())
        return QVariant(value.value<km::Color>().stringFromColor());
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble()) ? std::optional<QVariant>(value) : std::nullopt;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        // A day colour is kept as its four components.
        if (key.startsWith(QLatin1String("UIColor")) && list.size() == 4) {
            bool numbers = true;
            for (const QVariant &v : list)
                numbers = numbers && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                                      v.typeId() == QMetaType::LongLong);
            if (numbers)
                return QVariant(km::Color::calibratedRGB(list[0].toDouble(), list[1].toDouble(), list[2].toDouble(),
                                                         list[3].toDouble())
                                    .stringFromColor());
        }
        QVariantList out;
        for (const QVariant &v : list) {
            const std::optional<QVariant> item = wireValue(QString(), v);
            if (!item)
                return std::nullopt;
            out << *item;
        }
        return QVariant(out);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QVariantMap out;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const std::optional<QVariant> item = wireValue(it.key(), it.value());
            if (!item)
                return std::nullopt;
            out.insert(it.key(), *item);
        }
        return QVariant(out);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QVariantMap SyncOperationKMOnline::getCurrentUserPreferences()
{
    KMCache *cache = KMCache::sharedCache();
    QVariantMap shared;
    int skipped = 0;
    for (const QString &key : cache->allKeys()) {
        const QVariant value = cache->objectForKey(key);
        if (!value.isValid() || value.isNull())
            continue;
        if (const std::optional<QVariant> wire = wireValue(key, value))
            shared.insert(key, *wire);
        else
            ++skipped;
    }
    if (skipped)
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline getCurrentUserPreferences]  %1 shared-cache values without "
                                   "a JSON form left out")
                        .arg(skipped));
    QVariantMap preferences;
    if (!shared.isEmpty())
        preferences.insert(kSharedCacheKey, shared);
    return preferences;
}

void SyncOperationKMOnline::fetchPreferencesFromKMO()
{
    const std::optional<km::Date> serviceDate = jsonDate(sessionStartResponse().value(kLastPreferencesEdit));
    const QVariant stored = serverDateStates().value(kLastPreferencesEdit);
    const bool hasStored = stored.isValid() && stored.canConvert<km::Date>();
    if (!serviceDate || (hasStored && !(stored.value<km::Date>() < *serviceDate))) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline fetchPreferencesFromKMO]  Local Preferences are up to date"));
        syncStepDidComplete();
        return;
    }
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("%1?sessionID=%2").arg(QStringLiteral("preferences"), sessionID()), QStringLiteral("GET"),
        QString(), [weak = weakSelf()](const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error) {
            auto op = weak.lock();
            if (!op)
                return;
            if (error) {
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchPreferencesFromKMOCompletionBlock]  Error: %1")
                                 .arg(error.toString()));
                op->transportAlert(kPreferencesTitle, error, false, quint64(op->alertPresentationStyle()));
                op->m_didFailSyncingPreferences = true;
            } else if (!op->handleErrorResponseUsingErrorTitleTerminal(reply, KMLocalizedString(kPreferencesTitle),
                                                                      false)) {
                op->m_preferencesFromKMO = reply.toObject().value(u"preferences").toObject().toVariantMap();
                if (!op->m_preferencesFromKMO.isEmpty()) {
                    op->m_preferencesToApplyLocally = op->m_preferencesFromKMO;
                    if (const std::optional<km::Date> seen = jsonDate(reply.toObject().value(u"lastSeen")))
                        op->m_lastPreferencesEditDate = seen;
                } else {
                    KM_LOG_WARN(QStringLiteral("[SyncOperationKMOnline fetchPreferencesFromKMOCompletionBlock]  Empty "
                                               "Preferences dictionary from KMO"));
                }
            }
            op->syncStepDidComplete();
        });
}

void SyncOperationKMOnline::sendPreferencesToKMO()
{
    if (!syncAccountValue(QStringLiteral("preferencesNeedSync")).toBool()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline sendPreferencesToKMO]  No local changes were made to user "
                                   "Preferences"));
        syncStepDidComplete();
        return;
    }
    if (m_didFailSyncingPreferences) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline sendPreferencesToKMO]  Fetching user Preferences failed: "
                                   "aborting"));
        syncStepDidComplete();
        return;
    }
    const QVariantMap marks =
        syncAccountValue(QStringLiteral("serverState")).toMap().value(kUpdatedPreferenceKeys).toMap();
    QVariantMap preferences;
    if (!m_preferencesFromKMO.isEmpty()) {
        const std::optional<km::Date> serviceDate = jsonDate(sessionStartResponse().value(kLastPreferencesEdit));
        const double serviceSeconds = serviceDate ? serviceDate->seconds() : 0;
        preferences = m_preferencesFromKMO;
        const QVariantMap local = getCurrentUserPreferences();
        for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
            if (!(it.value().toDouble() > serviceSeconds))
                continue;
            if (local.contains(it.key()))
                preferences.insert(it.key(), local.value(it.key()));
            else
                preferences.remove(it.key());
        }
        m_preferencesToApplyLocally = preferences;
    } else {
        preferences = getCurrentUserPreferences();
    }
    if (preferences.isEmpty()) {
        KM_LOG_WARN(QStringLiteral("[SyncOperationKMOnline sendPreferencesToKMO]  No Preferences to send (this really "
                                   "shouldn't happen)"));
        syncStepDidComplete();
        return;
    }
    const QString body = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("preferences"), QJsonObject::fromVariantMap(preferences)}})
            .toJson(QJsonDocument::Compact));
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("%1?sessionID=%2").arg(QStringLiteral("preferences"), sessionID()), QStringLiteral("POST"), body,
        [weak = weakSelf(), marks](const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &error) {
            auto op = weak.lock();
            if (!op)
                return;
            if (error) {
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendPreferencesToKMOCompletionBlock]  Error: %1")
                                 .arg(error.toString()));
                op->transportAlert(kPreferencesTitle, error, false, PresentationUserMessage);
                op->m_didFailSyncingPreferences = true;
                op->syncStepDidComplete();
                return;
            }
            if (op->handleErrorResponseUsingErrorTitleTerminal(reply, KMLocalizedString(kPreferencesTitle), false)) {
                op->syncStepDidComplete();
                return;
            }
            op->performBlockAndWait([&](KMCalCalendarStore *store) {
                store->setName(QStringLiteral("Almander Sync: sending prefs objects"));
                KMSyncAccount *account = op->syncAccountWithStore(store);
                if (!account)
                    return;
                if (const std::optional<km::Date> seen = jsonDate(reply.toObject().value(u"lastSeen"))) {
                    op->m_lastPreferencesEditDate = seen;
                    QVariantMap states = op->serverDateStates();
                    states.insert(kLastPreferencesEdit, QVariant::fromValue(*seen));
                    op->setServerDateStates(states);
                    account->setValue(kServerDateStatesKey, states);
                }
                // Marks made after this sync's snapshot stay for the next sync.
                QVariantMap state = account->value(u"serverState").toMap();
                QVariantMap live = state.value(kUpdatedPreferenceKeys).toMap();
                for (auto it = live.begin(); it != live.end();) {
                    const bool sent = marks.contains(it.key()) && it.value().toDouble() <= marks.value(it.key()).toDouble();
                    it = sent ? live.erase(it) : std::next(it);
                }
                if (live.isEmpty())
                    state.remove(kUpdatedPreferenceKeys);
                else
                    state.insert(kUpdatedPreferenceKeys, live);
                account->setValue(u"serverState", state);
                account->setValue(u"preferencesNeedSync", !live.isEmpty());
                if (km::Error e = store->saveChanges())
                    KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline sendPreferencesToKMOCompletionBlock]  Saving "
                                                "failed: %1")
                                     .arg(e.toString()));
            });
            op->syncStepDidComplete();
        });
}

void SyncOperationKMOnline::updateLocalPreferences()
{
    if (m_preferencesToApplyLocally.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline updateLocalPreferences]  No updated Preferences to apply "
                                   "locally"));
        syncStepDidComplete();
        return;
    }
    KMOnlineObjectTransformer::transformIncomingPreferences(m_preferencesToApplyLocally);
    if (m_lastPreferencesEditDate) {
        performBlockAndWait([&](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("Almander Sync: update local prefs"));
            QVariantMap states = serverDateStates();
            states.insert(kLastPreferencesEdit, QVariant::fromValue(*m_lastPreferencesEditDate));
            setServerDateStates(states);
            if (KMSyncAccount *account = syncAccountWithStore(store)) {
                account->setValue(kServerDateStatesKey, states);
                if (km::Error e = store->saveChanges())
                    KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline updateLocalPreferences]  Saving failed: %1")
                                     .arg(e.toString()));
            }
        });
    }
    syncStepDidComplete();
}
