// The sync operation of an Evernote account: notebooks, tags and notes between the account's note
// store and the store. Each operation takes its own note store client from the shared session in
// its authentication step, with replies on its own sync queue, so queueing or running another
// operation never touches this one's calls.
//
// Sources: SyncOperationEvernote.cpp (fields, step lists, authentication, sync position, notebook
// filter, error handler), SyncOperationEvernoteFetch.cpp (tags, chunk loops, notebook list),
// SyncOperationEvernoteCompletion.cpp (default notebook, closing step).
#pragma once

#include "store/AlmanderID.h"
#include "platform/base/Error.h"
#include "sync/SyncOperation.h"
#include "sync/evernote/EDAMTypes.h"
#include "sync/evernote/EvernoteTransformerHost.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

class KMCalNote;
class KMEvernoteService;

namespace km::evernote {
class EvernoteObjectTransformer;
class NoteStoreClient;
} // namespace km::evernote

class SyncOperationEvernote : public SyncOperation, public km::evernote::EvernoteTransformerHost {
public:
    static inline const QString kFetchNotebooks = QStringLiteral("Fetch-notebooks");
    static inline const QString kFetchNote = QStringLiteral("Fetch-note");
    static inline const QString kNotebooksKey = QStringLiteral("notebooks");
    static inline const QString kServerFullSyncKey = QStringLiteral("kEvernoteServerFullSync");
    static inline const QString kUpdateCountUSNKey = QStringLiteral("kEvernoteUpdateCountUSN");
    static inline const QString kStacksAreSyncedKey = QStringLiteral("StacksAreSynced");
    static constexpr qint32 kEvernoteMaxSyncChunk = 128;
    static constexpr int kEvernoteMaxToSend = 10;
    // In a tag record's xProperties: creating the tag met a service tag of that name.
    static inline const QString kEvernoteDuplicateKey = QStringLiteral("EvernoteDuplicate");

    enum class ENDataType { notebook, notes };
    static QString nameOf(ENDataType type) { return type == ENDataType::notebook ? QStringLiteral("notebook") : QStringLiteral("notes"); }

    SyncOperationEvernote();
    ~SyncOperationEvernote() override;

    // The operation of Evernote accounts in the engine's factory; notes of Evernote accounts load
    // their bodies through "Fetch-note" (IRemoteNoteFetcher).
    static void registerServices();
    static bool isRegistered();

    // Queued on the sync controller's operation queue; the completion gets the results.
    static std::shared_ptr<SyncOperation> fetchNotebooksCompletionBlock(KMSyncAccount *account, CompletionBlock completion);
    // Loads one note's body and files; the completion runs once on the operation's sync queue
    // (with the sync error, code 2 when none, when the note step never ran). The note joins the
    // account's "Fetch-note" that was queued here and has not yet run out of notes, else a new
    // one is queued: notes opened together are fetched by one operation (the one returned).
    static std::shared_ptr<SyncOperation>
    fetchNoteWithIDAccountCompletionBlock(const AlmanderID &identifier, KMSyncAccount *account,
                                          std::function<void(const km::Error &)> completion);
    // The operation of one note, set up and not queued.
    static std::shared_ptr<SyncOperationEvernote>
    makeFetchNoteOperation(const AlmanderID &identifier, KMSyncAccount *account,
                           std::function<void(const km::Error &)> completion);
    // Another note for this "Fetch-note" (the GUID read from the account's store, on the caller's
    // thread); false once the operation ran out of notes, was cancelled or ended.
    bool addNoteToFetch(const AlmanderID &identifier, KMSyncAccount *account,
                        std::function<void(const km::Error &)> completion);
    // The notes of a "Fetch-note" are fetched in rounds: up to this many (fewer once their files
    // reach kFetchRoundBytes), written in one store block with one save, each round with the
    // step's whole watchdog time.
    static constexpr int kNotesPerFetchRound = 32;
    static constexpr qint64 kFetchRoundBytes = qint64(16) << 20;

    // Largest resource body written.
    static constexpr qint64 kMaximumResourceBytes = qint64(200) << 20;

    // ---- steps ----
    void authenticate();
    void checkServerStateForSyncPosition();
    void setupValuesForNewFetchStep();
    void checkForDefaultNoteBook();
    void fetchTags();
    void fetchNoteBooks() { fetchItems(ENDataType::notebook); }
    void fetchNotes() { fetchItems(ENDataType::notes); }
    void getListOfNotebooks();
    void sendTagsToEvernote();
    void sendNotebooksToEvernote();
    void sendDeletedNotesToEvernote();
    void sendNotesToEvernote();
    void fetchIndividualNoteContentAndResources();
    void fullSyncCompletion();

