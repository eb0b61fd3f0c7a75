/*
 * Refreshes one subscribed calendar from its ICS feed in three steps: download and check the feed,
 * find the calendar it belongs to, and replace the calendar's events inside one store transaction.
 * Each step ends by queueing the next on the operation's sync queue, and before a step runs the
 * operation checks whether a cancel, an error or an early finish should end the refresh instead.
 * The first terminal failure becomes the refresh's error and the one message logged for it at the
 * end. The mutex guards the state that the sync queue shares with the deadline timer, with callers
 * and with the login sheet on the main queue. A login typed into that sheet does not resume the
 * failed refresh but queues a new one.
 */
#include "sync/SyncOperationICSCalendarSubscription.h"

#include "app/AlmanderState.h"
#include "platform/web/WebAddressRule.h"
#include "model/ICSDroppedSeries.h"
#include "model/ICSImportError.h"
#include "model/ItemContainers.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMUserMessage.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/ICSFeedText.h"
#include "sync/ICSSubscriptionAddress.h"
#include "sync/ICSSubscriptionCredentials.h"
#include "sync/ICSSubscriptionValidators.h"
#include "sync/KMDAuthenticationChallengeController.h"
#include "sync/SyncOperationQueue.h"

#include <atomic>
#include <utility>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;

namespace {

// Shared by every refresh in the process, and atomic because a setter may run while a refresh
// reads them. A value is loaded where it is needed, so a change can reach a refresh that is
// already under way.
std::atomic<double> g_idleTimeout{60.0};
std::atomic<double> g_refreshDeadline{SyncOperationICSCalendarSubscription::kRefreshDeadline};
std::atomic<qsizetype> g_maximumComponents{SyncOperationICSCalendarSubscription::kMaximumComponents};
std::atomic<qsizetype> g_maximumLines{SyncOperationICSCalendarSubscription::kMaximumLines};
std::atomic<qsizetype> g_importBatchEvents{SyncOperationICSCalendarSubscription::kImportBatchEvents};

// Built on first use and returned by reference, so the setter and the sheet code work on the same
// object. It has no lock: it is read on the main queue, so set it there or before a refresh
// starts.
std::function<void(KMDAuthenticationChallengeController *)> &sheetObserver()
{
    static std::function<void(KMDAuthenticationChallengeController *)> observer;
    return observer;
}

// The bracket opened here is closed by the text that follows in each message, as in
// "fetchCalendarICSFromURL]  Starting".
const QString kLogPrefix = QStringLiteral("[SyncOperationICSCalendarSubscription ");

// The localized format with its "%@" placeholders replaced in order; a text without them (the
// English key) gets the values after a colon.
QString formatted(const QString &key, const QStringList &values)
{
    QString text = KMLocalizedString(key);
    // The count has to match exactly: a translation with one placeholder for two values also takes
    // the colon form. The loop below can therefore rely on finding a placeholder for every value.
    if (text.count(QStringLiteral("%@")) != values.size())
        return QStringLiteral("%1: %2").arg(text, values.join(QStringLiteral(", ")));
    // The search goes on behind the value just put in, so a "%@" inside a value is left alone.
    // With "%@ and %@" and the values "a%@" and "b", the second search starts at 3, finds the
    // placeholder at 8 and gives "a%@ and b".
    qsizetype from = 0;
    for (const QString &v : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%@"), from);
        text.replace(at, 2, v);
        from = at + v.size();
    }
    return text;
}

// A validator from the server goes back in a request header: printable ASCII only, bounded.
QByteArray headerValue(const km::URLResponse &response, const QByteArray &name)
{
    // The first header of that name decides. If its value is unusable the result is empty, and a
    // second header of the same name is not looked at.
    for (const auto &h : response.headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray v = h.second.trimmed();
        // An empty result means "no such header" to the callers: startDownload() then leaves the
        // conditional header out, and the body digest is what remains to recognise an unchanged
        // feed.
        if (v.isEmpty() || v.size() > 1024)
            return {};
        // One bad byte drops the whole value rather than being cut out, since a changed validator
        // would no longer match the server's. A line break cannot get into the next request this
        // way. The casts make a byte such as 0xC3 compare as 195 whether char is signed or not.
        for (char c : v)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                return {};
        return v;
    }
    return {};
}

km::Error errorWithDescription(const QString &domain, long long code, const QString &description)
{
    return km::Error::make(domain, code, description);
}

// Compares the entity's own name, so an object of an entity derived from KMCalCalendar does not
// pass. Null gives false, which lets callers test this first and read the object's values
// afterwards.
bool isExactCalendar(const ManagedObject *o)
{
    return o && o->entity() && o->entity()->name() == QLatin1String("KMCalCalendar");
}

} // namespace

// What the credential callback and the sync queue share about one download, including its second
// attempt over http. The callback holds it by shared pointer and so needs no reference to the
// operation. The mutex covers the challenge and the flag; the fallback is set before the download
// starts and just read after that.
struct SyncOperationICSCalendarSubscription::Download {
    std::mutex mutex;
    // The latest challenge the server made; empty as long as the credential callback has not been
    // asked.
    std::optional<km::URLAuthenticationChallenge> challenge;
    // Tells a login that was sent and refused from one that was not there to send. The first has
    // to be removed from the stored credentials, the second has not.
    bool offeredStoredCredential = false;
    QUrl fallback;
};

// ---- class methods ----------------------------------------------------------------------------

std::shared_ptr<SyncOperationICSCalendarSubscription>
SyncOperationICSCalendarSubscription::refreshCalendarCompletionBlock(const ManagedObject *calendar,
                                                                     CompletionBlock completionBlock)
{
    // A null calendar still queues an operation, with neither address nor id, so the caller hears
    // of the end through the block as in any other case.
    auto op = std::make_shared<SyncOperationICSCalendarSubscription>(std::move(completionBlock));
    if (calendar) {
        // A subscribed calendar keeps its feed address in "notes".
        op->setUrl(QUrl(calendar->value(u"notes").toString()));
        // With the id set, lookUpCalendar() goes by the id alone: a calendar deleted in the
        // meantime ends the refresh instead of being matched by address or made again.
        op->setSubscribedCalendarObjectIDString(calendar->objectID().uriRepresentation().toString());
    }
    // Queued last, because main() may start on another thread as soon as the operation is added
    // and needs the address and the id by then.
    km::sync::syncOperationQueue().addOperation(op);
    return op;
}

