/*
 * Turns typed note store calls into Thrift messages sent over HTTP one at a time, and gives each
 * decoded result or error to its completion on the caller's queue. A public method hands its
 * argument writer and result type to call(), which packs them into a State::Call. From there
 * enqueue() files it, pump() encodes and sends it, and onReply() decodes the answer, runs the
 * completion and pumps again. State keeps the waiting calls behind one mutex, and completions run
 * without that mutex, so they may issue or cancel calls.
 */
#include "sync/evernote/NoteStoreClient.h"

#include "sync/evernote/EvernoteErrors.h"
#include "platform/web/HttpClient.h"

#include "platform/web/WebAddressRule.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/SerialQueue.h"

#include <cmath>
#include <deque>
#include <mutex>

namespace km::evernote {

using km::thrift::BinaryReader;
using km::thrift::BinaryWriter;
using km::thrift::Type;

namespace {

using ReadFn = std::function<bool(BinaryReader &, Type)>;
using FinishFn = std::function<void(const km::Error &)>;

// Reads a struct result; the overloads below take over for qint32 and QList, so call() needs only
// the result type to reach the right one.
template <typename T> bool readResult(BinaryReader &r, Type t, T *out)
{
    if (t != Type::Struct)
        return r.fail(QStringLiteral("result of type %1").arg(int(t)));
    return read(r, out);
}

bool readResult(BinaryReader &r, Type t, qint32 *out)
{
    if (t != Type::I32)
        return r.fail(QStringLiteral("result of type %1").arg(int(t)));
    return r.i32(out);
}

// An empty list is a success. If an item fails, the items read before it stay in out, but call()
// passes an empty value on whenever there is an error.
template <typename T> bool readResult(BinaryReader &r, Type t, QList<T> *out)
{
    if (t != Type::List)
        return r.fail(QStringLiteral("result of type %1").arg(int(t)));
    Type e;
    int32_t count = 0;
    if (!r.listBegin(&e, &count))
        return false;
    if (e != Type::Struct)
        return r.fail(QStringLiteral("list of type %1").arg(int(e)));
    out->reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        T item;
        if (!read(r, &item))
            return false;
        out->append(std::move(item));
    }
    return true;
}

} // namespace

// Held by shared_ptr apart from the client, so a reply being handled keeps it alive even if the
// completion destroys the client. The mutex guards the queue, the ticket, the counters and
// rateLimitedUntil; url, token, queue and http are set by the constructor and only read
// afterwards.
struct NoteStoreClient::State : std::enable_shared_from_this<State> {
    struct Call {
        quint64 id = 0;
        QByteArray method;
        qint32 sequenceId = 0;
        qint64 maximumReplyBytes = kMaximumReplyBytes;
        std::function<void(BinaryWriter &)> args;
        ReadFn readSuccess;
        FinishFn finish;
    };

    QByteArray url;
    QString token;
    km::SerialQueue *queue = nullptr;
    std::shared_ptr<km::web::HttpClient> http;

    mutable std::mutex mutex;
    std::deque<Call> pending;
    std::optional<Call> inFlight;
    // True from the moment a reply is taken until its completion has returned. inFlight is already
    // empty then, so without this flag an enqueue() on another thread could send the next call
    // while the completion still runs.
    bool delivering = false;
    km::web::Ticket ticket;
    quint64 nextId = 1;
    qint32 nextSequenceId = 1;
    double rateLimitedUntil = 0;

    km::Error masked(const km::Error &e) const { return http->masker()->maskError(e); }

    // The id and the place in the queue are given under one lock, so ids rise in sending order.
    // pump() takes the same non-recursive mutex and must therefore be called after the lock is
    // released.
    void enqueue(Call call)
    {
        {
            std::lock_guard lock(mutex);
            call.id = nextId++;
            pending.push_back(std::move(call));
        }
        pump();
    }

