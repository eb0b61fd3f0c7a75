// The error reporter of SyncOperation: which reports end the sync, become user messages or
// alerts, or are network errors kept from the user; the summary, old errors and the sign-in.
#include "sync/SyncOperation.h"

#include "platform/web/URLErrorMapping.h"
#include "link/KMDistributedController.h"
#include "model/ItemContainers.h"
#include "model/KMUserMessage.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/usernotify/NotificationSounds.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QUuid>
#include <atomic>

namespace {

// Decides for each reported error whether it stops the sync and whether the user hears of it. A
// report passes a chain of domain and code tests, then the rules for HTML replies and unreachable
// services adjust the outcome; only then are the summary, user message, recorded error and alert
// written. The network tally is shared by all operations in the process and therefore atomic,
// while error, results and summary belong to one operation and change under its lock. Cleanup
// after a successful sync removes the stored messages, so that the next outage is told again.
std::atomic<qint64> g_networkErrors{0};

const QString kContentTypePhrase = QStringLiteral("unacceptable content-type: text/html");

// Can be called on any thread: the notification is copied into the block, which outlives this
// call. The fresh UUID gives each alert its own identifier. Without a notification centre the
// alert is dropped silently.
void deliverAlert(const QString &title, const QString &text)
{
    km::unotify::UserNotification n;
    n.identifier = SyncOperation::kAlertIdentifierPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    n.title = title;
    n.informativeText = text;
    n.hasActionButton = false;
    n.soundName = km::unotify::NotificationSounds::kDefaultSoundName;
    // The default centre is made on the main thread.
    km::MainQueue::async([n] {
        if (auto *center = km::unotify::UserNotificationCenter::defaultUserNotificationCenter())
            center->deliverNotification(n);
    });
}

} // namespace

qint64 SyncOperation::networkErrorCounter() { return g_networkErrors.load(); }

void SyncOperation::setNetworkErrorCounterForTesting(qint64 value) { g_networkErrors = value; }

// Built once on first use and kept for the life of the process, so the reference stays valid. The
// same list decides which reports are told once, which stored messages count as already told, and
// which are deleted after a success; a code added here joins all three.
const QList<qint64> &SyncOperation::unreachableServiceCodes()
{
    static const QList<qint64> codes{km::sync::SyncErrorStepTimedOut, km::URLErrorTimedOut,
                                     km::URLErrorCannotFindHost,      km::URLErrorCannotConnectToHost,
                                     km::URLErrorNetworkConnectionLost, km::URLErrorNotConnectedToInternet,
                                     -1019};
    return codes;
}

// Services report a transport failure under their own domain with the transport's code; the
// engine's one code of this kind is the step time-out.
bool SyncOperation::isUnreachableServiceReport(const QString &errorDomain, qint64 errorCode)
{
    // The time-out code is in the list too, so without this test another domain's error with the
    // same number would pass as a step time-out.
    if (errorCode == km::sync::SyncErrorStepTimedOut)
        return errorDomain == km::sync::kSyncErrorDomain;
    // The domain is deliberately left out here: -1009 counts whether the service or the transport
    // reported it.
    return unreachableServiceCodes().contains(errorCode);
}

