// The client of one account's note store, made per sync operation: every call is one HTTPS POST
// of a Thrift binary message through the shared HttpClient. Calls wait in a FIFO with one in
// flight; each completion runs once, in issue order, on the operation's queue. Errors are of
// kEvernoteClientErrorDomain (EvernoteErrors.h). After a rate-limit reply every call is answered
// at once with code 10, without traffic, until the service's rateLimitDuration has passed.
// The token is registered with the client's LogMasker: no log line or error shows it.
#pragma once

#include "sync/evernote/EDAMTypes.h"
#include "platform/base/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace km {
class SerialQueue;
}
namespace km::web {
class HttpClient;
}

namespace km::evernote {

class NoteStoreClient {
public:
    template <typename T> using Completion = std::function<void(const T &result, const km::Error &error)>;

    static constexpr qint64 kMaximumReplyBytes = qint64(32) << 20;
    // getNote with resource data, and the request of createNote and updateNote.
    static constexpr qint64 kMaximumNoteBytes = qint64(256) << 20;

    // https on serviceHost (compared ignoring case), or plain http on a loopback host where the
    // build allows it; no user info, query or fragment.
    static bool isAcceptedNoteStoreAddress(const QUrl &address, const QString &serviceHost);
    // None when the address is not accepted (logged without the address's query).
    static std::unique_ptr<NoteStoreClient> make(const QUrl &address, const QString &serviceHost, const QString &token,
                                                 km::SerialQueue &queue, std::shared_ptr<km::web::HttpClient> http);

    // queue must outlive the client. Calls still waiting when the client goes end with code 1.
    NoteStoreClient(const QUrl &address, const QString &token, km::SerialQueue &queue,
                    std::shared_ptr<km::web::HttpClient> http);
    ~NoteStoreClient();
    NoteStoreClient(const NoteStoreClient &) = delete;
    NoteStoreClient &operator=(const NoteStoreClient &) = delete;

    void getSyncState(Completion<SyncState> completion);
    void getFilteredSyncChunk(qint32 afterUSN, qint32 maxEntries, const SyncChunkFilter &filter,
                              Completion<SyncChunk> completion);
    void listTags(Completion<QList<Tag>> completion);
    void listNotebooks(Completion<QList<Notebook>> completion);
    void getDefaultNotebook(Completion<Notebook> completion);
    void getNote(const Guid &guid, bool withContent, bool withResourcesData, bool withResourcesRecognition,
                 bool withResourcesAlternateData, Completion<Note> completion);
    void createTag(const Tag &tag, Completion<Tag> completion);
    void updateTag(const Tag &tag, Completion<qint32> completion);
    void createNotebook(const Notebook &notebook, Completion<Notebook> completion);
    void updateNotebook(const Notebook &notebook, Completion<qint32> completion);
    void createNote(const Note &note, Completion<Note> completion);
    void updateNote(const Note &note, Completion<Note> completion);
    void deleteNote(const Guid &guid, Completion<qint32> completion);

    // Ends the call in flight and every waiting one with code 1 (completions queued in order).
    void cancelAll();
    // Calls issued whose completion has not started.
    int outstandingCount() const;
    // Seconds since 2001 until which calls are answered with code 10 (0: none).
    double rateLimitedUntil() const;

    struct State;

private:
    template <typename T>
    void call(const char *method, qint64 maximumReplyBytes, std::function<void(km::thrift::BinaryWriter &)> args,
              Completion<T> completion);

    std::shared_ptr<State> d;
};

} // namespace km::evernote