    // Starts the next call unless one is in flight; answers rate-limited and oversized calls.
    void pump()
    {
        std::unique_lock lock(mutex);
        if (inFlight || delivering)
            return;
        while (!pending.empty()) {
            Call c = std::move(pending.front());
            pending.pop_front();
            const double now = km::Date::now().seconds();
            // The remaining wait is rounded up: with rateLimitedUntil 1000.0 and now 969.4, the
            // 30.6 seconds left are reported as 31. The completion is queued rather than called,
            // because the mutex is held here.
            if (now < rateLimitedUntil) {
                const km::Error error = evernoteError(
                    EvernoteErrorRateLimitReached,
                    {{kEDAMErrorCodeKey, int(EDAM_RATE_LIMIT_REACHED)},
                     {kEDAMRateLimitDurationKey, int(std::ceil(rateLimitedUntil - now))}});
                queue->async([finish = std::move(c.finish), error] { finish(error); });
                continue;
            }
            c.sequenceId = nextSequenceId++;
            km::web::HttpRequest request;
            request.method = "POST";
            request.url = url;
            request.header("Content-Type", "application/x-thrift").header("Accept", "application/x-thrift");
            request.body = encodeCall(c.method, c.sequenceId, c.args);
            request.maximumBodyBytes = c.maximumReplyBytes;
            // The body holds the arguments now, so the closure and the note or tag it copied need
            // not stay in memory until the reply.
            c.args = nullptr;
            // Exactly 256 MiB (268435456 bytes) still goes out; one byte more is answered here
            // without traffic.
            if (request.body.size() > kMaximumNoteBytes) {
                const km::Error error = evernoteError(EvernoteErrorLimitReached,
                                                      {{kEDAMParameterKey, QStringLiteral("request size")}});
                KM_LOG_WARN(QStringLiteral("NoteStore %1 seq %2 not sent: %3 bytes")
                                .arg(QString::fromLatin1(c.method)).arg(c.sequenceId).arg(request.body.size()));
                queue->async([finish = std::move(c.finish), error] { finish(error); });
                continue;
            }
            const quint64 id = c.id;
            KM_LOG_DEBUG(QStringLiteral("NoteStore %1 seq %2").arg(QString::fromLatin1(c.method)).arg(c.sequenceId));
            // Must be set before send(): the reply may arrive before send() returns, and onReply()
            // drops a reply whose id is not in flight.
            inFlight = std::move(c);
            lock.unlock();
            std::weak_ptr<State> weak = weak_from_this();
            const km::web::Ticket t = http->send(request, *queue,
                [weak, id](const km::web::HttpResponse &response, const km::Error &error) {
                    if (auto self = weak.lock())
                        self->onReply(id, response, error);
                });
            lock.lock();
            // While the mutex was free the call may have been answered or cancelled, and another
            // may already be in flight. Storing t then would overwrite the current call's ticket,
            // so it is kept only if the same id is still there.
            if (inFlight && inFlight->id == id)
                ticket = t;
            else
                t.cancel();
            return;
        }
    }

    // On the queue.
    void onReply(quint64 id, const km::web::HttpResponse &response, const km::Error &httpError)
    {
        Call c;
        {
            std::lock_guard lock(mutex);
            if (!inFlight || inFlight->id != id)
                return; // cancelled: already answered
            // Taking the call out and setting delivering share one lock, so pump() sees no moment
            // between them in which it could start the next call.
            c = std::move(*inFlight);
            inFlight.reset();
            ticket = {};
            delivering = true;
        }
        km::Error error;
        if (httpError) {
            error = errorForTransport(httpError);
        } else {
            const Reply reply = decodeReply(response.body, c.method, c.sequenceId, c.readSuccess);
            switch (reply.kind) {
            case Reply::Success: break;
            case Reply::User: error = errorForUserException(reply.user); break;
            case Reply::System:
                error = errorForSystemException(reply.system);
                if (reply.system.errorCode == EDAM_RATE_LIMIT_REACHED) {
                    std::lock_guard lock(mutex);
                    // A missing or negative duration counts as 0, so the next call is tried right
                    // away; a duration of 60 received at 1000 holds calls back until 1060.
                    rateLimitedUntil = km::Date::now().seconds() + std::max(0, reply.system.rateLimitDuration.value_or(0));
                }
                break;
            case Reply::NotFound: error = errorForNotFound(reply.notFound); break;
            case Reply::Application: error = errorForApplicationException(reply.application); break;
            case Reply::Malformed:
                error = evernoteError(EvernoteErrorUnknown, {{kEDAMMessageKey, reply.problem}});
                break;
            }
        }
        if (error) {
            error = masked(error);
            KM_LOG_WARN(QStringLiteral("NoteStore %1 seq %2 failed: %3")
                            .arg(QString::fromLatin1(c.method)).arg(c.sequenceId).arg(http->masker()->mask(error.toString())));
        }
        // Calls issued by the completion only join the queue, because delivering is still set; the
        // pump() below starts them. If the completion destroys the client, cancelAll() has emptied
        // the queue and that pump() finds nothing to do.
        c.finish(error);
        {
            std::lock_guard lock(mutex);
            delivering = false;
        }
        pump();
    }