// The order of the tests matters, as the first match wins and later rules override the options it
// chose. Example: a first -1009 in the URL domain is hidden, which ends the sync with no
// presentation, but as an unreachable service it still gets one user message. The next -1009 finds
// that message and is only logged.
void SyncOperation::logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
    const QString &title, const QString &text, const QString &errorDomain, qint64 errorCode, bool terminal,
    quint64 presentationOptions, KMCalCalendarStore *store)
{
    QString shownTitle = title;
    QString shownText = text;
    bool isTerminal = terminal;
    quint64 options = PresentationUserMessage;
    bool hidden = false;

    if (errorDomain == km::oauth::kOAuth2TokenErrorDomain) {
        shownTitle = KMLocalizedString(QStringLiteral("Failed User Authorization"));
        shownText = KMLocalizedString(QStringLiteral("OAuth2 Authorization Failed Error"));
        isTerminal = true;
    } else if (errorDomain == km::kHTTPStatusErrorDomain
               && (errorCode == -1019 || errorCode == -1009 || errorCode == -1003 || errorCode == 700 || errorCode == -3)) {
        // These codes stay hidden whatever the tally says, yet each one still raises it.
        hidden = true;
    } else if (g_networkErrors.load() < kNetworkErrorLimit
               && (errorCode == -1009 || errorDomain == km::kURLErrorDomain
                   || (errorDomain == km::sync::kSyncErrorDomain && errorCode == km::sync::SyncErrorStepTimedOut))) {
        // With the tally at 99 a URL error is still hidden and makes it 100; the next one skips
        // this branch and, from -1200 upwards, lands in the one below, where the error does reach
        // the results.
        hidden = true;
    } else if (errorDomain == km::kURLErrorDomain && errorCode >= -1200) {
        isTerminal = true;
        options = PresentationNone;
    } else {
        // The caller's presentation options count for this 401 alone; other reports keep the
        // options set in this method. Hence it is also the one way to an alert.
        if (errorDomain == km::google::kGoogleJSONRPCErrorDomain && errorCode == 401)
            options = presentationOptions;
        // A report that is not kept back breaks the row, so the count towards the limit starts
        // again from 0.
        g_networkErrors = 0;
    }
    if (hidden) {
        isTerminal = true;
        options = PresentationNone;
        ++g_networkErrors;
    }
    // Looks at the final text, whatever the domain, so even a report passed as not terminal ends
    // the sync when its text holds this phrase.
    const bool htmlReply = shownText.contains(kContentTypePhrase);
    if (htmlReply) {
        options = PresentationNone;
        isTerminal = true;
    }
    // A service that cannot be reached is told once: the message stays until a sync succeeds,
    // and the syncs meanwhile (each interval, each start) add none.
    const QString accountTitle = syncAccountValue(QStringLiteral("title")).toString();
    if (!htmlReply && isUnreachableServiceReport(errorDomain, errorCode)) {
        bool told = false;
        if (store)
            told = KMUserMessage::hasMessage(kUserMessageKey1, accountTitle, unreachableServiceCodes(), store);
        else
            // Read through the default store's queue, which a closing store finishes first (a
            // context of this thread's own could read while the database's connections close).
            runInStore([&](KMCalCalendarStore *s) {
                told = KMUserMessage::hasMessage(kUserMessageKey1, accountTitle, unreachableServiceCodes(), s);
            }, true);
        // Only the user-message bit is touched, so an alert bit would survive. When nothing was
        // told yet, the bit is set even for a report hidden above.
        options = told ? (options & ~quint64(PresentationUserMessage)) : (options | PresentationUserMessage);
    }
    if (!(options & PresentationUserMessage) && (hidden || isUnreachableServiceReport(errorDomain, errorCode)))
        KM_LOG_ERROR(QStringLiteral("We are not displaying the network error."));

    // Reports left with no presentation are not counted in the summary either.
    if (options != PresentationNone) {
        updateSummaryWithErrorDomainErrorCode(errorDomain, errorCode);
        if (options & PresentationUserMessage) {
            if (store)
                KMUserMessage::logMessage(kUserMessageKey1, accountTitle, shownTitle, shownText, errorCode, 0, store);
            else
                KMUserMessage::logMessage(kUserMessageKey1, accountTitle, shownTitle, shownText, errorCode, 0);
        }
    }
    // The error is recorded even when hidden, because it is what keeps the remaining non-final
    // steps from running; the results get it only if the user may hear of it. A later terminal
    // report replaces the recorded error, but a hidden one leaves an earlier entry in the results
    // alone.
    if (isTerminal) {
        std::lock_guard lock(m_lock);
        m_syncError = km::Error(errorDomain.isEmpty() ? km::sync::kSyncErrorDomain : errorDomain, errorCode,
                                {{QStringLiteral("error"), shownText}});
        // Results already handed out stay as they were.
        if (!hidden && !htmlReply && !m_ended)
            m_syncResults.insert(kSyncErrorKey, QVariant::fromValue(m_syncError));
    }
    // One pass: a "%1" in a service's text stays as it is.
    KM_LOG_ERROR(QStringLiteral("logSyncErrorWithTitle: %1, text: %2, presentationOptions: %3")
                     .arg(shownTitle, shownText, QString::number(options)));
    if (options & PresentationAlert)
        deliverAlert(shownTitle.isNull() ? KMLocalizedString(QStringLiteral("Warning")) : shownTitle,
                     shownText.isNull() ? QString(u""_qs) : shownText);
}

