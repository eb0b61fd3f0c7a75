// The occurrences of a window fetch's repeating events: for each root, the rows the cached span
// does not cover yet are created, the span widened and the store saved; then the stored rows of
// the window, the moved exceptions and the roots whose own first occurrence lies in the window are
// answered as snapshots (or only counted).
#pragma once

#include "store/IRecurrenceExpander.h"

#include <QList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class BXCalendarDateRange;
class BXEvent;
class KMCalEvent;

class KMGetActualOccurrencesForDates : public km::store::IOccurrencesForDatesOperation {
public:
    using BXObjectList = km::store::BXObjectList;
    using ObjectList = km::ostore::ObjectList;
    using OptDate = std::optional<km::Date>;

    // What one root contributes: start times for new rows, its moved exceptions in the window,
    // and whether the root itself stands for an occurrence of the window.
    struct PreProcessing {
        QList<km::Date> occurrenceDatesToCache;
        BXObjectList exceptions;
        bool includeRootEventInResults = false;
        // The root repeats: its rows and span are the run's to fill.
        bool expandable = false;
    };

    BXObjectList allRecurringEvents() const;
    void setAllRecurringEvents(const BXObjectList &events) override;
    bool expectRecurringEvents() override;
    void cancel() override;
    bool setRecurringEventsRequest(const KMFetchRequest &request) override;
    OptDate fetchStartDate() const;
    void setFetchStartDate(OptDate date) override;
    OptDate fetchEndDate() const;
    void setFetchEndDate(OptDate date) override;
    QString fetchID() const override;
    void setFetchID(const QString &fetchID) override;
    bool onlyReturnCount() const { return m_onlyReturnCount.load(); }
    void setOnlyReturnCount(bool on) override { m_onlyReturnCount = on; }
    KMCalCalendarStore *calStore() const { return m_calStore.load(); }
    void setCalStore(KMCalCalendarStore *store) override { m_calStore = store; }
    std::optional<BXObjectList> allEventOccurrences() const override;
    qint64 occurrencesCount() const override { return m_occurrencesCount.load(); }

    // The work in one store (see the header comment); results are appended to earlier ones.
    void _cacheAndFetchBXOccurrencesUsingStore(KMCalCalendarStore *store);
    // root may be null (its snapshot's event is gone). snapshot gives the root's snapshot, called
    // only when the root is answered or expanded.
    // span: the root's cached span (local start, local end) when the caller has read it.
    using SnapshotOfRoot = std::function<std::shared_ptr<BXEvent>()>;
    using CachedSpan = std::pair<OptDate, OptDate>;
    static PreProcessing _preProcessExpansionForEventBxRepresentationForDateRange(KMCalEvent *root,
                                                                              const SnapshotOfRoot &snapshot,
                                                                              const BXCalendarDateRange &window,
                                                                              const CachedSpan *span = nullptr);
    BXObjectList _bxOccurrencesForRootKMCalEventsUsingStore(const ObjectList &roots, KMCalCalendarStore *store);
    qint64 _countOfBXOccurrencesForRootKMCalEventsUsingStore(const ObjectList &roots, KMCalCalendarStore *store);

protected:
    void main() override;

private:
    void runInStore(KMCalCalendarStore *store);
    // The given series, once handed over when they were expected.
    BXObjectList waitForRecurringEvents();

    mutable std::mutex m_mutex;
    BXObjectList m_allRecurringEvents;
    std::condition_variable m_recurringEventsGiven;
    bool m_recurringEventsExpected = false;
    std::optional<KMFetchRequest> m_recurringEventsRequest;
    OptDate m_fetchStartDate, m_fetchEndDate;
    QString m_fetchID;
    std::optional<BXObjectList> m_allEventOccurrences;
    std::atomic<bool> m_onlyReturnCount{false};
    std::atomic<KMCalCalendarStore *> m_calStore{nullptr};
    std::atomic<qint64> m_occurrencesCount{0};
};
