// Fixture of the cloud operation tests: a store with a cloud account signed up on a FakeCloud,
// "ASDirectIP" pointing at the fake, the operation registered, and runs of the entry points (or of
// an operation of any type) to their end with the lines they logged.
#pragma once

#include "peers/FakeCloud.h"
#include "support/StoreTest.h"
#include "sync/cloud/SyncOperationKMOnline.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace km::test {

class CloudTest : public StoreTest {
protected:
    static inline const QString kEmail = QStringLiteral("ann@example.org");
    static inline const QString kPassword = QStringLiteral("pw-s3cr3t");
    static inline const QString kApiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    static inline const QString kTitle = QStringLiteral("Cloud account");

    void SetUp() override;
    void TearDown() override;

    // A saved cloud account; its object ID.
    km::ostore::ObjectID makeCloudAccount(const QString &email, const QString &password, const QVariantMap &values = {});
    KMSyncAccount *accountOnMain();
    QVariant accountValue(const QString &key);

    // Starts an operation through `start` (an entry point given the account and the completion),
    // waits for its end and answers its results; `lines` gets what it logged.
    using Start = std::function<std::shared_ptr<SyncOperationKMOnline>(KMSyncAccount *, SyncOperation::CompletionBlock)>;
    QVariantMap runEntry(const Start &start, QStringList *lines = nullptr);
    // An operation of the type made directly (as the engine's factory would for "Full-two-way"),
    // queued and run to its end.
    QVariantMap runType(const QString &type, QStringList *lines = nullptr,
                        std::shared_ptr<SyncOperationKMOnline> *made = nullptr);
    std::shared_ptr<SyncOperationKMOnline> lastOperation;
    // Called again and again while a run is waited for (moving a test clock, say).
    std::function<void()> whileWaiting;

    static km::Error errorOf(const QVariantMap &results)
    {
        return results.value(SyncOperation::kSyncErrorKey).value<km::Error>();
    }
    // The request targets the fake received, in order ("GET /users/auth?...").
    QStringList requestLines() const;
    // User messages "SyncError" of the account: code -> title.
    QMultiMap<qint64, QString> userMessages();

    std::unique_ptr<FakeCloud> cloud;
    km::ostore::ObjectID account;
    QString userID;
};

} // namespace km::test
