// Sign-in, the service session with the server's clock, the server date states and the
// closing steps.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "app/AlmanderState.h"
#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"

#include <QCryptographicHash>

namespace {

const QString kAuthorizationTitle = QStringLiteral("Failed User Authorization");
const QString kSessionTitle = QStringLiteral("Failed Starting Sync Session");
constexpr double kClockWarningSeconds = 300;

} // namespace

QString SyncOperationKMOnline::md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString SyncOperationKMOnline::userEmail() const
{
    return syncAccountValue(QStringLiteral("username")).toString().trimmed();
}

QString SyncOperationKMOnline::passwordHash() const
{
    return md5Hex(syncAccountValue(QStringLiteral("password")).toString());
}

bool SyncOperationKMOnline::isUsableIdentifier(const QString &id)
{
    if (id.isEmpty() || id.size() > kMaximumIdentifierLength)
        return false;
    for (QChar c : id) {
        if (c == u'&' || c == u'=' || c == u'?' || c == u'#' || c == u'/' || c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void SyncOperationKMOnline::terminalTransportAlert(const QString &title, const km::Error &error, quint64 options)
{
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        KMLocalizedString(title), errorMessageFromFailedRequestError(error), error.domain(), error.code(), true, options,
        nullptr);
}

void SyncOperationKMOnline::transportAlert(const QString &title, const km::Error &error, bool terminal,
                                           quint64 options)
{
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        KMLocalizedString(title), errorMessageFromFailedRequestError(error), error.domain(), error.code(), terminal,
        options, nullptr);
}

void SyncOperationKMOnline::invalidReplyAlert(const QString &title, quint64 options)
{
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        KMLocalizedString(title), KMLocalizedString(QStringLiteral("KMO Invalid Response")), kErrorDomain,
        ErrorInvalidResponse, true, options, nullptr);
}

// The sign-in query carries the user name as it is: "&" or "=" in it would change the query.
bool SyncOperationKMOnline::refuseUnsafeUserName(const QString &title)
{
    const QString email = userEmail();
    if (!email.contains(u'&') && !email.contains(u'='))
        return false;
    KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline authenticate]  The user name holds \"&\" or \"=\"; not sent"));
    invalidReplyAlert(title, quint64(alertPresentationStyle()));
    return true;
}

// ---- sign-in ----

void SyncOperationKMOnline::authenticate()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline authenticate]  Starting"));
    performBlockAndWait([this](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("Almander Sync: authenticate"));
        KMSyncAccount *account = syncAccountWithStore(store);
        KMCalCalendar *travel = KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store);
        if (!account || !travel)
            return;
        for (const auto &a : travel->toMany(u"syncAccounts"))
            if (a.get() == account)
                return;
        account->addToMany(u"calendarsToSync", travel);
        account->addSyncInfoForCalendarsAndTheirChildrenResettingCounter({km::ostore::ObjectRef<>(travel)}, true);
        if (km::Error error = store->saveChanges())
            KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline authenticate]  Saving failed: %1").arg(error.toString()));
    });
    if (!userAuthResponse().isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline authenticate]  Using previously cached response"));
        syncStepDidComplete();
        return;
    }
    if (refuseUnsafeUserName(kAuthorizationTitle)) {
        syncStepDidComplete();
        return;
    }
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("users/auth?email=%1&phash=%2").arg(userEmail(), passwordHash()), QStringLiteral("GET"), QString(),
        [weak](const km::web::HttpResponse &response, const QJsonValue &reply, const km::Error &error) {
            if (auto op = weak.lock())
                op->authenticateCompletionBlock(response, reply, error);
        });
}

void SyncOperationKMOnline::authenticateCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                                        const km::Error &error)
{
    const quint64 options = quint64(alertPresentationStyle());
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline authenticateCompletionBlock]  Error: %1").arg(error.toString()));
        terminalTransportAlert(kAuthorizationTitle, error, options);
    } else if (handleErrorResponseUsingErrorTitle(reply, KMLocalizedString(kAuthorizationTitle))) {
    } else if (const QJsonObject user = reply.toObject().value(u"user").toObject();
               !user.isEmpty() &&
               isUsableIdentifier(KMOnlineObjectTransformer::jsonToStringWithDefault(user.value(u"id"), QString())
                                      .value_or(QString()))) {
        performBlockAndWait([](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("Almander Sync: authenticate finish"));
            if (km::Error e = store->saveChanges())
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline authenticateCompletionBlock]  Saving failed: %1")
                                 .arg(e.toString()));
        });
        {
            std::lock_guard lock(m_stateLock);
            m_userAuthResponse = user;
        }
        setSyncResultValue(QStringLiteral("userAuthResponse"), user.toVariantMap());
    } else {
        invalidReplyAlert(kAuthorizationTitle, options);
    }
    syncStepDidComplete();
}

// ---- session ----

