// A first Evernote sync: an account of 5,000 notes in 20 notebooks with 200 tags, 1,000 of the notes
// with a 20 kB picture, on a loopback note store speaking Thrift binary with the client's own
// codec; the first "Full-two-way" pass plus a "Fetch-note" of each of those 1,000 notes (as opening
// them does), each iteration into a new account with a folder and GUIDs of its own. Floor, in the same run:
// a bare HTTP client replaying the same exchanges one after the other against the same server,
// the codec's decode of their replies, raw sqlite3 inserts of the rows the pass made (notes, their
// sync records and their notes containers, read back from the store's file after the pass) into
// tables of the same schema, a transaction per chunk, then the columns each opening changed in
// those rows written by key, a transaction per opened note (each opening saves by itself), and
// plain writes of the 1,000 files. Reported only, the former floor (_former_floor): the final rows
// inserted a chunk to a transaction, without a write per opening.
#include "BenchKeyringSession.h"
#include "BenchLoopbackServer.h"
#include "BenchRawRows.h"
#include "BenchStoreHome.h"
#include "BenchSyncRun.h"
#include "EvernoteServiceConfig.h"
#include "model/ItemContainers.h"
#include "model/KMCalNote.h"
#include "model/KMSyncAccount.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/SerialQueue.h"
#include "platform/keychain/SecretStore.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/SyncOperationQueue.h"
#include "sync/evernote/EDAMTypes.h"
#include "sync/evernote/EvernoteCredentials.h"
#include "sync/evernote/KMEvernoteService.h"
#include "sync/evernote/SyncOperationEvernote.h"
#include "platform/web/HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <future>
#include <mutex>
#include <sys/resource.h>

namespace {

using namespace km::evernote;
using km::bench::Clock;
using km::bench::seconds;
using km::thrift::BinaryReader;
using km::thrift::BinaryWriter;
using km::thrift::Type;

constexpr int kNotes = 5000;
constexpr int kNotebooks = 20;
constexpr int kTags = 200;
constexpr int kPictures = 1000;
constexpr int kPictureBytes = 20 * 1024;
const QString kToken = QStringLiteral("bench-token");
const QString kUser = QStringLiteral("bench-user");
const QByteArray kPath = "/shard/s1/notestore";

// The process's voluntary context switches so far (every thread's, ended ones included): each is a
// thread that went to sleep waiting for another, so the count per opening is its cross-thread hops.
long voluntarySwitches()
{
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_nvcsw : 0;
}

// The index of a note by its GUID.
int noteIndex(const QString &guid)
{
    bool ok = false;
    const int i = guid.mid(1, 7).toInt(&ok, 16);
    return ok && guid.startsWith(u'3') ? i : -1;
}

// The note store: every entry with its update sequence number, in order.
class NoteStore {
public:
    NoteStore()
    {
        qint32 usn = 0;
        for (int i = 0; i < kTags; ++i)
            m_tags.append(Tag{guid('t', i), QStringLiteral("Tag %1").arg(i), {}, ++usn});
        for (int i = 0; i < kNotebooks; ++i)
            m_notebooks.append(Notebook{guid('b', i), QStringLiteral("Notebook %1").arg(i), ++usn, i == 0, {}, {}});
        for (int i = 0; i < kNotes; ++i) {
            Note n;
            n.guid = guid('n', i);
            n.title = QStringLiteral("Note %1").arg(i);
            n.created = n.updated = 1767225600000LL + i;
            n.active = true;
            n.updateSequenceNum = ++usn;
            n.notebookGuid = m_notebooks[i % kNotebooks].guid;
            n.tagGuids = QStringList{*m_tags[i % kTags].guid, *m_tags[(i * 7 + 3) % kTags].guid};
            QString content = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><en-note><div>Note %1</div><div>%2</div>")
                                  .arg(i)
                                  .arg(QString(400, QChar(u'x')));
            if (i % (kNotes / kPictures) == 0) {
                QByteArray picture(kPictureBytes, char(i % 251));
                picture.replace(0, 4, "\xff\xd8\xff\xe0");
                picture.replace(4, 8, QByteArray::number(i).rightJustified(8, '0'));
                const QByteArray hash = QCryptographicHash::hash(picture, QCryptographicHash::Md5);
                Resource r;
                r.guid = guid('r', i);
                r.noteGuid = n.guid;
                r.mime = QStringLiteral("image/jpeg");
                r.data = Data{hash, qint32(picture.size()), picture};
                r.updateSequenceNum = *n.updateSequenceNum;
                n.resources = QList<Resource>{r};
                content += QStringLiteral("<en-media hash=\"%1\" type=\"image/jpeg\"/>").arg(QString::fromLatin1(hash.toHex()));
            }
            n.content = content + QStringLiteral("</en-note>");
            n.contentLength = qint32(n.content->toUtf8().size());
            m_notes.append(n);
        }
        m_usn = usn;
    }

