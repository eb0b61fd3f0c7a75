// The refresh of a subscribed calendar: one GET of its iCalendar file, then, in one store block and
// one save, the calendar's events replaced by the file's. Runs on the one sync queue, so it never
// runs beside a sync; the download continues on the operation's serial queue and cancel stops it.
//
// The steps are "Refresh-subscribed-calendar": fetchCalendarICSFromURL (download, decode, parse),
// findAndClearExistingSubscribedCalendar (which calendar: its object URI, else the address in
// `notes`, else title and type), updateSubscribedCalendar (delete, import, save). A failed download
// or an unreadable file ends the refresh after the first step with the calendar unchanged; an
// unchanged feed (304, or a body whose digest matches the last import) ends it with no store write.
#pragma once

#include "foundation/TornelHttpFetcher.h"
#include "icalendar/ICCalendar.h"
#include "icalendar/ICCalendarReader.h"
#include "platform/base/Error.h"
#include "platform/base/Operation.h"
#include "platform/base/SerialQueue.h"
#include "platform/base/WallClockTimer.h"
#include "platform/objectstore/ManagedObject.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ICSDroppedSeries;
class KMCalCalendarStore;
#include "sync/KMDAuthenticationChallengeController.h"

class SyncOperationICSCalendarSubscription : public km::Operation {
public:
    // Called once on the main queue with the results ("Error": the km::Error that ended the
    // refresh, when one did).
    using CompletionBlock = std::function<void(const QVariantMap &results)>;

    static inline const QString kOperationType = QStringLiteral("Refresh-subscribed-calendar");
    static inline const QString kErrorDomain = QStringLiteral("ICSCalendarSubscriptionErrorDomain");
    enum ErrorCode : int { InvalidICS = 780, NoCalendarName = 781, TooManyComponents = 782 };
    static inline const QString kResultError = QStringLiteral("Error");
    // True when the feed had not changed and nothing was written.
    static inline const QString kResultUnchanged = QStringLiteral("Unchanged");
    // The number of events imported, and of events that failed.
    static inline const QString kResultImportedEvents = QStringLiteral("ImportedEvents");
    static inline const QString kResultFailedEvents = QStringLiteral("FailedEvents");
    // The key1 of the user messages a refresh writes: one when it fails, one for each event that
    // could not be imported (key2 is empty: a subscription has no account).
    static inline const QString kUserMessageKey1 = QStringLiteral("SyncError");
    static constexpr qint64 kMaximumBodyBytes = qint64(32) << 20;
    // A feed with more components (events, to-dos, zones...) or more content lines is refused
    // before it is parsed: each imported event, and each attendee, alarm or other part of one,
    // costs far more memory than its text.
    static constexpr qsizetype kMaximumComponents = 25000;
    static constexpr qsizetype kMaximumLines = 250000;
    // Seconds a refresh may take in all (download, parse, import); past it the refresh ends with
    // a timeout and the calendar unchanged, and the sync queue goes on.
    static constexpr double kRefreshDeadline = 180;
    // The import is saved this many events at a time, all in one store transaction: memory holds
    // one batch of new objects, and readers see the whole refresh at once or none of it.
    static constexpr qsizetype kImportBatchEvents = 1000;

    // Queues a refresh of the subscribed calendar (its address from `notes`). Main thread or a
    // block of the calendar's store.
    static std::shared_ptr<SyncOperationICSCalendarSubscription>
    refreshCalendarCompletionBlock(const km::ostore::ManagedObject *calendar, CompletionBlock completionBlock);
    // Queues a refresh of the address alone.
    static std::shared_ptr<SyncOperationICSCalendarSubscription>
    refreshICSCalendarFromURLCompletionBlock(const QUrl &url, CompletionBlock completionBlock);
    // Exactly a KMCalCalendar, no sync accounts, type "CalCalendarTypeSubscription", non-empty notes.
    static bool isSubscribedCalendar(const km::ostore::ManagedObject *calendar);

    explicit SyncOperationICSCalendarSubscription(CompletionBlock completionBlock = {});
    ~SyncOperationICSCalendarSubscription() override;

    bool isAsynchronous() const override { return true; }
    void cancel() override;

    QString syncOperationType() const { return kOperationType; }
    // The step names of each operation type, in their order.
    static QMap<QString, QStringList> defineSyncSteps();
    // The alert text of a failed download; sets showErrorMoreInfo.
    QString errorMessageFromFailedRequestError(const km::Error &error);

    QUrl url() const;
    void setUrl(const QUrl &url);
    QString subscribedCalendarObjectIDString() const;
    void setSubscribedCalendarObjectIDString(const QString &uri);
    std::shared_ptr<ICCalendar> icCalendar() const;
    // Main thread.
    KMDAuthenticationChallengeController *authenticationController() const { return m_authenticationController; }
    bool showErrorMoreInfo() const;
    QVariantMap syncResults() const;
    km::Error syncError() const;

