// A section filled by one store query. The query runs once, in the default store's background
// queue; callers that ask while it runs wait for the same answer. Sections asked together run in
// one block of that queue. Main thread, except isCancelled.
#pragma once

#include "focus/KMDFocusItem.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/KMFetchRequest.h"

#include <atomic>

class KMCalCalendarStore;

class KMDFetchRequestFocusItem : public KMDFocusItem {
public:
    enum ResultType : unsigned { Events = 0, Tasks = 1, Notes = 2 };
    // Called on the background thread with the sorted store objects of the query.
    using ObjectsHandler = std::function<void(const km::ostore::ObjectList &)>;

    void fetchSubItemsWithCompletion(const Completion &completion) override;
    // The queries of several sections in one background block, in the order given: one store for
    // all of them, freed after their answers are on their way, and one hop back to the main thread.
    using SectionPtr = std::shared_ptr<KMDFetchRequestFocusItem>;
    static void fetchSectionsWithCompletions(const QList<std::pair<SectionPtr, Completion>> &sections);
    // A copy of the request; an events request narrowed by the view filter. Main thread.
    std::optional<KMFetchRequest> generateFilteredFetchRequest() const;
    void cancel() override { m_cancelled.store(true); }

    bool isFetching() const { return m_fetching; }
    bool fetchCompleted() const { return m_completed; }
    bool isCancelled() const { return m_cancelled.load(); }
    const std::optional<KMFetchRequest> &fetchRequest() const { return m_request; }
    void setFetchRequest(std::optional<KMFetchRequest> request) { m_request = std::move(request); }
    unsigned fetchRequestResultType() const { return m_resultType; }
    void setFetchRequestResultType(unsigned type) { m_resultType = type; }
    qint64 pastApppointmentStyle() const { return m_pastStyle; }
    void setPastApppointmentStyle(qint64 style) { m_pastStyle = style; }
    void setCoreDataObjectsHandler(ObjectsHandler handler) { m_objectsHandler = std::move(handler); }
    bool showDeclinedEvents() const;

private:
    // What the background query reads, taken on the main thread as it starts.
    struct Query {
        std::optional<KMFetchRequest> request;
        unsigned resultType = Events;
        std::optional<km::Date> referenceDate;
        qint64 pastStyle = 0;
        bool showDeclined = false;
        bool showCompletedTasks = true;
        QString storeName;
        ObjectsHandler handler;
    };
    // Main thread: the query of a fetch this call starts, or none (done already, or running).
    std::optional<Query> startFetch(const Completion &completion);
    static void runQueries(QList<std::pair<SectionPtr, Query>> queries);
    // Background thread: the nodes of the query's rows.
    static Items buildItems(KMCalCalendarStore *store, const Query &query, km::ostore::ObjectList &sorted);
    void finish(const std::optional<Items> &items);

    bool m_fetching = false;
    bool m_completed = false;
    std::atomic<bool> m_cancelled{false};
    std::optional<KMFetchRequest> m_request;
    unsigned m_resultType = Events;
    qint64 m_pastStyle = 0;
    ObjectsHandler m_objectsHandler;
    QList<Completion> m_completionHandlers;
};