    // Takes the call in flight first and then the waiting ones, which keeps issue order. A reply
    // that still arrives is dropped by the id check in onReply(). If pump() is inside send() and
    // has stored no ticket yet, it finds its call gone and cancels the request itself.
    void cancelAll()
    {
        std::vector<FinishFn> finishes;
        km::web::Ticket t;
        {
            std::lock_guard lock(mutex);
            if (inFlight) {
                finishes.push_back(std::move(inFlight->finish));
                inFlight.reset();
            }
            for (Call &c : pending)
                finishes.push_back(std::move(c.finish));
            pending.clear();
            t = ticket;
            ticket = {};
        }
        if (t.isValid())
            t.cancel();
        if (finishes.empty())
            return;
        const km::Error error = evernoteError(EvernoteErrorConnectionFailed, {{kEDAMMessageKey, QStringLiteral("cancelled")}});
        // The task owns the finishes and the error and does not refer to State, so it still works
        // once the client is gone.
        queue->async([finishes = std::move(finishes), error] {
            for (const FinishFn &f : finishes)
                f(error);
        });
    }
};

// The token is sent to this address, which is why the host is restricted. An empty serviceHost
// refuses every https address; plain http passes only for a loopback host, and only after
// isAcceptedWebAddress has let it through.
bool NoteStoreClient::isAcceptedNoteStoreAddress(const QUrl &address, const QString &serviceHost)
{
    if (!address.isValid() || !address.userInfo().isEmpty() || address.hasQuery() || address.hasFragment())
        return false;
    if (!km::isAcceptedWebAddress(address))
        return false;
    if (address.scheme() == u"http")
        return km::isLoopbackHost(address.host());
    return address.scheme() == u"https" && !serviceHost.isEmpty()
        && address.host().compare(serviceHost, Qt::CaseInsensitive) == 0;
}

std::unique_ptr<NoteStoreClient> NoteStoreClient::make(const QUrl &address, const QString &serviceHost,
                                                       const QString &token, km::SerialQueue &queue,
                                                       std::shared_ptr<km::web::HttpClient> http)
{
    if (!isAcceptedNoteStoreAddress(address, serviceHost)) {
        KM_LOG_WARN(QStringLiteral("NoteStore address refused: %1").arg(km::webAddressForLog(address)));
        return nullptr;
    }
    return std::make_unique<NoteStoreClient>(address, token, queue, std::move(http));
}

NoteStoreClient::NoteStoreClient(const QUrl &address, const QString &token, km::SerialQueue &queue,
                                 std::shared_ptr<km::web::HttpClient> http)
    : d(std::make_shared<State>())
{
    d->url = address.toEncoded();
    d->token = token;
    d->queue = &queue;
    // Without a client passed in, this object makes its own. The token is registered with the
    // masker before a call can be issued, so the first log line is covered too.
    d->http = http ? std::move(http) : std::make_shared<km::web::HttpClient>();
    d->http->masker()->addLiteral(token);
}

// The token stays registered with the masker: a newer client of the same session may share it,
// and the masker keeps only its newest literals.
NoteStoreClient::~NoteStoreClient() { d->cancelAll(); }

// Reading and finishing share one heap result, since both run after this function has returned. On
// an error the completion gets a default T, so a half-read result does not get out.
template <typename T>
void NoteStoreClient::call(const char *method, qint64 maximumReplyBytes, std::function<void(BinaryWriter &)> args,
                           Completion<T> completion)
{
    auto result = std::make_shared<T>();
    State::Call c;
    c.method = method;
    c.maximumReplyBytes = maximumReplyBytes;
    // A copy of the string: capturing d instead would let State own itself through its pending
    // calls.
    const QString token = d->token;
    c.args = [token, args = std::move(args)](BinaryWriter &w) {
        // The token is field 1 of each request, so the argument writers below number theirs from
        // 2.
        w.stringField(1, token);
        if (args)
            args(w);
    };
    c.readSuccess = [result](BinaryReader &r, Type t) { return readResult(r, t, result.get()); };
    c.finish = [result, completion = std::move(completion)](const km::Error &error) {
        if (completion)
            completion(error ? T{} : *result, error);
    };
    d->enqueue(std::move(c));
}

void NoteStoreClient::getSyncState(Completion<SyncState> completion)
{
    call<SyncState>("getSyncState", kMaximumReplyBytes, {}, std::move(completion));
}