std::shared_ptr<SyncOperationICSCalendarSubscription>
SyncOperationICSCalendarSubscription::refreshICSCalendarFromURLCompletionBlock(const QUrl &url,
                                                                               CompletionBlock completionBlock)
{
    // No id is set here, so the calendar is looked for by address and then by the feed's title,
    // and a new one is made if neither finds it.
    auto op = std::make_shared<SyncOperationICSCalendarSubscription>(std::move(completionBlock));
    op->setUrl(url);
    km::sync::syncOperationQueue().addOperation(op);
    return op;
}

bool SyncOperationICSCalendarSubscription::isSubscribedCalendar(const ManagedObject *calendar)
{
    // The entity test comes first because it also catches null; the tests behind it read from the
    // object. A calendar that belongs to a sync account does not count, whatever its type, and
    // neither does one without an address, as there would be nothing to download.
    return isExactCalendar(calendar) && calendar->toMany(u"syncAccounts").isEmpty()
           && calendar->value(u"type").toString() == CalCalendarTypeSubscription
           && !calendar->value(u"notes").toString().isEmpty();
}

QMap<QString, QStringList> SyncOperationICSCalendarSubscription::defineSyncSteps()
{
    // The order has to match the switch in runStep(), which goes by number and not by these names.
    // A step added here also needs its case there and a higher end index.
    return {{kOperationType,
             {QStringLiteral("fetchCalendarICSFromURL"), QStringLiteral("findAndClearExistingSubscribedCalendar"),
              QStringLiteral("updateSubscribedCalendar")}}};
}

void SyncOperationICSCalendarSubscription::setIdleTimeoutForTesting(double seconds) { g_idleTimeout = seconds; }

void SyncOperationICSCalendarSubscription::setRefreshDeadlineForTesting(double seconds)
{
    // Zero or less brings the default back. The limits below treat such values alike, while the
    // idle timeout above is taken as given.
    g_refreshDeadline = seconds > 0 ? seconds : kRefreshDeadline;
}

void SyncOperationICSCalendarSubscription::setMaximumComponentsForTesting(qsizetype count, qsizetype lines)
{
    g_maximumComponents = count > 0 ? count : kMaximumComponents;
    g_maximumLines = lines > 0 ? lines : kMaximumLines;
}

void SyncOperationICSCalendarSubscription::setImportBatchEventsForTesting(qsizetype events)
{
    // The default also stands in for zero and less because the import steps through the old events
    // by this number and would not advance with a batch of zero.
    g_importBatchEvents = events > 0 ? events : kImportBatchEvents;
}

void SyncOperationICSCalendarSubscription::setWebcalPortsForTesting(int httpsPort, int httpPort)
{
    km::sync::setWebcalDefaultPortsForTesting(httpsPort, httpPort);
}

void SyncOperationICSCalendarSubscription::setSheetPresentedObserverForTesting(
    std::function<void(KMDAuthenticationChallengeController *)> observer)
{
    sheetObserver() = std::move(observer);
}

// ---- life ---------------------------------------------------------------------------------------

SyncOperationICSCalendarSubscription::SyncOperationICSCalendarSubscription(CompletionBlock completionBlock)
    : m_completionBlock(std::move(completionBlock))
{
    setName(kOperationType);
}

SyncOperationICSCalendarSubscription::~SyncOperationICSCalendarSubscription() = default;

QUrl SyncOperationICSCalendarSubscription::url() const
{
    // The accessors lock for themselves and return a copy, so a caller gets a consistent value
    // without sharing the member.
    std::lock_guard lock(m_mutex);
    return m_url;
}

void SyncOperationICSCalendarSubscription::setUrl(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    m_url = url;
}

QString SyncOperationICSCalendarSubscription::subscribedCalendarObjectIDString() const
{
    std::lock_guard lock(m_mutex);
    return m_calendarURI;
}

void SyncOperationICSCalendarSubscription::setSubscribedCalendarObjectIDString(const QString &uri)
{
    std::lock_guard lock(m_mutex);
    m_calendarURI = uri;
}

std::shared_ptr<ICCalendar> SyncOperationICSCalendarSubscription::icCalendar() const
{
    std::lock_guard lock(m_mutex);
    return m_icCalendar;
}

bool SyncOperationICSCalendarSubscription::showErrorMoreInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_showErrorMoreInfo;
}

QVariantMap SyncOperationICSCalendarSubscription::syncResults() const
{
    std::lock_guard lock(m_mutex);
    return m_results;
}

km::Error SyncOperationICSCalendarSubscription::syncError() const
{
    std::lock_guard lock(m_mutex);
    return m_syncError;
}

// Goes through url(), which takes m_mutex, so this is called outside the blocks that hold that
// lock. The text is also the key by which the calendar and its validators are found again.
QString SyncOperationICSCalendarSubscription::addressString() const { return url().toString(); }

void SyncOperationICSCalendarSubscription::main()
{
    // The queued step holds the operation strongly and keeps it alive while it works. The timer
    // gets a weak reference, so a deadline still pending does not keep an ended refresh in memory.
    auto self = std::static_pointer_cast<SyncOperationICSCalendarSubscription>(shared_from_this());
    std::weak_ptr<SyncOperationICSCalendarSubscription> weak = self;
    auto timer = km::WallClockTimer::startAfter(g_refreshDeadline.load(), 1, [weak] {
        if (auto op = weak.lock())
            op->deadlinePassed();
    });
    {
        // Stored before the first step is queued, so that finishOperation() finds the timer and
        // can stop it even when the refresh ends at once.
        std::lock_guard lock(m_mutex);
        m_deadlineTimer = std::move(timer);
    }
    m_syncQueue.async([self] { self->runStep(0); });
}

// Ends a refresh that has run too long as a timeout: the download stops, an import under way is
// rolled back, and the queue moves on.
void SyncOperationICSCalendarSubscription::deadlinePassed()
{
    {
        std::lock_guard lock(m_mutex);
        // A refresh that has ended or already failed keeps its own outcome; a late deadline adds
        // no second report.
        if (m_finished || m_syncError)
            return;
    }
    const double limit = g_refreshDeadline.load();
    KM_LOG_ERROR(kLogPrefix + QStringLiteral("refresh]  '%1' still not refreshed after %2 s; stopped")
                     .arg(km::webAddressForLog(url()))
                     .arg(limit));
    const km::Error timeout = errorWithDescription(
        km::kURLErrorDomain, km::URLErrorTimedOut,
        formatted(QStringLiteral("The subscribed calendar at %@ took longer than %@ seconds to refresh; it is unchanged."),
                  {km::webAddressForLog(url()), QString::number(limit)}));
    // Reported before the cancel. runStep() fills in "cancelled" when there is no error yet, so in
    // the other order the timeout could be lost and the user would not be told of it.
    logSyncAlert(KMLocalizedString(QStringLiteral("Failed Updating Subscribed Calendar")), timeout.localizedDescription(),
                 timeout.domain(), timeout.code(), true, nullptr, timeout);
    cancel();
}