    // Tests: seconds without transfer before a download fails (60 by default), and who is told on
    // the main thread when a sheet is presented.
    static void setIdleTimeoutForTesting(double seconds);
    // Tests: the overall deadline (kRefreshDeadline by default; 0 restores it) and the component
    // and line limits (0 restores kMaximumComponents, kMaximumLines).
    static void setRefreshDeadlineForTesting(double seconds);
    static void setMaximumComponentsForTesting(qsizetype count, qsizetype lines = 0);
    // Tests: events saved per batch of the import (0 restores kImportBatchEvents).
    static void setImportBatchEventsForTesting(qsizetype events);
    // Tests: the ports a webcal address without a port goes to (0: 443 and 80).
    static void setWebcalPortsForTesting(int httpsPort, int httpPort);
    static void setSheetPresentedObserverForTesting(std::function<void(KMDAuthenticationChallengeController *)> observer);

protected:
    void main() override;

private:
    struct Download;

    // Steps.
    void fetchCalendarICSFromURL();
    void findAndClearExistingSubscribedCalendar();
    void updateSubscribedCalendar();
    // The parts of the import: the calendar made for a new subscription, one event taken in
    // (counted as imported or failed), and the results and validators kept after the commit.
    km::ostore::ObjectRef<> newSubscribedCalendar(const ICCalendar &parsed, km::ostore::Context *ctx) const;
    // The calendar's old events deleted a batch at a time too (one deleted with an earlier one is
    // left out); false once a fetch or a batch's save failed (fail reported it).
    bool deleteOldEvents(const km::ostore::ObjectRef<> &calendar, qsizetype batch, KMCalCalendarStore *store,
                         const std::function<void(const km::Error &)> &fail,
                         const std::function<bool()> &saveBatch);
    void importEvent(const ICEventPtr &e, const ICCalendar &parsed, km::ostore::ManagedObject *calendar,
                     ICSDroppedSeries &dropped, KMCalCalendarStore *store, int &imported, int &failed);
    void keepImportResults(const QString &calendarURI, int imported, int failed);

    void runStep(int index);
    void completeSyncStep();
    void finishOperation();
    void deadlinePassed();
    void startDownload(const QUrl &address, bool mayFallBack);
    void downloadFinished(const std::optional<QByteArray> &data, const km::Error &error,
                          const std::optional<km::URLResponse> &response, bool mayFallBack);
    void acceptBody(const QByteArray &body, const km::URLResponse &response);
    void presentAuthenticationSheet(const km::URLAuthenticationChallenge &challenge);
    // The report of a failed step: logged and kept as a user message; a terminal one ends the
    // refresh (only the first becomes a message).
    void logSyncAlert(const QString &title, const QString &text, const QString &domain, long long code, bool terminal,
                      KMCalCalendarStore *store, const km::Error &error = {});
    void reportFailedRequest(const km::Error &error);
    void reportInvalidICS(int code);
    // The calendar this refresh is for, in the block's store: by object URI, else by the address
    // in `notes`, else (with a name) by title among subscriptions that carry no other address.
    km::ostore::ManagedObject *lookUpCalendar(KMCalCalendarStore *store, bool byTitle, bool *gone);
    QString addressString() const;

    mutable std::mutex m_mutex;
    CompletionBlock m_completionBlock;
    km::SerialQueue m_syncQueue{QStringLiteral("com.larvickworks.almander.syncqueue")};
    QUrl m_url;
    QString m_calendarURI;
    std::shared_ptr<ICCalendar> m_icCalendar;   // the feed's calendar without its events
    std::shared_ptr<ICCalendarReader> m_reader; // its events, read as they are imported
    QPointer<KMDAuthenticationChallengeController> m_authenticationController;
    bool m_sheetShown = false;
    std::shared_ptr<TornelHttpFetcher> m_manager;
    std::shared_ptr<Download> m_download;
    std::shared_ptr<km::WallClockTimer> m_deadlineTimer;
    int m_stepIndex = -1;
    bool m_done = false;     // nothing more to do: skip the remaining steps
    bool m_finished = false;
    bool m_showErrorMoreInfo = false;
    km::Error m_syncError;
    struct UserMessage {
        QString title;
        QString text;
        long long code = 0;
    };
    std::optional<UserMessage> m_endMessage; // written when the refresh ends
    QVariantMap m_results;
    // What the download saw, for the validators kept after a good import.
    QByteArray m_etag;
    QByteArray m_lastModified;
    QByteArray m_bodyDigest;
    bool m_validatorsApply = false; // the kept validators belong to the calendar found
};