    // ---- helpers ----
    bool isNotebookGUIDSyncable(const QString &guid) const;
    bool isSyncDateSyncableForNote(const km::ostore::ManagedObject *) const { return true; }
    quint32 usnForLinkedNoteBookGUID(const QString &guid) const;
    void setUSNLinkedNotebookGUID(quint32 usn, const QString &guid);
    // The common error handler (a null error counts as "not signed in").
    void handleEvernoteErrorStopOnErrorObject(const km::Error &error, bool stopOnError, const QString &object = {});
    // The service's files of a note in the account folder, by body hash; audio also gets an
    // attachment record. Store blocks only.
    void updateLocalResources(KMCalNote *note, const QList<km::evernote::Resource> &resources, KMCalCalendarStore *store);
    void syncOperationDidComplete() override;
    // The outgoing note with the files its content refers to as resources (after the stored
    // note's own when it is on the service); the completion gets the error of that read.
    // A voice note's recording to upload: its file, its attachment record and that record's uid.
    struct Recording {
        QString path;
        km::ostore::ObjectID syncInfoID;
        QString uid;
    };
    void updateResourcesFor(const km::evernote::Note &note, const std::optional<Recording> &recording,
                            std::function<void(const km::evernote::Note &, const std::optional<Recording> &,
                                               const km::Error &)> completion);
    km::evernote::Note addResources(km::evernote::Note note, QList<km::evernote::Resource> resources,
                                    std::optional<Recording> &recording) const;
    // The recording of a voice note whose attachment record waits to be sent (inside the account
    // folder), or none. Store blocks only.
    std::optional<Recording> recordingToSend(KMCalNote *note) const;
    // A note of the send step: what goes to the service, its recording, its record.
    struct NoteToSend {
        km::evernote::Note note;
        std::optional<Recording> recording;
        km::ostore::ObjectID syncInfoID;
    };
    // This pass's new notes (or, once none are left, changed ones), marked pending; a new note's
    // record keeps the mark of a create whose reply may not come.
    QList<NoteToSend> selectNotesToSend();
    // Each note created or updated; the step ends at the first failure or the last reply.
    void sendNotes(const QList<NoteToSend> &batch);
    // A note the service stored: its record no longer pending, a new one linked to its GUID, the
    // recording's record sent.
    void applyStoredNote(const NoteToSend &entry, const km::evernote::Note &stored,
                         const std::optional<Recording> &recording, bool updating);
    // The account's records of every uid a chunk names, read at once as the chunk begins (the
    // uid index; the account is tested here). Records linked while the chunk is applied join
    // them; each answer is checked again. Store blocks only.
    void loadChunkRecords(const km::evernote::SyncChunk &chunk, KMCalCalendarStore *store);
    km::ostore::ManagedObject *chunkRecord(const QString &uid, const QString &classType, KMCalCalendarStore *store) const;
    static bool isMarkedDuplicate(const km::ostore::ManagedObject *record);
    static void clearDuplicateMark(km::ostore::ManagedObject *record);

    // ---- the transformer's host ----
    KMSyncAccount *syncAccountInStore(KMCalCalendarStore *store) const override { return syncAccountWithStore(store); }
    km::ostore::ManagedObject *sourceObjectForUID(const QString &uid, const QString &classType,
                                                  KMCalCalendarStore *store) const override;
    km::ostore::ManagedObject *setUIDForObject(const QString &uid, km::ostore::ManagedObject *object,
                                               KMCalCalendarStore *store) override;
    void conditionalLogMessage(const std::function<QString()> &message) const override { conditionalLog(message); }

    // For tests and the closing step.
    bool shouldFetch() const { return m_shouldFetch; }
    bool performingFullSync() const { return m_performingENFullSync; }
    qint32 updateCountUSN() const { return m_updateCountUSN; }
    QString guidDefaultNotebook() const { return m_guidDefaultNotebook; }
    km::evernote::EvernoteObjectTransformer *transformer() const { return m_transformer.get(); }

protected:
    SyncSteps defineSyncSteps() override;
    void setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account, QVariantMap &dictionary) override;