void SyncOperationICSCalendarSubscription::cancel()
{
    // The flag is set first, so that the fetcher's callback and the import loop, which asks
    // between events, both see the cancel.
    km::Operation::cancel();
    std::shared_ptr<TornelHttpFetcher> fetcher;
    {
        // Copied out so that stopFetching() is called without the lock held. Between downloads
        // there is no fetcher; the flag alone then ends the refresh at the next check.
        std::lock_guard lock(m_mutex);
        fetcher = m_manager;
    }
    // The fetcher's callback then reports the cancel and the refresh ends.
    if (fetcher)
        fetcher->stopFetching();
}

void SyncOperationICSCalendarSubscription::runStep(int index)
{
    bool stop = false;
    {
        std::lock_guard lock(m_mutex);
        m_stepIndex = index;
        // A cancel becomes an error unless one is there already, so a timeout keeps its own text.
        // This path sets no end message: a plain cancel reaches the caller in the results but logs
        // nothing for the user.
        if (isCancelled() && !m_syncError)
            m_syncError = km::Error::make(km::kURLErrorDomain, km::URLErrorCancelled, QStringLiteral("cancelled"));
        // m_done is an early end without an error, as for an unchanged feed or a deleted calendar.
        // Index 3 is the normal end, asked for by completeSyncStep() after step 2, the last case
        // of the switch.
        stop = m_done || m_syncError || index >= 3;
    }
    if (stop) {
        finishOperation();
        return;
    }
    switch (index) {
    case 0: fetchCalendarICSFromURL(); break;
    case 1: findAndClearExistingSubscribedCalendar(); break;
    default: updateSubscribedCalendar(); break;
    }
}

void SyncOperationICSCalendarSubscription::completeSyncStep()
{
    // Every path through a step has to end in one call of this, failures too, because it is also
    // the way to finishOperation(). Without it the operation would not finish; a second call would
    // queue a step twice. For the download the call comes later, from downloadFinished().
    auto self = std::static_pointer_cast<SyncOperationICSCalendarSubscription>(shared_from_this());
    // Queued rather than called, so the current step returns before the next begins.
    m_syncQueue.async([self] {
        int next;
        {
            std::lock_guard lock(self->m_mutex);
            next = self->m_stepIndex + 1;
        }
        self->runStep(next);
    });
}

void SyncOperationICSCalendarSubscription::finishOperation()
{
    CompletionBlock block;
    QVariantMap results;
    std::shared_ptr<km::WallClockTimer> timer;
    std::optional<UserMessage> endMessage;
    {
        std::lock_guard lock(m_mutex);
        // The end happens once: a second caller leaves here, and the block, the timer and the
        // message have been taken out by the first.
        if (m_finished)
            return;
        m_finished = true;
        timer = std::move(m_deadlineTimer);
        // The error goes into the results before they are copied, so the caller's block finds it
        // there.
        if (m_syncError)
            m_results.insert(kResultError, QVariant::fromValue(m_syncError));
        results = m_results;
        block = std::move(m_completionBlock);
        // A moved-from std::function may still hold something; clearing it makes sure that nothing
        // the block captured stays with the operation.
        m_completionBlock = nullptr;
        endMessage = std::exchange(m_endMessage, std::nullopt);
    }
    // Saved before the caller hears of the end.
    if (endMessage)
        KMUserMessage::logMessage(kUserMessageKey1, QString(), endMessage->title, endMessage->text, endMessage->code, 0);
    // Outside the lock: a deadline firing now takes it.
    if (timer)
        timer->invalidate();
    // The block gets its own copy of the results and needs no lock. It runs later on the main
    // queue, so the operation may already be marked finished when the block is called.
    if (block)
        km::MainQueue::async([block = std::move(block), results] { block(results); });
    markFinished();
}

// ---- reports ------------------------------------------------------------------------------------

void SyncOperationICSCalendarSubscription::logSyncAlert(const QString &title, const QString &text, const QString &domain,
                                                        long long code, bool terminal, KMCalCalendarStore *store,
                                                        const km::Error &error)
{
    KM_LOG_ERROR(QStringLiteral("Sync alert (%1 %2%3): %4 - %5")
                     .arg(domain)
                     .arg(code)
                     .arg(terminal ? QStringLiteral(", terminal") : QString(), title, text));
    bool messageNow = false;
    {
        std::lock_guard lock(m_mutex);
        // toList() gives a copy, so the longer list has to be put back below. Every alert is
        // added, also those that follow the first failure, while the error and the end message
        // stay with the first.
        QVariantList reports = m_results.value(QStringLiteral("Reports")).toList();
        reports.append(QVariantMap{{QStringLiteral("title"), title},
                                   {QStringLiteral("text"), text},
                                   {QStringLiteral("domain"), domain},
                                   {QStringLiteral("code"), code},
                                   {QStringLiteral("terminal"), terminal}});
        m_results.insert(QStringLiteral("Reports"), reports);
        if (terminal) {
            // The first failure ends the refresh and is the one the user is told of, once, as the
            // refresh ends (outside any store block); later ones follow from it.
            if (!m_syncError) {
                // A caller without an error object still ends the refresh: the error is then built
                // from the alert's domain, code and text.
                m_syncError = error ? error : km::Error::make(domain, code, text);
                m_endMessage = UserMessage{title, text, code};
            }
        } else {
            // Just noted here; the message is logged further down, once the lock has been
            // released.
            messageNow = true;
        }
    }
    // A failure of one event goes with the import's store and is kept by its save.
    if (messageNow) {
        // The store matters to non-terminal alerts alone. Terminal ones may pass it too, but their
        // message goes out through finishOperation().
        if (store)
            KMUserMessage::logMessage(kUserMessageKey1, QString(), title, text, code, 0, store);
        else
            KMUserMessage::logMessage(kUserMessageKey1, QString(), title, text, code, 0);
    }
}

