// The default notebook and the closing step of a two-way pass.
#include "sync/evernote/SyncOperationEvernote.h"

#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "sync/evernote/EvernoteObjectTransformer.h"
#include "sync/evernote/NoteStoreClient.h"

#include <algorithm>

using namespace km::evernote;

// Asks the service for the default notebook and, when a pass ends, stores the position from which
// the next one can go on. The first step is a convenience: if its request fails, the error is
// logged and the pass continues with the GUID it already had. The closing step reads what the
// chunk loops left in the shared members and writes the date and server state to the account in
// one store block.
void SyncOperationEvernote::checkForDefaultNoteBook()
{
    // Having no client is not reported as an error here, unlike in the steps that call
    // endStepWithoutClient.
    if (m_hasDefaultFolder || !m_client) {
        syncStepDidComplete();
        return;
    }
    const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
    m_client->getDefaultNotebook([weak](const Notebook &notebook, const km::Error &error) {
        const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
        if (!self)
            return;
        if (error) {
            KM_LOG_ERROR(QStringLiteral("Failed to get the defaulte notebook with error: %1").arg(error.toString()));
        } else {
            self->conditionalLog([&] {
                return QStringLiteral("Got the Default Notebook: Notebook{guid=%1}").arg(notebook.guid.value_or(QString()));
            });
            // A notebook without GUID keeps the earlier one.
            if (notebook.guid && !notebook.guid->isEmpty())
                self->m_guidDefaultNotebook = *notebook.guid;
        }
        self->syncStepDidComplete();
    });
}

void SyncOperationEvernote::fullSyncCompletion()
{
    conditionalLog([] { return QStringLiteral("Finished Evernote Sync"); });
    // The position stored is the server's count read at the start, unless a chunk loop ended
    // early (rate limit, connection): then the highest USN that loop applied, so the rest is
    // fetched next time.
    qint32 position = m_serverUpdateCountUSN;
    // With a server count of 500, a finished notebook loop and a note loop stopped at 320,
    // min(500, 320) stores 320. A loop that did not run leaves the position alone, since its
    // applied USN is still 0 and would pull the position down to it.
    for (int loop = 0; loop < 2; ++loop)
        if (m_loopRan[loop] && !m_loopComplete[loop])
            position = std::min(position, m_appliedUSN[loop]);
    const QVariantMap state{{kDefaultNotebookGUIDKey, m_guidDefaultNotebook},
                            {kStacksAreSyncedKey, true},
                            {kServerFullSyncKey, qint64(m_serverSyncTime)},
                            {kUpdateCountUSNKey, qint64(position)}};
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("fullSyncCompletion()"));
        KMSyncAccount *account = syncAccountWithStore(store);
        if (account) {
            account->setValue(u"lastFullSyncDate", QVariant::fromValue(km::Date::now()));
            account->setValue(u"serverState", state);
        }
        store->saveChangesWaitingUntilMergeComplete();
        conditionalLog([&] {
            QStringList parts;
            const QVariantMap stored = account ? account->value(u"serverState").toMap() : QVariantMap();
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                parts.append(it.key() + QLatin1Char('=') + it.value().toString());
            return QStringLiteral("serverState successfullSync saving: {%1}").arg(parts.join(QStringLiteral(", ")));
        });
    });
    syncStepDidComplete();
}