    QByteArray serve(const QByteArray &body)
    {
        BinaryReader r(body);
        QByteArray method;
        km::thrift::MessageType type;
        int32_t seq = 0;
        Args a;
        if (!r.messageBegin(&method, &type, &seq) || !readArgs(r, method, &a))
            return encodeApplicationException(method, seq, {QStringLiteral("bad call"), 7});
        {
            std::lock_guard lock(m_mutex);
            if (m_recording)
                m_exchanges.append(body);
        }
        auto reply = [&](Type t, const std::function<void(BinaryWriter &)> &value) {
            return encodeReply(method, seq, [&](BinaryWriter &w) {
                w.fieldBegin(t, 0);
                value(w);
            });
        };
        auto one = [&](const auto &v) { return reply(Type::Struct, [&](BinaryWriter &w) { write(w, v); }); };
        auto list = [&](const auto &items) {
            return reply(Type::List, [&](BinaryWriter &w) {
                w.listBegin(Type::Struct, int32_t(items.size()));
                for (const auto &i : items)
                    write(w, i);
            });
        };
        if (method == "getSyncState")
            return one(SyncState{now(), 0, m_usn});
        if (method == "getFilteredSyncChunk")
            return one(chunk(a.afterUSN, a.maxEntries, a.filter));
        if (method == "listTags")
            return list(m_tags);
        if (method == "listNotebooks")
            return list(m_notebooks);
        if (method == "getDefaultNotebook")
            return one(m_notebooks.first());
        if (method == "getNote") {
            const int i = noteIndex(a.guid);
            if (i < 0 || i >= m_notes.size() || m_notes[i].guid != a.guid)
                return encodeReply(method, seq, [&](BinaryWriter &w) {
                    w.fieldBegin(Type::Struct, 3);
                    write(w, NotFoundException{QStringLiteral("Note.guid"), {}});
                });
            Note n = m_notes[i];
            if (!a.withContent)
                n.content.reset();
            if (n.resources && !a.withResourcesData)
                for (Resource &res : *n.resources)
                    res.data->body.reset();
            return one(n);
        }
        return encodeApplicationException(method, seq, {QStringLiteral("Invalid method name"), 1});
    }
    // Every GUID's last group becomes the iteration's number: each iteration's new account meets
    // GUIDs of its own (the same ones again would make each chunk's record read load the earlier
    // iterations' records, which a first sync into an empty store does not meet). Called between
    // iterations, while no call is served.
    void setIteration(int n)
    {
        std::lock_guard lock(m_mutex);
        const QString tail = QStringLiteral("%1").arg(n, 12, 16, QLatin1Char('0'));
        auto retag = [&tail](QString &g) { g = g.left(g.size() - 12) + tail; };
        for (Tag &t : m_tags)
            retag(*t.guid);
        for (Notebook &b : m_notebooks)
            retag(*b.guid);
        for (Note &note : m_notes) {
            retag(*note.guid);
            retag(*note.notebookGuid);
            for (QString &g : *note.tagGuids)
                retag(g);
            if (note.resources)
                for (Resource &r : *note.resources) {
                    retag(*r.guid);
                    retag(*r.noteGuid);
                }
        }
    }
    // The calls of the next run, kept to be replayed.
    void record(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_recording = on;
        if (on)
            m_exchanges.clear();
    }
    QList<QByteArray> exchanges() const
    {
        std::lock_guard lock(m_mutex);
        return m_exchanges;
    }

private:
    struct Args {
        qint32 afterUSN = 0, maxEntries = 0;
        QString guid;
        bool withContent = false, withResourcesData = false;
        SyncChunkFilter filter;
    };
    // GUIDs of the service's form: the kind's digit and the index in the first group.
    static QString guid(char kind, int i)
    {
        const int digit = kind == 't' ? 1 : kind == 'b' ? 2 : kind == 'n' ? 3 : 4;
        return QStringLiteral("%1%2-0000-4000-8000-000000000000").arg(digit).arg(i, 7, 16, QLatin1Char('0'));
    }
    static bool readArgs(BinaryReader &r, const QByteArray &method, Args *a)
    {
        if (!r.structBegin())
            return false;
        for (;;) {
            Type t;
            int16_t id;
            if (!r.fieldBegin(&t, &id))
                return false;
            if (t == Type::Stop)
                break;
            bool ok = true;
            if (id == 2 && t == Type::String) {
                ok = r.string(&a->guid);
            } else if ((id == 2 || id == 3) && t == Type::I32) {
                int32_t v = 0;
                ok = r.i32(&v);
                (id == 2 ? a->afterUSN : a->maxEntries) = v;
            } else if ((id == 3 || id == 4) && t == Type::Bool && method == "getNote") {
                ok = r.boolValue(id == 3 ? &a->withContent : &a->withResourcesData);
            } else if (id == 4 && t == Type::Struct && method == "getFilteredSyncChunk") {
                ok = read(r, &a->filter);
            } else {
                ok = r.skip(t);
            }
            if (!ok)
                return false;
        }
        r.structEnd();
        return true;
    }
    static qint64 now() { return qint64(km::Date::now().unixTime() * 1000); }
    SyncChunk chunk(qint32 afterUSN, qint32 maxEntries, const SyncChunkFilter &f) const
    {
        SyncChunk c;
        c.currentTime = now();
        c.updateCount = m_usn;
        const qint32 last = std::min(m_usn, afterUSN + std::max(0, maxEntries));
        for (qint32 usn = afterUSN + 1; usn <= last; ++usn) {
            c.chunkHighUSN = usn;
            const int i = usn - 1;
            if (i < kTags) {
                if (f.includeTags.value_or(false)) {
                    if (!c.tags)
                        c.tags.emplace();
                    c.tags->append(m_tags[i]);
                }
            } else if (i < kTags + kNotebooks) {
                if (f.includeNotebooks.value_or(false)) {
                    if (!c.notebooks)
                        c.notebooks.emplace();
                    c.notebooks->append(m_notebooks[i - kTags]);
                }
            } else if (f.includeNotes.value_or(false)) {
                Note n = m_notes[i - kTags - kNotebooks];
                n.content.reset();
                if (!f.includeNoteResources.value_or(false))
                    n.resources.reset();
                else if (n.resources)
                    for (Resource &res : *n.resources)
                        res.data->body.reset();
                if (!c.notes)
                    c.notes.emplace();
                c.notes->append(n);
            }
        }
        return c;
    }