QString SyncOperationICSCalendarSubscription::errorMessageFromFailedRequestError(const km::Error &error)
{
    {
        // Asking for the text also sets the flag, so it is up for failures worded here and stays
        // down for those that bring their own text, such as a timeout or an invalid feed.
        std::lock_guard lock(m_mutex);
        m_showErrorMoreInfo = true;
    }
    QString description = error.localizedDescription();
    // Without a description the error's details stand in: the entries a=1 and b=2 become "a = 1; b
    // = 2". The "body" entry is left out, since it would put the server's answer into the message.
    if (description.isEmpty()) {
        QStringList parts;
        for (auto it = error.userInfo().cbegin(); it != error.userInfo().cend(); ++it)
            if (it.key() != QLatin1String("body"))
                parts << it.key() + QStringLiteral(" = ") + it.value().toString();
        description = parts.join(QStringLiteral("; "));
    }
    return formatted(QStringLiteral("Subscribed Calendar Update Error"), {km::webAddressForLog(url()), description});
}

void SyncOperationICSCalendarSubscription::reportFailedRequest(const km::Error &error)
{
    // Reports without ending the step: the caller still has to get to completeSyncStep(), where
    // the error set here stops the refresh.
    KM_LOG_ERROR(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  Error: %1").arg(error.toString()));
    logSyncAlert(KMLocalizedString(QStringLiteral("Failed Updating Subscribed Calendar")),
                 errorMessageFromFailedRequestError(error), error.domain(), error.code(), true, nullptr, error);
}

void SyncOperationICSCalendarSubscription::reportInvalidICS(int code)
{
    const QString text = formatted(QStringLiteral("Invalid ICS For Subscribed Calendar"), {km::webAddressForLog(url())});
    logSyncAlert(KMLocalizedString(QStringLiteral("Failed Updating Subscribed Calendar")), text, kErrorDomain, code, true,
                 nullptr, errorWithDescription(kErrorDomain, code, text));
}

// ---- the calendar -------------------------------------------------------------------------------

ManagedObject *SyncOperationICSCalendarSubscription::lookUpCalendar(KMCalCalendarStore *store, bool byTitle, bool *gone)
{
    *gone = false;
    // Tries the id, then the address, then the title if allowed. Null with gone unset means that
    // no calendar exists yet and one may be made; null with gone set means that the refresh must
    // end without making one. Call it inside a store block and use the pointer there.
    const QString uri = subscribedCalendarObjectIDString();
    if (!uri.isEmpty()) {
        const km::ostore::ObjectID id = KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri));
        ManagedObject *calendar = id.isNull() ? nullptr : store->objectWithID(id);
        // An id that cannot be resolved and an object of another entity count as gone too. The
        // search does not go on by address, so a refresh does not bring back a calendar the user
        // deleted.
        if (!calendar || calendar->isDeleted() || !isExactCalendar(calendar)) {
            *gone = true;
            return nullptr;
        }
        return calendar;
    }
    const QString address = addressString();
    // A calendar owned by a sync account is passed over even if its type and address match,
    // because this import would replace its events.
    auto usable = [](const ManagedObject *c) { return isExactCalendar(c) && c->toMany(u"syncAccounts").isEmpty(); };
    for (const auto &c : ItemContainers::fetch(store, QStringLiteral("KMCalCalendar"), false,
                                               QStringLiteral("type = %@ AND notes = %@"),
                                               {CalCalendarTypeSubscription, address}))
        if (usable(c.get()))
            return c.get();
    // The name is known once step 1 has read the feed. The lookups made during step 1 pass byTitle
    // as false and stop at the address.
    const std::shared_ptr<ICCalendar> parsed = icCalendar();
    const QString name = parsed && parsed->name ? parsed->name->value() : QString();
    if (!byTitle || name.isEmpty())
        return nullptr;
    // A calendar of the same name that belongs to another address is another feed's.
    for (const auto &c : ItemContainers::fetch(store, QStringLiteral("KMCalCalendar"), false,
                                               QStringLiteral("title = %@ AND type = %@"),
                                               {name, CalCalendarTypeSubscription})) {
        // A calendar without an address can be taken over by its title. If the feed is called
        // "Team" and the calendar of that name has a different address in its notes, the search
        // moves on and may end with a new calendar.
        const QString notes = c->value(u"notes").toString();
        if (usable(c.get()) && (notes.isEmpty() || notes == address))
            return c.get();
    }
    return nullptr;
}

// ---- step 1 -------------------------------------------------------------------------------------