void SyncOperationKMOnline::startSession()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline startSession]  Starting"));
    const QString userID =
        KMOnlineObjectTransformer::jsonToStringWithDefault(userAuthResponse().value(u"id"), QString()).value_or(QString());
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("session/start?userID=%1&apiKey=%2&deviceID=%3&ver=%4")
            .arg(userID, serviceAPIKey(), AlmanderState::defaultState()->deviceName(), QStringLiteral("1.0")),
        QStringLiteral("GET"), QString(),
        [weak](const km::web::HttpResponse &response, const QJsonValue &reply, const km::Error &error) {
            if (auto op = weak.lock())
                op->startSessionCompletionBlock(response, reply, error);
        });
}

void SyncOperationKMOnline::startSessionCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                                        const km::Error &error)
{
    const QJsonObject session = reply.toObject().value(u"session").toObject();
    const QString sessionID =
        KMOnlineObjectTransformer::jsonToStringWithDefault(session.value(u"sessionID"), QString()).value_or(QString());
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline startSessionCompletionBlock]  Error: %1").arg(error.toString()));
        terminalTransportAlert(kSessionTitle, error, PresentationUserMessage);
    } else if (handleErrorResponseUsingErrorTitle(reply, KMLocalizedString(kSessionTitle))) {
    } else if (!session.isEmpty() && isUsableIdentifier(sessionID)) {
        {
            std::lock_guard lock(m_stateLock);
            m_sessionStartResponse = session;
            m_standardFetchURLParms = QStringLiteral("?sessionID=%1&bucketSize=%2").arg(sessionID).arg(kFetchBucketSize);
        }
        m_serverTimeDifferential = 0;
        const km::Date now = km::Date::now();
        if (const std::optional<km::Date> serverTime = KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(
                session.value(u"serverTime"), std::nullopt, std::nullopt))
            m_serverTimeDifferential = serverTime->timeIntervalSince(now);
        if (std::abs(m_serverTimeDifferential) > kClockWarningSeconds && !startedInBackground())
            KM_LOG_WARN(QStringLiteral("[SyncOperationKMOnline startSessionCompletionBlock]  Warning: device time is "
                                       "more than 5 minutes off from the server (%1 seconds), this could affect sync "
                                       "accuracy.")
                            .arg(m_serverTimeDifferential, 0, 'f', 1));
        else
            KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline startSessionCompletionBlock]  Server time differential: "
                                       "%1 seconds")
                            .arg(m_serverTimeDifferential, 0, 'f', 1));
        const std::optional<km::Date> lastFull = lastFullSyncDate();
        if (!lastFull || *lastFull == km::Date::distantPast())
            initServerDateStates();
    } else {
        invalidReplyAlert(kSessionTitle, PresentationUserMessage);
    }
    syncStepDidComplete();
}

void SyncOperationKMOnline::initServerDateStates()
{
    QVariantMap states = serverDateStates();
    const QJsonObject session = sessionStartResponse();
    bool changed = false;
    for (const QString &key : serverDeleteDateKeys()) {
        if (const std::optional<km::Date> date =
                KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(session.value(key), std::nullopt, std::nullopt)) {
            states.insert(key, QVariant::fromValue(*date));
            changed = true;
        }
    }
    if (changed) {
        setServerDateStates(states);
        performBlockAndWait([&](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("Almander Sync: initServerDateStates"));
            if (KMSyncAccount *account = syncAccountWithStore(store)) {
                account->setValue(kServerDateStatesKey, states);
                if (km::Error e = store->saveChanges())
                    KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline initServerDateStates]  Saving failed: %1")
                                     .arg(e.toString()));
            }
        });
    }
    QStringList shown;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it)
        shown << QStringLiteral("%1 = %2").arg(it.key(), KMOnlineObjectTransformer::dateToJson(it.value().value<km::Date>()));
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline initServerDateStates]  serverDateStates = {%1}")
                    .arg(shown.join(QStringLiteral("; "))));
}

void SyncOperationKMOnline::endSession()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline endSession]  Starting"));
    setStepDictionaryValue(QStringLiteral("endSession"), true);
    const QJsonObject session = sessionStartResponse();
    if (session.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline endSession]  Not currently in a sync session, skipping"));
        syncStepDidComplete();
        return;
    }
    const QString sessionID =
        KMOnlineObjectTransformer::jsonToStringWithDefault(session.value(u"sessionID"), QString()).value_or(QString());
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    sendRequestUsingMethodWithBodyCompletionBlock(
        QStringLiteral("session/end?sessionID=%1").arg(sessionID), QStringLiteral("GET"), QString(),
        [weak](const km::web::HttpResponse &, const QJsonValue &, const km::Error &error) {
            auto op = weak.lock();
            if (!op)
                return;
            if (error)
                KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline endSessionCompletionBlock]  Error: %1")
                                 .arg(error.toString()));
            op->syncStepDidComplete();
        });
}

void SyncOperationKMOnline::alertUserIfAllDataNotSynced()
{
    if (m_didNotSyncAllItems)
        showAlertBoxWithMessageTitle(KMLocalizedString(QStringLiteral("SyncDidNotSyncAllItems")),
                                     KMLocalizedString(QStringLiteral("Sync")));
    m_didNotSyncAllItems = false;
    syncStepDidComplete();
}