void NoteStoreClient::getFilteredSyncChunk(qint32 afterUSN, qint32 maxEntries, const SyncChunkFilter &filter,
                                           Completion<SyncChunk> completion)
{
    // [=] copies the filter, because this runs only when the call's turn comes, possibly after the
    // caller's objects are gone.
    call<SyncChunk>("getFilteredSyncChunk", kMaximumReplyBytes, [=](BinaryWriter &w) {
        w.i32Field(2, afterUSN);
        w.i32Field(3, maxEntries);
        w.fieldBegin(Type::Struct, 4);
        write(w, filter);
    }, std::move(completion));
}

void NoteStoreClient::listTags(Completion<QList<Tag>> completion)
{
    call<QList<Tag>>("listTags", kMaximumReplyBytes, {}, std::move(completion));
}

void NoteStoreClient::listNotebooks(Completion<QList<Notebook>> completion)
{
    call<QList<Notebook>>("listNotebooks", kMaximumReplyBytes, {}, std::move(completion));
}

void NoteStoreClient::getDefaultNotebook(Completion<Notebook> completion)
{
    call<Notebook>("getDefaultNotebook", kMaximumReplyBytes, {}, std::move(completion));
}

void NoteStoreClient::getNote(const Guid &guid, bool withContent, bool withResourcesData, bool withResourcesRecognition,
                              bool withResourcesAlternateData, Completion<Note> completion)
{
    // Any one of the three resource flags raises the reply limit from 32 to 256 MiB; withContent
    // alone leaves it at 32.
    const qint64 limit = withResourcesData || withResourcesAlternateData || withResourcesRecognition ? kMaximumNoteBytes
                                                                                                    : kMaximumReplyBytes;
    call<Note>("getNote", limit, [=](BinaryWriter &w) {
        w.stringField(2, guid);
        w.boolField(3, withContent);
        w.boolField(4, withResourcesData);
        w.boolField(5, withResourcesRecognition);
        w.boolField(6, withResourcesAlternateData);
    }, std::move(completion));
}

void NoteStoreClient::createTag(const Tag &tag, Completion<Tag> completion)
{
    call<Tag>("createTag", kMaximumReplyBytes, [=](BinaryWriter &w) {
        w.fieldBegin(Type::Struct, 2);
        write(w, tag);
    }, std::move(completion));
}

void NoteStoreClient::updateTag(const Tag &tag, Completion<qint32> completion)
{
    // The reply is a bare i32, so the non-template readResult is used, as for updateNotebook and
    // deleteNote.
    call<qint32>("updateTag", kMaximumReplyBytes, [=](BinaryWriter &w) {
        w.fieldBegin(Type::Struct, 2);
        write(w, tag);
    }, std::move(completion));
}

void NoteStoreClient::createNotebook(const Notebook &notebook, Completion<Notebook> completion)
{
    call<Notebook>("createNotebook", kMaximumReplyBytes, [=](BinaryWriter &w) {
        w.fieldBegin(Type::Struct, 2);
        write(w, notebook);
    }, std::move(completion));
}

void NoteStoreClient::updateNotebook(const Notebook &notebook, Completion<qint32> completion)
{
    call<qint32>("updateNotebook", kMaximumReplyBytes, [=](BinaryWriter &w) {
        w.fieldBegin(Type::Struct, 2);
        write(w, notebook);
    }, std::move(completion));
}

void NoteStoreClient::createNote(const Note &note, Completion<Note> completion)
{
    call<Note>("createNote", kMaximumReplyBytes, [=](BinaryWriter &w) {
        w.fieldBegin(Type::Struct, 2);
        write(w, note);
    }, std::move(completion));
}

void NoteStoreClient::updateNote(const Note &note, Completion<Note> completion)
{
    call<Note>("updateNote", kMaximumReplyBytes, [=](BinaryWriter &w) {
        w.fieldBegin(Type::Struct, 2);
        write(w, note);
    }, std::move(completion));
}

void NoteStoreClient::deleteNote(const Guid &guid, Completion<qint32> completion)
{
    call<qint32>("deleteNote", kMaximumReplyBytes, [=](BinaryWriter &w) { w.stringField(2, guid); },
                 std::move(completion));
}

void NoteStoreClient::cancelAll() { d->cancelAll(); }

// Two calls waiting and one in flight give 3. A call whose completion is running has already left
// inFlight and is not counted.
int NoteStoreClient::outstandingCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->pending.size()) + (d->inFlight ? 1 : 0);
}

// The value is not reset once it has passed, so compare it with the present time before concluding
// that calls are held back.
double NoteStoreClient::rateLimitedUntil() const
{
    std::lock_guard lock(d->mutex);
    return d->rateLimitedUntil;
}

} // namespace km::evernote