void SyncOperationICSCalendarSubscription::fetchCalendarICSFromURL()
{
    KM_LOG_INFO(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  Starting"));
    // Gives the address to try first and, for some addresses, a second one to use when the first
    // refuses the connection.
    const km::sync::SubscriptionAddress address = km::sync::subscriptionAddressForURL(url());
    if (address.error) {
        reportFailedRequest(address.error);
        completeSyncStep();
        return;
    }
    // Validators apply only to the calendar they were kept for.
    bool gone = false;
    // The id leaves the store's block as text, since the object itself belongs to the store. A
    // temporary id is not taken: validators are kept under the URI of a saved calendar.
    QString foundURI;
    KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([&](KMCalCalendarStore *store) {
        if (ManagedObject *c = lookUpCalendar(store, false, &gone); c && !c->objectID().isTemporary())
            foundURI = c->objectID().uriRepresentation().toString();
    });
    if (gone) {
        KM_LOG_INFO(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  The subscribed calendar of '%1' was deleted; "
                                                "nothing to refresh")
                        .arg(km::webAddressForLog(url())));
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    // Tested a second time so that the lock taken above is released before the step is ended.
    if (gone) {
        completeSyncStep();
        return;
    }
    // Both address and calendar have to match. A calendar deleted and subscribed again has another
    // URI; if the old validators were sent for it, the server could answer "not modified" and the
    // new calendar would stay empty.
    if (const auto kept = km::sync::ICSSubscriptionValidators::load(addressString());
        kept && !foundURI.isEmpty() && kept->calendarURI == foundURI) {
        std::lock_guard lock(m_mutex);
        m_validatorsApply = true;
        m_etag = kept->etag;
        m_lastModified = kept->lastModified;
        m_bodyDigest = kept->bodySHA256;
    }
    // Has to be in place before startDownload(), which hands it to the credential callback.
    m_download = std::make_shared<Download>();
    m_download->fallback = address.fallback;
    startDownload(address.primary, !address.fallback.isEmpty());
}

void SyncOperationICSCalendarSubscription::startDownload(const QUrl &address, bool mayFallBack)
{
    // This timeout belongs to a single request. The whole refresh, including a second attempt and
    // the import, is bounded by the deadline timer.
    km::URLRequest request(address, g_idleTimeout.load());
    request.maximumBodyBytes = kMaximumBodyBytes;
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("text/calendar, */*;q=0.5")));
    {
        std::lock_guard lock(m_mutex);
        // A conditional header makes sense just when the calendar still holds the events of the
        // earlier answer. Without one the server sends the whole feed.
        if (m_validatorsApply) {
            if (!m_etag.isEmpty())
                request.headers.append(qMakePair(QByteArray("If-None-Match"), m_etag));
            if (!m_lastModified.isEmpty())
                request.headers.append(qMakePair(QByteArray("If-Modified-Since"), m_lastModified));
        }
    }
    const std::shared_ptr<Download> download = m_download;
    // Over plain http no password is offered: the challenge fails below with its own text.
    if (address.scheme() == QLatin1String("https"))
        request.credentialProvider = [download](const km::URLAuthenticationChallenge &challenge) {
            // Looked up before the lock is taken, so a slow credential store does not hold up
            // whoever reads the download's state.
            const std::optional<km::URLCredential> credential =
                km::sync::ICSSubscriptionCredentials::credentialForChallenge(challenge);
            std::lock_guard lock(download->mutex);
            download->challenge = challenge;
            download->offeredStoredCredential = credential.has_value();
            return credential;
        };

    auto fetcher = TornelHttpFetcher::create(request);
    {
        // Stored before the fetch begins, so that a cancel arriving right after the start finds
        // something to stop.
        std::lock_guard lock(m_mutex);
        m_manager = fetcher;
    }
    auto self = std::static_pointer_cast<SyncOperationICSCalendarSubscription>(shared_from_this());
    // The callback gets a weak reference, since a fetcher that held itself through its own
    // callback would not be freed. The operation is held strongly until the answer comes;
    // downloadFinished() then lets go of the fetcher, so the two do not keep each other alive.
    std::weak_ptr<TornelHttpFetcher> weakFetcher = fetcher;
    const bool started = fetcher->beginFetchWithCompletionBlock(
        [self, weakFetcher, mayFallBack](const std::optional<QByteArray> &data, const km::Error &error) {
            // Read here, while the fetcher can still be reached, and passed on by value; the sync
            // queue may get to it after the fetcher is gone.
            std::optional<km::URLResponse> response;
            if (auto f = weakFetcher.lock())
                response = f->response();
            self->m_syncQueue.async([self, data, error, response, mayFallBack] {
                self->downloadFinished(data, error, response, mayFallBack);
            });
        });
    // A fetch that did not begin is treated as one that will not call back, so the step is
    // reported and ended here.
    if (!started) {
        {
            std::lock_guard lock(m_mutex);
            m_manager.reset();
        }
        reportFailedRequest(errorWithDescription(km::kURLErrorDomain, km::URLErrorBadURL, QStringLiteral("bad URL")));
        completeSyncStep();
    }
}

void SyncOperationICSCalendarSubscription::downloadFinished(const std::optional<QByteArray> &data, const km::Error &error,
                                                            const std::optional<km::URLResponse> &response,
                                                            bool mayFallBack)
{
    bool validatorsApply;
    {
        std::lock_guard lock(m_mutex);
        m_manager.reset();
        validatorsApply = m_validatorsApply;
    }
    // Tested before the error, so that the failure caused by stopping the fetcher is not reported
    // as a failed download. runStep() records the cancel, or keeps the timeout already set.
    if (isCancelled()) {
        completeSyncStep();
        return;
    }
    if (error) {
        // Only a refused connection falls back to http; a TLS or certificate failure fails.
        if (mayFallBack && error.is(km::kURLErrorDomain, km::URLErrorCannotConnectToHost)) {
            KM_LOG_INFO(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  https refused by %1; trying http")
                            .arg(m_download->fallback.host()));
            // The false allows no further fallback, so there are two attempts at most. The return
            // skips completeSyncStep() because the step is still going on with the new download.
            startDownload(m_download->fallback, false);
            return;
        }
        // A 304 counts as success just when this refresh sent validators; otherwise there is
        // nothing it could refer to and it ends as a failed request below. The events and the kept
        // validators stay as they are.
        if (validatorsApply && error.is(km::kHTTPStatusErrorDomain, 304)) {
            KM_LOG_INFO(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  Not modified: '%1'")
                            .arg(km::webAddressForLog(url())));
            std::lock_guard lock(m_mutex);
            m_results.insert(kResultUnchanged, true);
            m_done = true;
        } else if (error.is(km::kURLErrorDomain, km::URLErrorUserAuthenticationRequired)) {
            std::optional<km::URLAuthenticationChallenge> challenge;
            bool offered = false;
            {
                std::lock_guard lock(m_download->mutex);
                challenge = m_download->challenge;
                offered = m_download->offeredStoredCredential;
            }
            // A missing response is treated like http, so the sheet comes up just for an answer
            // known to have come over https.
            const bool plainHttp = !response || response->url.scheme() != QLatin1String("https");
            if (plainHttp) {
                reportFailedRequest(errorWithDescription(
                    km::kURLErrorDomain, km::URLErrorUserAuthenticationRequired,
                    KMLocalizedString(QStringLiteral("The server asks for a password over an unencrypted (http) "
                                                     "connection, where the password would travel unencrypted. "
                                                     "Subscribe to the calendar's https address."))));
            } else {
                if (offered && challenge) {
                    // A rejected login is dropped; the sheet asks again.
                    KM_LOG_INFO(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  The server refused the saved "
                                                            "login for %1")
                                    .arg(km::sync::ICSSubscriptionCredentials::accountForChallenge(*challenge)));
                    // Removed before the sheet is shown, or the next refresh would answer the
                    // server with the same refused login.
                    km::sync::ICSSubscriptionCredentials::removeCredential(*challenge);
                }
                // The refresh fails in any case and does not wait for the sheet.
                reportFailedRequest(error);
                if (challenge)
                    presentAuthenticationSheet(*challenge);
            }
        } else {
            reportFailedRequest(error);
        }
        completeSyncStep();
        return;
    }
    // Missing data becomes an empty body, which acceptBody() reports as an invalid feed, so this
    // path needs no case of its own.
    acceptBody(data.value_or(QByteArray()), response.value_or(km::URLResponse()));
    completeSyncStep();
}