    QList<Tag> m_tags;
    QList<Notebook> m_notebooks;
    QList<Note> m_notes;
    qint32 m_usn = 0;
    mutable std::mutex m_mutex;
    bool m_recording = false;
    QList<QByteArray> m_exchanges;
};

NoteStore *g_store = nullptr;
km::bench::LoopbackServer *g_server = nullptr;

KMSyncAccount *newAccount(KMCalCalendarStore *store, int n)
{
    auto *a = dynamic_cast<KMSyncAccount *>(store->managedObjectContext()->insert(QStringLiteral("KMSyncAccountEvernote")).get());
    a->setUsername(QStringLiteral("bench-%1").arg(n));
    auto calendar = store->managedObjectContext()->insert(QStringLiteral("KMCalCalendar"));
    a->setToOne(u"defaultNotesCalendar", calendar.get());
    return store->saveChanges() ? nullptr : a;
}

// The notes of the account with a picture (found from one read of the account's note records),
// opened one after the other as the user would.
bool openNotesWithPictures(KMCalCalendarStore *store, KMSyncAccount *account)
{
    struct Outcome {
        std::mutex mutex;
        int done = 0, failed = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    int queued = 0;
    KMFetchRequest request =
        KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForObjectsOfTypeAccount(QStringLiteral("KMCalNote"), account);
    request.relationshipKeyPathsForPrefetching = {QStringLiteral("sourceObject")};
    for (const auto &record : store->objectsForFetchRequest(request)) {
        const QString uid = record->value(u"uid").toString();
        km::ostore::ManagedObject *note = record->toOne(u"sourceObject");
        if (!note || uid.isEmpty() || noteIndex(uid) % (kNotes / kPictures) != 0)
            continue;
        // Queued as opening a note queues it (the note fetcher's entry point).
        SyncOperationEvernote::fetchNoteWithIDAccountCompletionBlock(
            AlmanderID::AlmanderIDFromObject(note), account, [outcome](const km::Error &e) {
                std::lock_guard lock(outcome->mutex);
                ++outcome->done;
                outcome->failed += e ? 1 : 0;
            });
        ++queued;
    }
    km::MainThreadWait::until(
        [&] {
            km::MainQueue::runPendingHops();
            std::lock_guard lock(outcome->mutex);
            return outcome->done == queued;
        },
        3600);
    std::lock_guard lock(outcome->mutex);
    return queued == kPictures && outcome->done == queued && outcome->failed == 0;
}

// The rows the sync made: each note, its sync record and its notes container; groups, when
// given, gets the indices of each note's rows.
km::ostore::ObjectList madeObjects(KMCalCalendarStore *store, KMSyncAccount *account,
                                   std::vector<std::vector<size_t>> *groups = nullptr)
{
    km::ostore::ObjectList out;
    for (const auto &o : ItemContainers::fetch(store, QStringLiteral("KMCalNote"), true)) {
        km::ostore::ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(o.get(), account);
        if (!record)
            continue;
        std::vector<size_t> group;
        group.push_back(size_t(out.size()));
        out.append(o);
        group.push_back(size_t(out.size()));
        out.append(km::ostore::ObjectRef<>(record));
        if (km::ostore::ManagedObject *container = o->toOne(u"notesInfo")) {
            group.push_back(size_t(out.size()));
            out.append(km::ostore::ObjectRef<>(container));
        }
        if (groups)
            groups->push_back(std::move(group));
    }
    return out;
}

// The same exchanges replayed one after the other with a bare client; the seconds on the wire and
// the seconds the codec took to decode the replies.
std::pair<double, double> replay(const QList<QByteArray> &calls)
{
    km::web::HttpClient client;
    km::SerialQueue queue(QStringLiteral("bench-replay"));
    QList<QByteArray> replies;
    const auto t0 = Clock::now();
    for (const QByteArray &call : calls) {
        km::web::HttpRequest request;
        request.method = "POST";
        request.url = g_server->root() + kPath;
        request.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/x-thrift"));
        request.body = call;
        std::promise<QByteArray> done;
        auto body = done.get_future();
        client.send(request, queue, [&done](const km::web::HttpResponse &r, const km::Error &) { done.set_value(r.body); });
        replies << body.get();
    }
    const double wire = seconds(t0, Clock::now());
    const auto t1 = Clock::now();
    int decoded = 0;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        BinaryReader header(calls[i]);
        QByteArray method;
        km::thrift::MessageType type;
        int32_t seq = 0;
        header.messageBegin(&method, &type, &seq);
        const Reply r = decodeReply(replies[i], method, seq, [&](BinaryReader &reader, Type t) {
            if (t == Type::List) {
                Type element;
                int32_t n = 0;
                if (!reader.listBegin(&element, &n))
                    return false;
                for (int32_t k = 0; k < n; ++k) {
                    bool ok = true;
                    if (method == "listTags") {
                        Tag tag;
                        ok = read(reader, &tag);
                    } else {
                        Notebook notebook;
                        ok = read(reader, &notebook);
                    }
                    if (!ok)
                        return false;
                }
                return true;
            }
            if (method == "getSyncState") {
                SyncState s;
                return read(reader, &s);
            }
            if (method == "getFilteredSyncChunk") {
                SyncChunk c;
                return read(reader, &c);
            }
            if (method == "getNote") {
                Note n;
                return read(reader, &n);
            }
            Notebook n;
            return read(reader, &n);
        });
        decoded += r.kind == Reply::Success ? 1 : 0;
    }
    benchmark::DoNotOptimize(decoded);
    return {wire, seconds(t1, Clock::now())};
}

// The 1,000 pictures written as plain files.
double writeFiles()
{
    QTemporaryDir dir;
    const QByteArray picture(kPictureBytes, 'p');
    const auto t0 = Clock::now();
    for (int i = 0; i < kPictures; ++i) {
        QFile f(dir.filePath(QStringLiteral("%1.jpg").arg(i)));
        if (f.open(QIODevice::WriteOnly))
            f.write(picture);
    }
    return seconds(t0, Clock::now());
}

void BM_EvernoteFirstSync(benchmark::State &state)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    km::bench::Pairs pairs, former;
    size_t lastOpened = 0;
    double lastOpenings = 0;
    double lastOurs = 0, lastPass = 0, lastWire = 0, lastDecode = 0, lastInsert = 0, lastFiles = 0, lastServing = 0;
    int n = 0, lastRequests = 0;
    long lastPassSwitches = 0, lastOpeningSwitches = 0, lastReplaySwitches = 0;
    for (auto _ : state) {
        KMSyncAccount *account = newAccount(store, ++n);
        if (!account) {
            state.SkipWithError("the account could not be made");
            return;
        }
        g_store->setIteration(n);
        g_store->record(true);
        g_server->resetCounts();
        const long s0 = voluntarySwitches();
        const auto t0 = Clock::now();
        const bool passed = km::bench::runToEnd(
            SyncOperation::initWithAccountDelegateOperationType<SyncOperationEvernote>(account, {}, SyncOperation::kFullTwoWay));
        lastPass = seconds(t0, Clock::now());
        // The rows of the pass, read between the pass and the openings (untimed).
        km::bench::RawRows raw;
        const auto passRows = passed ? raw.rowsOf(store, madeObjects(store, account)) : decltype(raw.rowsOf(store, {})){};
        const long s1 = voluntarySwitches();
        const auto t1 = Clock::now();
        const bool opened = passed && openNotesWithPictures(store, account);
        const double ours = lastPass + seconds(t1, Clock::now());
        lastOpeningSwitches = voluntarySwitches() - s1;
        lastPassSwitches = s1 - s0;
        g_store->record(false);
        lastServing = g_server->servingSeconds();
        lastRequests = g_server->requests();
        if (!opened) {
            state.SkipWithError(passed ? "a note could not be opened" : "the sync failed");
            return;
        }
        std::vector<std::vector<size_t>> groups;
        const km::ostore::ObjectList made = madeObjects(store, account, &groups);
        const auto rows = raw.rowsOf(store, made);
        if (rows.size() < size_t(2 * kNotes) || rows.size() != size_t(made.size())) {
            state.SkipWithError("the sync did not make every note");
            return;
        }
        const long s2 = voluntarySwitches();
        std::tie(lastWire, lastDecode) = replay(g_store->exchanges());
        lastReplaySwitches = voluntarySwitches() - s2;
        // The rows as the pass left them, then each opened note's changed columns in a transaction
        // of its own (each opening is saved by itself), then the files.
        lastInsert = raw.insert(passRows, 3 * 128);
        lastOpenings = raw.update(passRows, rows, groups);
        lastOpened = raw.updatedGroups();
        lastFiles = writeFiles();
        // The former floor: every final row inserted a chunk to a transaction, no per-opening writes.
        const double formerInsert = raw.insert(rows, 3 * 128);
        pairs.add(ours, lastWire + lastDecode + lastInsert + lastOpenings + lastFiles);
        former.add(ours, lastWire + lastDecode + formerInsert + lastFiles);
        lastOurs = ours;
        state.SetIterationTime(ours);
    }
    state.counters["notes"] = kNotes;
    state.counters["opened"] = kPictures;
    former.report(state, "evernote_first_sync_5000_notes_1000_opened_former_floor", km::bench::kNoGoal);
    pairs.report(state, "evernote_first_sync_5000_notes_1000_opened", 3.0);
    std::printf("floor of the last run (s): replayed exchanges %.3f, decode %.3f, raw inserts of the pass's rows %.3f, "
                "the openings' changed columns %.3f (%zu transactions), files %.3f\n",
                lastWire, lastDecode, lastInsert, lastOpenings, lastOpened, lastFiles);
    std::printf("last run (s): %.3f (the pass %.3f, the openings %.3f) over %d requests, the fake serving %.3f\n", lastOurs,
                lastPass, lastOurs - lastPass, lastRequests, lastServing);
    std::printf("voluntary context switches of the last run: the pass %ld, the openings %ld (%.1f per opened note); "
                "the floor's replay %ld (%.1f per request)\n",
                lastPassSwitches, lastOpeningSwitches, double(lastOpeningSwitches) / kPictures, lastReplaySwitches,
                lastRequests ? double(lastReplaySwitches) / lastRequests : 0.0);
}
BENCHMARK(BM_EvernoteFirstSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    km::bench::runInKeyringSessionIfNeeded(argc, argv);
    return km::bench::runInTemporaryHome(argc, argv, [] {
        static NoteStore noteStore;
        g_store = &noteStore;
        static km::bench::LoopbackServer server([](const QByteArray &, const QByteArray &, const QByteArray &body) {
            return km::bench::LoopbackServer::Reply{200, g_store->serve(body), "application/x-thrift"};
        });
        g_server = &server;
        auto credentials = std::make_shared<EvernoteCredentials>();
        credentials->host = QStringLiteral(ALMANDER_EVERNOTE_HOST);
        credentials->edamUserId = kUser;
        credentials->noteStoreUrl = QString::fromUtf8(server.root() + kPath);
        EvernoteCredentialStore record;
        record.store.insert(credentials->host, credentials);
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(record.archivedData(), kEvernoteCredentialsKey);
        if (km::keychain::storeGenericPassword(credentials->host, kUser, kToken))
            std::fprintf(stderr, "the token could not be stored\n");
        KMEvernoteService::sharedSession()->clearSharedSession();
        SyncOperation::setEndSignalDelayForTesting(0);
        SyncOperationEvernote::registerServices();
        KMCalCalendarStore::defaultCalendarStore();
    });
}