private:
    struct Outgoing {
        km::evernote::Notebook book;
        km::evernote::Tag tag;
        km::ostore::ObjectID syncInfoID;
        QString uid;
    };
    QList<Outgoing> selectToSend(bool notebooks);
    void sendItems(bool notebooks);
    // One item's request; its reply goes through reply (the store work, then the step's end when
    // it is the last or ends the step early).
    using ItemReply = std::function<void(const std::function<bool(SyncOperationEvernote &)> &apply)>;
    void sendNotebookUpdate(const Outgoing &item, const ItemReply &reply);
    void sendNewNotebook(const Outgoing &item, const ItemReply &reply);
    void sendTagUpdate(const Outgoing &item, const ItemReply &reply);
    void sendNewTag(const Outgoing &item, const ItemReply &reply);
    void applyToRecord(const km::ostore::ObjectID &recordID, const QString &storeName,
                       const std::function<void(km::ostore::ManagedObject *, KMCalCalendarStore *)> &apply);
    void fetchItems(ENDataType type);
    // One note of a "Fetch-note". Its fields are the step's (the sync queue), its completion is
    // under m_fetchMutex.
    struct NoteToFetch {
        AlmanderID identifier;
        QString guid;          // the caller's store's; empty: read in the step
        bool checkLink = true; // the reply is stored only while the store links the note to guid
        std::function<void(const km::Error &)> completion; // taken once
    };
    using NoteToFetchRef = std::shared_ptr<NoteToFetch>;
    struct FetchRound;
    static NoteToFetchRef noteToFetch(const AlmanderID &identifier, KMSyncAccount *account,
                                      std::function<void(const km::Error &)> completion);
    KMCalNote *fetchedNote(KMCalCalendarStore *store, const AlmanderID &identifier, QString *guid);
    void noteNotFound(const NoteToFetchRef &entry);
    void answerNote(const NoteToFetchRef &entry, const km::Error &error);
    // The first notes waiting, up to limit (while they have a GUID when guidsOnly); none once the
    // operation is cancelled or ended. With close, finding none closes the operation.
    QList<NoteToFetchRef> takeNotesToFetch(qsizetype limit, bool guidsOnly, bool close);
    void startFetchRound();
    void issueFetches(const std::shared_ptr<FetchRound> &round);
    void fetchedNoteReply(const std::shared_ptr<FetchRound> &round, const NoteToFetchRef &entry,
                          const km::evernote::Note &remote, const km::Error &error);
    void storeFetchRound(const std::shared_ptr<FetchRound> &round);
    void handleEvernoteChunk(ENDataType type, const km::evernote::SyncChunk &chunk);
    void notSignedInAlert();
    // The weak self for client completions.
    std::weak_ptr<SyncOperationEvernote> weakSelf();
    // A step that needs the note store and has no client: it ends, not repeated, with the error
    // that stops the run; true then.
    bool endStepWithoutClient();
    // A note store completion: body(self, result) while the operation lives; a failed call is
    // reported, stops the run and ends the step.
    template <class Body> auto noteStoreReply(Body body)
    {
        return [weak = weakSelf(), body = std::move(body)](const auto &result, const km::Error &error) {
            const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
            if (!self)
                return;
            if (error) {
                self->handleEvernoteErrorStopOnErrorObject(error, true);
                self->syncStepDidComplete();
                return;
            }
            body(self, result);
        };
    }

    KMEvernoteService *m_enService;
    std::unique_ptr<km::evernote::EvernoteObjectTransformer> m_transformer;
    std::optional<QHash<QString, km::ostore::ObjectList>> m_chunkRecords;
    // The account's records waiting for a create's reply (marked as unconfirmed), read once a
    // chunk by linkUnconfirmedCreate; none outside a chunk.
    std::optional<km::ostore::ObjectList> m_unconfirmedCreates;
    std::unique_ptr<km::evernote::NoteStoreClient> m_client;
    std::optional<QStringList> m_notebooksToSync;
    std::optional<QVariantMap> m_serverState;
    std::optional<QVariantMap> m_clientDateStates;
    QString m_resourceDirectory;
    bool m_hasDefaultFolder = false;
    QString m_guidDefaultNotebook;
    bool m_shouldFetch = true;
    qint64 m_serverSyncTime = 0;
    qint32 m_serverUpdateCountUSN = 0;
    qint32 m_updateCountUSN = 0;
    bool m_performingENFullSync = false;
    qint64 m_lastServerSyncTime = 0;
    qint32 m_lastServerUpdateCountUSN = 0;
    // The highest USN each chunk loop applied, and whether it ended complete (the closing step
    // stores no more than the lowest of them).
    qint32 m_appliedUSN[2] = {0, 0};
    bool m_loopComplete[2] = {false, false};
    bool m_loopRan[2] = {false, false};
    QSet<km::ostore::ObjectID> m_failedDeletes;
    bool m_isSendingUpdatedTags = false;
    bool m_isSendingUpdatedNotebooks = false;
    bool m_isSendingUpdatedNotes = false;
public:
    // A new note's create sent without a usable reply leaves this mark in its record's
    // xProperties: {"title", "notebook"} as sent. The service may hold the note; only a run that
    // fetched the notes first sends such a note again.
    static inline const QString kUnconfirmedCreateKey = QStringLiteral("unconfirmedCreate");
    // The chunk's note no record has yet that is the copy of a marked create (same title and
    // notebook): the local note takes its guid. True when linked.
    bool linkUnconfirmedCreate(const km::evernote::Note &note, KMCalCalendarStore *store);
private:
    // "Fetch-note": the notes not yet taken by a round, and every note not yet answered (the end
    // answers them). Closed: no note joins any more.
    mutable std::mutex m_fetchMutex;
    QList<NoteToFetchRef> m_notesToFetch;
    QList<NoteToFetchRef> m_notesUnanswered;
    bool m_fetchClosed = false;
    int m_fetchRounds = 0; // the step's
};