void SyncOperationICSCalendarSubscription::acceptBody(const QByteArray &body, const km::URLResponse &response)
{
    // Servers often send a web page, such as a login form, with a success status. Refusing it here
    // gives a clearer message than a failed parse would.
    if (response.mimeType.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0) {
        reportFailedRequest(errorWithDescription(km::kURLErrorDomain, -1016,
                                                 QStringLiteral("Request failed: unacceptable content-type: text/html")));
        return;
    }
    // Taken over the raw bytes, before any decoding, so that equal bodies give equal digests
    // whatever the headers say.
    const QByteArray digest = km::sync::ICSSubscriptionValidators::digestOfBody(body);
    {
        std::lock_guard lock(m_mutex);
        // Compared before the next line overwrites the old digest. This catches servers that send
        // no validators or ignore them: the whole feed is downloaded, but the import is saved.
        const bool same = m_validatorsApply && !m_bodyDigest.isEmpty() && m_bodyDigest == digest;
        // Digest and validators change in memory here; they are stored by keepImportResults()
        // after the import has been committed.
        m_bodyDigest = digest;
        m_etag = headerValue(response, "ETag");
        m_lastModified = headerValue(response, "Last-Modified");
        if (same) {
            m_results.insert(kResultUnchanged, true);
            m_done = true;
        }
    }
    // Asked again outside the lock, because logging the address takes the lock itself. In this
    // step the value can be true just through the lines above: a 304 does not get this far.
    if (syncResults().value(kResultUnchanged).toBool()) {
        KM_LOG_INFO(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  Unchanged since the last refresh: '%1'")
                        .arg(km::webAddressForLog(url())));
        return;
    }
    const QString text = km::sync::decodeFeedText(body, headerValue(response, "Content-Type"));
    KM_LOG_INFO(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  ICS URL: %1").arg(km::webAddressForLog(url())));
    // Memory is bounded by the work before any is done: libical and the import each hold every
    // component at once.
    const qsizetype limit = g_maximumComponents.load(), lineLimit = g_maximumLines.load();
    // The limit itself is still allowed: with a limit of 5, five components go on and six are
    // refused.
    if (const km::sync::FeedMeasure m = km::sync::measureFeed(text, limit, lineLimit);
        m.components > limit || m.lines > lineLimit) {
        // If both limits are passed, the message names the items. Both cases share one error code,
        // and the old events stay, since nothing has been deleted at this point.
        const QString message =
            m.components > limit
                ? formatted(QStringLiteral("The subscribed calendar at %@ holds more than %@ items, more than can be read; "
                                           "it is unchanged."),
                            {km::webAddressForLog(url()), QString::number(limit)})
                : formatted(QStringLiteral("The subscribed calendar at %@ holds more than %@ lines, more than can be read; "
                                           "it is unchanged."),
                            {km::webAddressForLog(url()), QString::number(lineLimit)});
        KM_LOG_ERROR(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  %1").arg(message));
        logSyncAlert(KMLocalizedString(QStringLiteral("Failed Updating Subscribed Calendar")), message, kErrorDomain,
                     TooManyComponents, true, nullptr, errorWithDescription(kErrorDomain, TooManyComponents, message));
        return;
    }
    // The events are read one at a time as they are imported: the text is kept, not the events.
    std::shared_ptr<ICCalendarReader> reader;
    if (!text.isEmpty())
        reader = ICCalendarReader::readerWithUTF8(text.toUtf8());
    else
        KM_LOG_ERROR(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  Empty ICS: Failed updating subscribed "
                                                 "Calendar at '%1'")
                         .arg(km::webAddressForLog(url())));
    // No reader and a text that cannot be read both end as null here, so an empty feed and a
    // broken one share the report below.
    const std::shared_ptr<ICCalendar> parsed = reader ? reader->calendar() : nullptr;
    {
        std::lock_guard lock(m_mutex);
        // The calendar is kept for its name, which the title lookup uses, and the reader for step
        // 3, which takes the events from it.
        m_icCalendar = parsed;
        m_reader = reader;
    }
    if (!parsed) {
        KM_LOG_ERROR(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  Invalid ICS: Failed updating subscribed "
                                                 "Calendar at '%1'")
                         .arg(km::webAddressForLog(url())));
        reportInvalidICS(InvalidICS);
        return;
    }
    // A name is needed just to make a new calendar. A refresh that has an id, or finds a calendar
    // at this address, gets along without one.
    const bool named = parsed->name && !parsed->name->value().isEmpty();
    if (subscribedCalendarObjectIDString().isEmpty() && !named) {
        // A calendar already made for this address keeps its title.
        bool gone = false;
        bool known = false;
        KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait(
            [&](KMCalCalendarStore *store) { known = lookUpCalendar(store, false, &gone) != nullptr; });
        if (!known) {
            KM_LOG_ERROR(kLogPrefix + QStringLiteral("fetchCalendarICSFromURL]  Invalid ICS: No Calendar name found for "
                                                     "subscribed Calendar at '%1'")
                             .arg(km::webAddressForLog(url())));
            reportInvalidICS(NoCalendarName);
        }
    }
}

// ---- the sheet ----------------------------------------------------------------------------------

void SyncOperationICSCalendarSubscription::presentAuthenticationSheet(const km::URLAuthenticationChallenge &challenge)
{
    {
        // One sheet for each operation. The flag is set here and not on the main queue, so a
        // second call is turned away even before the sheet exists.
        std::lock_guard lock(m_mutex);
        if (m_sheetShown)
            return;
        m_sheetShown = true;
    }
    auto self = std::static_pointer_cast<SyncOperationICSCalendarSubscription>(shared_from_this());
    // Widgets have to be made on the main thread. The download step goes on without waiting, so
    // the operation may have ended by the time the sheet appears.
    km::MainQueue::async([self, challenge] {
        if (self->m_authenticationController)
            return;
        auto *sheet = new KMDAuthenticationChallengeController();
        self->m_authenticationController = sheet;
        const QUrl address = self->url();
        sheet->setTitle(address.toString());
        QObject::connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
        // The sheet can stay open long after the refresh has ended and should not keep the
        // operation in memory; the address and the challenge are therefore copied into the
        // handler.
        std::weak_ptr<SyncOperationICSCalendarSubscription> weak = self;
        sheet->setCompletionHandler([weak, address, challenge](const std::optional<km::URLCredential> &credential) {
            if (!credential)
                return;
            // The keyring is asked off the main thread; the new refresh is queued once the login
            // is there to answer the server's next challenge.
            static km::SerialQueue credentialQueue(QStringLiteral("com.larvickworks.almander.ics-credentials"));
            credentialQueue.async([address, challenge, credential = *credential] {
                km::sync::ICSSubscriptionCredentials::storeCredential(challenge, credential);
                // Starts from the address alone: the new refresh finds an existing calendar by its
                // notes or makes one, and there is no caller to tell, hence the empty block.
                km::MainQueue::async([address] { refreshICSCalendarFromURLCompletionBlock(address, {}); });
            });
            if (auto op = weak.lock())
                op->m_authenticationController = nullptr;
        });
        // The sheet is shown without a parent window if the application state is not there.
        QWidget *window = AlmanderState::defaultState() ? AlmanderState::defaultState()->defaultWindow() : nullptr;
        sheet->presentAsModalWindowFrom(window);
        if (sheetObserver())
            sheetObserver()(sheet);
    });
}

