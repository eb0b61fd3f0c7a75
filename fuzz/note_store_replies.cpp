// Note store replies as the client reads them: a new client calls the method the reply names (a
// name the client never calls: getSyncState) against a loopback note store that answers every
// request with the input, and waits for the call's completion (it always comes, once). Results,
// exceptions and their error codes, a rate limit's duration and malformed replies take the
// client's own paths; a first call is sequence 1.
#include "FuzzFolder.h"
#include "FuzzLoopbackEndpoint.h"
#include "platform/base/SerialQueue.h"
#include "sync/evernote/NoteStoreClient.h"
#include "platform/web/HttpClient.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QUrl>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

using namespace km::evernote;

namespace {

// The name a reply message claims (strict or old-style header); empty when it has none.
QByteArray claimedMethod(QByteArrayView bytes)
{
    km::thrift::BinaryReader peek(bytes);
    QByteArray name;
    km::thrift::MessageType type;
    int32_t seq = 0;
    return peek.messageBegin(&name, &type, &seq) ? name : QByteArray();
}

struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    int completions = 0;
    template <typename T> NoteStoreClient::Completion<T> completion()
    {
        return [this](const T &, const km::Error &) {
            std::lock_guard lock(m);
            ++completions;
            cv.notify_all();
        };
    }
};

void call(NoteStoreClient &client, const QByteArray &method, Waiter &w)
{
    const Guid guid = QStringLiteral("7f1a4c7e-0a4b-4c43-9a2e-0c2a1d3e4f50");
    Note note;
    note.guid = guid;
    note.title = QStringLiteral("Groceries");
    Notebook notebook;
    notebook.name = QStringLiteral("Home");
    Tag tag;
    tag.name = QStringLiteral("Work");
    if (method == "getFilteredSyncChunk") {
        SyncChunkFilter filter;
        filter.includeNotes = true;
        client.getFilteredSyncChunk(0, 100, filter, w.completion<SyncChunk>());
    } else if (method == "listTags") {
        client.listTags(w.completion<QList<Tag>>());
    } else if (method == "listNotebooks") {
        client.listNotebooks(w.completion<QList<Notebook>>());
    } else if (method == "getDefaultNotebook") {
        client.getDefaultNotebook(w.completion<Notebook>());
    } else if (method == "getNote") {
        client.getNote(guid, true, true, false, false, w.completion<Note>());
    } else if (method == "createTag") {
        client.createTag(tag, w.completion<Tag>());
    } else if (method == "updateTag") {
        client.updateTag(tag, w.completion<qint32>());
    } else if (method == "createNotebook") {
        client.createNotebook(notebook, w.completion<Notebook>());
    } else if (method == "updateNotebook") {
        client.updateNotebook(notebook, w.completion<qint32>());
    } else if (method == "createNote") {
        client.createNote(note, w.completion<Note>());
    } else if (method == "updateNote") {
        client.updateNote(note, w.completion<Note>());
    } else if (method == "deleteNote") {
        client.deleteNote(guid, w.completion<qint32>());
    } else {
        client.getSyncState(w.completion<SyncState>());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString unused = fuzz::folder(); // logging off
    (void)unused;
    // The client's network thread runs Qt's event loop, which needs an application.
    static int argc = 1;
    static char name[] = "fuzz_note_store_replies";
    static char *argv[] = {name, nullptr};
    static QCoreApplication &app = *new QCoreApplication(argc, argv);
    (void)app;
    static fuzz::LoopbackEndpoint endpoint;
    // Never destroyed: libFuzzer's exit would wait on the client's network thread.
    static const std::shared_ptr<km::web::HttpClient> &http =
        *new std::shared_ptr<km::web::HttpClient>(std::make_shared<km::web::HttpClient>());
    static km::SerialQueue &queue = *new km::SerialQueue(QStringLiteral("fuzz.notestore"));
    static const QUrl address(QStringLiteral("http://127.0.0.1:%1/shard/s1/notestore").arg(endpoint.port()));
    if (size > 256 * 1024)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    endpoint.setAnswer("HTTP/1.1 200 OK\r\nContent-Type: application/x-thrift\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);

    Waiter w;
    {
        NoteStoreClient client(address, QStringLiteral("S=s1:U=1:E=fuzz:C=token:H=s3cr3t"), queue, http);
        call(client, claimedMethod(body), w);
        std::unique_lock lock(w.m);
        if (!w.cv.wait_for(lock, std::chrono::seconds(60), [&] { return w.completions > 0; }))
            abort(); // a call that never ends
    }
    // The client is gone: nothing more may complete.
    queue.sync([] {});
    std::lock_guard lock(w.m);
    if (w.completions != 1)
        abort();
    return 0;
}