void SyncOperation::logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(const QString &title,
                                                                               const QString &text,
                                                                               const QString &errorDomain,
                                                                               qint64 errorCode, bool terminal,
                                                                               KMCalCalendarStore *store)
{
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(title, text, errorDomain, errorCode,
                                                                                  terminal, PresentationUserMessage,
                                                                                  store);
}

void SyncOperation::logSyncAlertWithTitleTextStore(const QString &title, const QString &text, KMCalCalendarStore *store)
{
    // Having no domain, such a report is left out of the summary, and being not terminal it
    // normally lets the sync go on.
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(title, text, {}, 0, false,
                                                                                  PresentationUserMessage, store);
}

void SyncOperation::updateSummaryWithErrorDomainErrorCode(const QString &errorDomain, qint64 errorCode)
{
    // A report without a domain is never counted.
    if (errorDomain.isEmpty())
        return;
    std::lock_guard lock(m_lock);
    // toMap() gives a copy, so the raised count must be assigned back to the entry. Two reports of
    // one domain with code 401 leave a single entry with count 2; the same code under another
    // domain gets its own.
    for (QVariant &entry : m_syncErrorSummary) {
        QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("errorDomain")).toString() == errorDomain
            && map.value(QStringLiteral("errorCode")).toLongLong() == errorCode) {
            map.insert(QStringLiteral("count"), map.value(QStringLiteral("count")).toInt() + 1);
            entry = map;
            return;
        }
    }
    m_syncErrorSummary.append(QVariantMap{{QStringLiteral("errorDomain"), errorDomain},
                                          {QStringLiteral("errorCode"), errorCode},
                                          {QStringLiteral("count"), 1}});
}

void SyncOperation::showAlertBoxWithMessageTitle(const QString &message, const QString &title)
{
    // The arguments swap places here: this method takes the message first, deliverAlert the title.
    deliverAlert(title, message);
}

// Must run before the operation ends, since its store block is refused afterwards and the messages
// would stay. They are matched by the title in the account snapshot, the same value they were
// logged with.
void SyncOperation::deleteSyncErrorsOnSuccessfulSync()
{
    const QString title = syncAccountValue(QStringLiteral("title")).toString();
    QVariantList codes;
    for (qint64 code : syncErrorsToClearOnSuccessfulSync())
        codes << code;
    // The step time-out is in both lists from the start, so the check keeps it from being added
    // twice.
    for (qint64 code : unreachableServiceCodes())
        if (!codes.contains(code))
            codes << code;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        const km::ostore::ObjectList messages =
            ItemContainers::fetch(store, QStringLiteral("KMUserMessage"), true,
                                  QStringLiteral("key1 == %@ AND key2 == %@ AND code IN %@"),
                                  {kUserMessageKey1, title, QVariant(codes)});
        KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask,
                     QStringLiteral("[SyncOperation deleteSyncErrorsOnSuccessfulSync]  Sync errors found to delete: %1")
                         .arg(messages.size()));
        if (messages.isEmpty())
            return;
        for (const auto &message : messages)
            KMCalCalendarStoreLookups::deleteObject(store, message.get());
        if (km::Error error = store->saveChangesWaitingUntilMergeComplete())
            KM_LOG_ERROR(QStringLiteral("[SyncOperation deleteSyncErrorsOnSuccessfulSync]  Saving failed: %1")
                             .arg(error.toString()));
    });
}

void SyncOperation::showLoginForAccount()
{
    const QString uri = accountObjectURI().toString();
    // The URI is captured by value as text, so the message does not depend on this operation still
    // existing when it is sent.
    sendToMainApplication(true, [uri](AlmanderMainXPCProtocol &main) { main.xpc_openSyncAccountLoginWithSyncObjectURI(uri); });
}