// ---- steps 2 and 3 ------------------------------------------------------------------------------

void SyncOperationICSCalendarSubscription::findAndClearExistingSubscribedCalendar()
{
    KM_LOG_INFO(kLogPrefix + QStringLiteral("findAndClearExistingSubscribedCalendar]  Starting"));
    bool gone = false;
    KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([&](KMCalCalendarStore *store) {
        // Despite the method's name nothing is deleted here: what is found is recorded as the id,
        // and from then on lookups go by that id. If nothing is found the id stays empty and step
        // 3 makes the calendar.
        ManagedObject *calendar = lookUpCalendar(store, true, &gone);
        if (calendar && !calendar->objectID().isTemporary())
            setSubscribedCalendarObjectIDString(calendar->objectID().uriRepresentation().toString());
    });
    if (gone) {
        KM_LOG_INFO(kLogPrefix + QStringLiteral("findAndClearExistingSubscribedCalendar]  The subscribed calendar of "
                                                "'%1' was deleted; nothing to refresh")
                        .arg(km::webAddressForLog(url())));
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    // The old events are deleted in the import's block, so no save ever leaves the calendar empty.
    completeSyncStep();
}

void SyncOperationICSCalendarSubscription::updateSubscribedCalendar()
{
    KM_LOG_INFO(kLogPrefix + QStringLiteral("updateSubscribedCalendar]  Starting"));
    // Not null here: a feed without a calendar ended in an error or an early finish in step 1, and
    // runStep() does not get to this step after either.
    const std::shared_ptr<ICCalendar> parsed = icCalendar();
    std::shared_ptr<ICCalendarReader> reader;
    {
        std::lock_guard lock(m_mutex);
        // Taken out of the operation so that the feed's text is freed when this step returns, even
        // if someone holds on to the operation.
        reader = std::exchange(m_reader, nullptr);
    }
    // The counts reach the results just when the transaction was committed; after a rollback they
    // would describe events that are not there.
    int imported = 0;
    int failed = 0;
    bool saved = false;
    QString calendarURI;
    KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([&](KMCalCalendarStore *store) {
        km::ostore::Context *ctx = store->managedObjectContext();
        // The main context is told of the new events and lets them go: it does not hold a second
        // copy of the whole feed.
        store->setMainContextKeepsInsertedRows(false);
        bool gone = false;
        // Looked up again, because the calendar may have been deleted between the two steps.
        ManagedObject *found = lookUpCalendar(store, true, &gone);
        if (gone) {
            KM_LOG_INFO(kLogPrefix + QStringLiteral("updateSubscribedCalendar]  The subscribed calendar was deleted; "
                                                    "nothing imported"));
            return;
        }
        // Every batch is saved into one transaction: a failure or a cancel in any of them leaves the
        // calendar as it was, and the store announces the refresh once, at the commit.
        if (km::Error e; !ctx->beginTransaction(&e)) {
            ctx->rollback();
            logSyncAlert(KMLocalizedString(QStringLiteral("Failed Updating Subscribed Calendar")),
                         errorMessageFromFailedRequestError(e), e.domain(), e.code(), true, store, e);
            return;
        }
        // Undoes everything since the transaction began, then reports a terminal error. It does
        // not leave the block: the caller has to return right after it.
        auto fail = [&](const km::Error &e) {
            ctx->rollbackTransaction();
            logSyncAlert(KMLocalizedString(QStringLiteral("Failed Updating Subscribed Calendar")),
                         errorMessageFromFailedRequestError(e), e.domain(), e.code(), true, store, e);
        };
        // Held here: the batches let go of the objects nothing else holds.
        const km::ostore::ObjectRef<> calendar =
            found ? km::ostore::ObjectRef<>(found) : newSubscribedCalendar(*parsed, ctx);
        const qsizetype batch = g_importBatchEvents.load();
        // One batch saved into the transaction; its objects let go.
        auto saveBatch = [&] {
            // On false the rollback and the report are already done and the caller just returns.
            // Objects are released after the save, so memory holds about one batch at a time and
            // not the whole feed.
            if (const km::Error e = store->saveChanges()) {
                fail(e);
                return false;
            }
            ctx->releaseSavedObjects();
            return true;
        };
        if (!deleteOldEvents(calendar, batch, store, fail, saveBatch))
            return;

        // Series before their exceptions (the reader's order); an exception attaches only to this
        // calendar's events. Each event is read when its turn comes and let go once imported.
        ICSDroppedSeries dropped;
        // Counts events read, including skipped and failed ones, so a batch is a bound on work
        // rather than on rows.
        qsizetype inBatch = 0;
        while (!isCancelled()) {
            // Saved at the start of the next turn, so the last batch is left to the save after the
            // loop. With a batch of 2 and five events, saves come after the second and the fourth,
            // and the fifth is saved below.
            if (inBatch >= batch) {
                inBatch = 0;
                if (!saveBatch())
                    return;
            }
            const ICEventPtr e = reader ? reader->takeNextEvent() : nullptr;
            if (!e)
                break;
            ++inBatch;
            importEvent(e, *parsed, calendar.get(), dropped, store, imported, failed);
        }
        // A refresh cancelled (or timed out) by now leaves the calendar as it was.
        if (isCancelled()) {
            ctx->rollbackTransaction();
            return;
        }
        if (const km::Error e = store->saveChanges()) {
            fail(e);
            return;
        }
        // Read after the save, since an object not yet saved can have a temporary id, which would
        // be of no use to the next refresh.
        calendarURI = calendar->objectID().uriRepresentation().toString();
        if (km::Error e; !ctx->commitTransaction(&e)) {
            fail(e);
            return;
        }
        // Stays false on every earlier return, so no validators are stored for an import that was
        // rolled back.
        saved = true;
    });
    if (saved)
        keepImportResults(calendarURI, imported, failed);
    completeSyncStep();
}

bool SyncOperationICSCalendarSubscription::deleteOldEvents(const km::ostore::ObjectRef<> &calendar,
                                                           qsizetype batch, KMCalCalendarStore *store,
                                                           const std::function<void(const km::Error &)> &fail,
                                                           const std::function<bool()> &saveBatch)
{
    km::ostore::Context *ctx = store->managedObjectContext();
    km::Error fetchError;
    // Ids are fetched instead of events, so a large calendar is not loaded at once; the loop below
    // loads one batch at a time.
    const QList<km::ostore::ObjectID> old = ctx->fetchIDs(
        KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(ObjectList{calendar}),
        &fetchError);
    if (fetchError) {
        fail(fetchError);
        return false;
    }
    ctx->forgetUnused(old);
    KM_LOG_INFO(kLogPrefix +
                QStringLiteral("findAndClearExistingSubscribedCalendar]  Deleting %1 Events from "
                               "Calendar '%2'")
                    .arg(old.size())
                    .arg(calendar->value(u"title").toString()));
    // The batch size has to be above zero or the loop would not advance. The last slice may be
    // shorter, as mid() stops at the end of the list.
    for (qsizetype from = 0; from < old.size(); from += batch) {
        const ObjectList events = ctx->existingObjects(old.mid(from, batch));
        // Deleting an event looks for the other events of its repetition rule: one query for the
        // batch's rules, not one a rule.
        ctx->prefetch(events, {QStringLiteral("recurrenceRule.events")});
        for (const auto &event : events)
            KMCalCalendarStoreLookups::deleteEventObjectBypassingAutomaticHandling(store, event.get());
        // The last batch is not saved here; its deletions go with the first save of the new
        // events. With five old events and a batch of 2, saves follow the slices at 0 and 2, while
        // the slice at 4 waits, since 4 + 2 is not below 5.
        if (from + batch < old.size() && !saveBatch())
            return false;
    }
    return true;
}

km::ostore::ObjectRef<>
SyncOperationICSCalendarSubscription::newSubscribedCalendar(const ICCalendar &parsed,
                                                            km::ostore::Context *ctx) const
{
    // Inserted into the context without a save; the caller's transaction decides whether it stays.
    // Type and address have to be set here, as later refreshes and isSubscribedCalendar() know the
    // calendar by them.
    km::ostore::ObjectRef<> calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", parsed.name ? parsed.name->value() : QString());
    calendar->setValue(u"color", QVariant::fromValue(km::Color::blackColor()));
    calendar->setValue(u"type", CalCalendarTypeSubscription);
    calendar->setValue(u"notes", addressString());
    calendar->setValue(u"readOnly", true);
    return calendar;
}

void SyncOperationICSCalendarSubscription::importEvent(const ICEventPtr &e, const ICCalendar &parsed,
                                                       km::ostore::ManagedObject *calendar,
                                                       ICSDroppedSeries &dropped, KMCalCalendarStore *store,
                                                       int &imported, int &failed)
{
    // Set if the feed's event stands for the occurrence that was imported in place of a series
    // whose rule was dropped. Holding the reference here keeps that object for the whole call
    // below.
    const km::ostore::ObjectRef<KMCalEvent> first =
        dropped.firstOccurrence(*e, store->managedObjectContext());
    // An exception to a dropped series whose occurrence has no event in the calendar. It is passed
    // over and counts neither as imported nor as failed.
    if (dropped.overrides(*e) && !first)
        return;
    km::Error error;
    // Chooses which local event is written: the one kept for a dropped series, the one looked up
    // for an exception with a recurrence id, or a new one for everything else.
    KMCalEvent *event = KMCalEvent::eventFromICEvent(e, &parsed,
                                                     first             ? KMCalEvent::LocalEvent::Given
                                                     : e->recurrenceID ? KMCalEvent::LocalEvent::LookUp
                                                                       : KMCalEvent::LocalEvent::MakeNew,
                                                     first.get(), calendar, store, &error);
    if (!error) {
        ++imported;
        return;
    }
    // Imported as a single event: said, not counted as a failure.
    if (error.is(ICSImportError::kDomain, ICSImportError::RuleDropped)) {
        ++imported;
        // Remembered for the exceptions still to come. This works because the reader gives a
        // series before its exceptions.
        dropped.add(*e, event);
        KM_LOG_WARN(kLogPrefix + QStringLiteral("updateSubscribedCalendar]  %1").arg(error.toString()));
        logSyncAlert(KMLocalizedString(QStringLiteral("Repetition Not Kept")), error.localizedDescription(),
                     error.domain(), error.code(), false, store);
        return;
    }
    // One bad event does not stop the import: the alert is non-terminal and the loop goes on with
    // the next event. The count does have an effect at the end, where it decides whether
    // validators are kept.
    ++failed;
    KM_LOG_ERROR(kLogPrefix + QStringLiteral("updateSubscribedCalendar]  Error: %1").arg(error.toString()));
    logSyncAlert(KMLocalizedString(QStringLiteral("Failed Importing Event")),
                 formatted(QStringLiteral("Failed Importing Event Error"),
                           {e->summary ? e->summary->value() : QString(),
                            calendar->value(u"title").toString(), error.localizedDescription()}),
                 error.domain(), error.code(), false, store);
}

void SyncOperationICSCalendarSubscription::keepImportResults(const QString &calendarURI, int imported,
                                                             int failed)
{
    // For a calendar just made this is the first time the id is known, so the caller can read it
    // from the operation afterwards.
    setSubscribedCalendarObjectIDString(calendarURI);
    {
        std::lock_guard lock(m_mutex);
        m_results.insert(kResultImportedEvents, imported);
        m_results.insert(kResultFailedEvents, failed);
    }
    // Validators are kept only for a feed imported whole.
    if (failed != 0) {
        // If they were kept, the next refresh could be told "not modified" and the failed events
        // would not be tried again.
        km::sync::ICSSubscriptionValidators::remove(addressString());
        return;
    }
    km::sync::ICSSubscriptionValidators v;
    v.address = addressString();
    // Stored with the address so that step 1 can tell whether the validators still belong to the
    // same calendar.
    v.calendarURI = calendarURI;
    {
        // The lock covers just the copying; store() runs without it.
        std::lock_guard lock(m_mutex);
        v.etag = m_etag;
        v.lastModified = m_lastModified;
        v.bodySHA256 = m_bodyDigest;
    }
    v.store();
}
