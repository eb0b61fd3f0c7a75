// Runs one fetch request on a context of its own (on the shared coordinator) and hands back
// detached snapshots, or only the number of matches.
#pragma once

#include "platform/base/Locked.h"
#include "platform/base/Operation.h"
#include "platform/objectstore/Context.h"
#include "store/FetchOperationProtocol.h"
#include "store/IBXFactory.h"
#include "store/KMFetchRequest.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class KMCoreDataFetchOperation : public km::Operation, public FetchOperationProtocol
{
public:
    std::optional<KMFetchRequest> request() const;
    void setRequest(const KMFetchRequest &request);
    QString fetchID() const override;
    void setFetchID(const QString &fetchID) override;

    bool preFetchRelationships = false;
    bool includeDeletedExceptions = false;
    bool onlyReturnCount = false;

    // Set when the operation finished; nullopt when it was cancelled before it began or only counted.
    std::optional<km::store::BXObjectList> fetchedBXObjects() const;
    qint64 fetchedCount() const { return m_fetchedCount.load(); }

    // The work of main() through the caller's context (on its thread), not a new one.
    void runInContext(km::ostore::Context &context);

protected:
    void main() override;

private:
    km::ostore::ObjectList _fetchObjectsUsingManagedObjectContext(km::ostore::Context &context);
    km::store::BXObjectList _convertManagedObjectsToBX(const km::ostore::ObjectList &objects);

    mutable std::mutex m_mutex;
    std::optional<KMFetchRequest> m_request;
    QString m_fetchID;
    std::optional<km::store::BXObjectList> m_fetchedBXObjects;
    std::atomic<qint64> m_fetchedCount{0};
};
