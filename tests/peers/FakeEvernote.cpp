/*
 * Answers note store calls from in-memory data over a loopback HTTP route. A POST body is decoded
 * by readArgs into Args; then, under State's mutex, the call is logged, matched against queued
 * injections, checked for method name and token, and applied to State's maps. Tags, notebooks,
 * linked notebooks, notes, resources and expunges draw on one USN counter, and chunk() builds sync
 * replies from those numbers. The outer route handler then decides whether the finished answer is
 * dropped or held. The test-side methods work on the same State under the same mutex, so seeding
 * and injections must come before the call they should affect.
 */
#include "peers/FakeEvernote.h"

#include "platform/base/Date.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <map>
#include <mutex>

namespace km::test {

using namespace km::evernote;
using km::thrift::BinaryReader;
using km::thrift::BinaryWriter;
using km::thrift::Type;

namespace {

// The name patterns of the service's limits.
const QRegularExpression kTagName(QStringLiteral("^[^,\\p{Cc}\\p{Z}]([^,\\p{Cc}\\p{Zl}\\p{Zp}]{0,98}[^,\\p{Cc}\\p{Z}])?$"));
// Same shape as kTagName, but commas are allowed. One first character, up to 98 inner ones and one
// last make 100 at most; the optional group lets a single character match. Spaces may stand inside
// but not at either end.
const QRegularExpression kNotebookName(QStringLiteral("^[^\\p{Cc}\\p{Z}]([^\\p{Cc}\\p{Zl}\\p{Zp}]{0,98}[^\\p{Cc}\\p{Z}])?$"));
// The longest title is 1 + 253 + 1 = 255 characters.
const QRegularExpression kNoteTitle(QStringLiteral("^[^\\p{Cc}\\p{Z}]([^\\p{Cc}\\p{Zl}\\p{Zp}]{0,253}[^\\p{Cc}\\p{Z}])?$"));
// Captures the hex digits as written, in either case; mediaHashesWithoutResource lowers them
// before comparing.
const QRegularExpression kMediaHash(QStringLiteral("<en-media[^>]*\\shash=\"([0-9a-fA-F]+)\""));

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The arguments of any call used here, by field id.
struct Args {
    QString token;
    // Left unset when the call doesn't carry the field, so the handler can choose its own default.
    std::optional<qint32> afterUSN, maxEntries;
    std::optional<QString> guid;
    // Indexed directly by field id, 3 to 6, hence seven slots; getNote reads flags[3] for content
    // and flags[4] for resource data.
    bool flags[7] = {};
    std::optional<SyncChunkFilter> filter;
    std::optional<Tag> tag;
    std::optional<Notebook> notebook;
    std::optional<Note> note;
};

// Sorts fields by id and wire type alone where that is enough. The method name is needed only for
// structs, since field 2 is a tag, a notebook or a note depending on the call. Returns false as
// soon as a read fails, and the handler then answers with an application exception.
bool readArgs(BinaryReader &r, const QByteArray &method, Args *a)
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
        if (id == 1 && t == Type::String) {
            ok = r.string(&a->token);
        } else if (id == 2 && t == Type::String) {
            // For field 2 the wire type decides the meaning: a string is a GUID, as in getNote and
            // deleteNote, and an i32 is afterUSN.
            QString s;
            ok = r.string(&s);
            a->guid = s;
        } else if ((id == 2 || id == 3) && t == Type::I32) {
            int32_t v = 0;
            ok = r.i32(&v);
            (id == 2 ? a->afterUSN : a->maxEntries) = v;
        } else if (id >= 3 && id <= 6 && t == Type::Bool) {
            ok = r.boolValue(&a->flags[id]);
        } else if (id == 4 && t == Type::Struct && method == "getFilteredSyncChunk") {
            a->filter.emplace();
            ok = read(r, &*a->filter);
        } else if (id == 2 && t == Type::Struct && method.endsWith("Tag")) {
            a->tag.emplace();
            ok = read(r, &*a->tag);
        } else if (id == 2 && t == Type::Struct && method.endsWith("Notebook")) {
            // "createNotebook" ends with "Notebook" and not with "Note", so this test and the next
            // one can't both match a method.
            a->notebook.emplace();
            ok = read(r, &*a->notebook);
        } else if (id == 2 && t == Type::Struct && method.endsWith("Note")) {
            a->note.emplace();
            ok = read(r, &*a->note);
        } else {
            // An unknown id, or a known id with another type, is stepped over to keep the reader
            // aligned with the next field. The argument then stays unset and the call goes on.
            ok = r.skip(t);
        }
        if (!ok)
            return false;
    }
    r.structEnd();
    return true;
}

// One queued answer for a method. text serves User and NotFound, rateLimitDuration only System,
// and raw only Raw.
struct Injection {
    enum Kind { User, System, NotFound, Raw } kind = User;
    qint32 code = 0;
    QString text;
    std::optional<qint32> rateLimitDuration;
    QByteArray raw;
    // Calls left to answer. The handler lowers it after taking a copy, so even a value of 0
    // answers one call.
    int times = 1;
};

// Remembers a removed item, since its map entry is gone and chunk() still has to report the GUID
// under the USN the removal took.
struct Expunged {
    enum Kind { NoteKind, TagKind, NotebookKind } kind;
    QString guid;
    qint32 usn;
};

// Exactly one member is set, as userError and notFoundError do. The handler tests user first and
// otherwise dereferences notFound without a check.
struct Failure {
    std::optional<UserException> user;
    std::optional<NotFoundException> notFound;
};

} // namespace

struct FakeEvernote::State {
    // Taken by the request handler and the public methods, not by State's own methods, which
    // expect the caller to hold it where they read shared data. It isn't recursive, so code that
    // holds it must not call a locking FakeEvernote method.
    mutable std::mutex mutex;
    QMap<QByteArray, int> repliesToDrop;
    QMap<QByteArray, int> repliesToHold;
    QString token = QStringLiteral("tok-s3cr3t");
    bool expired = false;
    // The last USN handed out. Each change uses ++usn, so numbers are unique and the newest change
    // holds the highest.
    qint32 usn = 0;
    qint64 fullSyncBefore = 0;
    // The maps are keyed by GUID, so listings come out in GUID order and not in order of creation.
    std::map<QString, Tag> tags;
    std::map<QString, Notebook> notebooks;
    std::map<QString, LinkedNotebook> linked;
    std::map<QString, Note> notes;
    QList<Expunged> expunged;
    QString defaultNotebook;
    std::map<QByteArray, QList<Injection>> injections;
    QList<LoggedCall> calls;
    // Not owned. The constructor sets it before any call can arrive, because now() dereferences
    // it.
    FakeHttpServer *server = nullptr;

    // Seconds are shifted to the 1970 epoch and turned into whole milliseconds, so a sum of 1.5
    // becomes 1500.
    qint64 now() const { return qint64((server->serverNow() + km::Date::kUnixOffset) * 1000.0); }

    static Failure userError(qint32 code, const QString &parameter) { return {UserException{code, parameter}, {}}; }
    static Failure notFoundError(const QString &identifier) { return {{}, NotFoundException{identifier, {}}}; }

    // Ignores case and leaves out exceptGuid, so an update can keep its own name or change only
    // its case: "Work" may become "work", while another tag named "WORK" is a conflict.
    bool nameTaken(const QString &name, const QString &exceptGuid, bool tag) const
    {
        if (tag) {
            for (const auto &[g, t] : tags)
                if (g != exceptGuid && t.name && t.name->compare(name, Qt::CaseInsensitive) == 0)
                    return true;
        } else {
            for (const auto &[g, n] : notebooks)
                if (g != exceptGuid && n.name && n.name->compare(name, Qt::CaseInsensitive) == 0)
                    return true;
        }
        return false;
    }

    // Returns nullopt when the tag is acceptable, otherwise the first failure found: missing name,
    // bad format, name in use, then unknown parent. The order decides which error a client sees
    // when several apply.
    std::optional<Failure> checkTag(const Tag &t, const QString &exceptGuid) const
    {
        if (!t.name)
            return userError(EDAM_DATA_REQUIRED, QStringLiteral("Tag.name"));
        if (!kTagName.match(*t.name).hasMatch())
            return userError(EDAM_BAD_DATA_FORMAT, QStringLiteral("Tag.name"));
        if (nameTaken(*t.name, exceptGuid, true))
            return userError(EDAM_DATA_CONFLICT, QStringLiteral("Tag.name"));
        // An empty parent GUID counts as no parent and isn't looked up.
        if (t.parentGuid && !t.parentGuid->isEmpty() && !tags.count(*t.parentGuid))
            return notFoundError(QStringLiteral("Tag.parentGuid"));
        return std::nullopt;
    }

    std::optional<Failure> checkNotebook(const Notebook &n, const QString &exceptGuid) const
    {
        if (!n.name)
            return userError(EDAM_DATA_REQUIRED, QStringLiteral("Notebook.name"));
        if (!kNotebookName.match(*n.name).hasMatch())
            return userError(EDAM_BAD_DATA_FORMAT, QStringLiteral("Notebook.name"));
        if (nameTaken(*n.name, exceptGuid, false))
            return userError(EDAM_DATA_CONFLICT, QStringLiteral("Notebook.name"));
        return std::nullopt;
    }

    // Checks a note sent by the client and completes it (notebook, resources' hash and size).
    std::optional<Failure> acceptNote(Note &n, const Note *old)
    {
        if (!n.title)
            return userError(EDAM_DATA_REQUIRED, QStringLiteral("Note.title"));
        if (!kNoteTitle.match(*n.title).hasMatch())
            return userError(EDAM_BAD_DATA_FORMAT, QStringLiteral("Note.title"));
        if (!n.content && !old)
            return userError(EDAM_DATA_REQUIRED, QStringLiteral("Note.content"));
        // Reached without content only when old is set, because the check above has refused a
        // create that lacks it.
        if (!n.content)
            n.content = old->content;
        // Falls back to the note's present notebook, then to the default one. The result is looked
        // up below like a GUID the client sent.
        if (!n.notebookGuid || n.notebookGuid->isEmpty())
            n.notebookGuid = old && old->notebookGuid ? *old->notebookGuid : defaultNotebook;
        if (!notebooks.count(*n.notebookGuid))
            return notFoundError(QStringLiteral("Note.notebookGuid"));
        for (const QString &g : n.tagGuids.value_or(QStringList()))
            if (!tags.count(g))
                return notFoundError(QStringLiteral("Note.tagGuids"));
        // A list that is present replaces the stored one, so resources it leaves out are gone
        // after the update. A missing list keeps the stored resources with their USNs.
        if (n.resources) {
            for (Resource &r : *n.resources) {
                // A resource sent without its body is taken as one the note already has: it is
                // found by GUID in old and its stored data is reused whole. With no match there is
                // nothing to store, so the call fails.
                if (!r.data || !r.data->body) {
                    const Resource *kept = nullptr;
                    if (old && r.guid && old->resources)
                        for (const Resource &o : *old->resources)
                            if (o.guid == r.guid)
                                kept = &o;
                    if (!kept)
                        return userError(EDAM_DATA_REQUIRED, QStringLiteral("Resource.data"));
                    r.data = kept->data;
                } else {
                    // Computed from the received body, replacing any hash or size the client sent.
                    // The hash is the raw 16-byte digest, not hex.
                    r.data->bodyHash = QCryptographicHash::hash(*r.data->body, QCryptographicHash::Md5);
                    r.data->size = qint32(r.data->body->size());
                }
                if (!r.guid)
                    r.guid = newGuid();
                // Resources take their numbers before the note does. With usn at 10, a note with
                // two resources uses 11 and 12 for them and 13 for itself, so the note's USN is
                // the highest.
                r.updateSequenceNum = ++usn;
            }
        } else if (old) {
            n.resources = old->resources;
        }
        return std::nullopt;
    }

    // Works on a copy, so the stored note keeps what the reply leaves out. Without resourceData
    // only the bodies go; hash and size stay for the client to see.
    static Note stripped(const Note &n, bool content, bool resources, bool resourceData, bool attributes)
    {
        Note out = n;
        if (!content)
            out.content.reset();
        if (!resources)
            out.resources.reset();
        else if (out.resources && !resourceData)
            for (Resource &r : *out.resources)
                if (r.data)
                    r.data->body.reset();
        if (!attributes)
            out.attributes.reset();
        return out;
    }

    // Gathers the wanted items newer than afterUSN from all the maps, sorts them together by USN
    // and adds the first maxEntries to the chunk. Filter flags that are unset count as false, so
    // an empty filter gives a chunk without items.
    SyncChunk chunk(qint32 afterUSN, qint32 maxEntries, const SyncChunkFilter &f) const
    {
        struct Entry {
            qint32 usn;
            // Puts the item into the chunk list of its own type. It holds a copy, and creates the
            // optional list on first use, so a type with no items stays unset in the reply.
            std::function<void(SyncChunk &)> add;
        };
        QList<Entry> entries;
        if (f.includeTags.value_or(false))
            for (const auto &[g, t] : tags)
                if (t.updateSequenceNum.value_or(0) > afterUSN)
                    entries.append({*t.updateSequenceNum, [t](SyncChunk &c) {
                                        if (!c.tags)
                                            c.tags.emplace();
                                        c.tags->append(t);
                                    }});
        if (f.includeNotebooks.value_or(false))
            for (const auto &[g, n] : notebooks)
                if (n.updateSequenceNum.value_or(0) > afterUSN)
                    entries.append({*n.updateSequenceNum, [n](SyncChunk &c) {
                                        if (!c.notebooks)
                                            c.notebooks.emplace();
                                        c.notebooks->append(n);
                                    }});
        if (f.includeLinkedNotebooks.value_or(false))
            for (const auto &[g, l] : linked)
                if (l.updateSequenceNum.value_or(0) > afterUSN)
                    entries.append({*l.updateSequenceNum, [l](SyncChunk &c) {
                                        if (!c.linkedNotebooks)
                                            c.linkedNotebooks.emplace();
                                        c.linkedNotebooks->append(l);
                                    }});
        if (f.includeNotes.value_or(false))
            for (const auto &[g, n] : notes)
                if (n.updateSequenceNum.value_or(0) > afterUSN) {
                    // Notes in a chunk carry neither content nor resource bodies, whatever the
                    // filter says; a client gets those through getNote.
                    const Note s = stripped(n, false, f.includeNoteResources.value_or(false), false,
                                            f.includeNoteAttributes.value_or(false));
                    entries.append({*n.updateSequenceNum, [s](SyncChunk &c) {
                                        if (!c.notes)
                                            c.notes.emplace();
                                        c.notes->append(s);
                                    }});
                }
        if (f.includeExpunged.value_or(false))
            for (const Expunged &e : expunged)
                if (e.usn > afterUSN)
                    entries.append({e.usn, [e](SyncChunk &c) {
                                        auto &list = e.kind == Expunged::NoteKind  ? c.expungedNotes
                                                     : e.kind == Expunged::TagKind ? c.expungedTags
                                                                                   : c.expungedNotebooks;
                                        if (!list)
                                            list.emplace();
                                        list->append(e.guid);
                                    }});
        // Paging depends on one order across all types. With tags at 6 and 9, a notebook at 7 and
        // an expunge at 8, afterUSN 5 and maxEntries 3 give 6, 7, 8 and chunkHighUSN 8; asking
        // again after 8 gives the tag at 9.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.usn < b.usn; });
        SyncChunk c;
        c.currentTime = now();
        // The server's current counter, not the end of this chunk, so a client can compare it with
        // chunkHighUSN to tell whether more may follow.
        c.updateCount = usn;
        // A negative maxEntries is treated as 0. When nothing is added, chunkHighUSN stays unset.
        for (qsizetype i = 0; i < entries.size() && i < qsizetype(std::max(0, maxEntries)); ++i) {
            entries[i].add(c);
            c.chunkHighUSN = entries[i].usn;
        }
        return c;
    }
};

FakeEvernote::FakeEvernote(LoopbackHttpServer::Mode mode)
    : m_state(std::make_shared<State>()), m_server(std::make_unique<FakeHttpServer>(mode))
{
    m_state->server = m_server.get();
    // Gives getDefaultNotebook and notes without a notebook something to refer to. It takes USN 1,
    // so a new fake starts with updateCount() at 1.
    addNotebook(QStringLiteral("First Notebook"), true);
    // The route handlers hold only a weak reference, so they don't keep State alive after its
    // FakeEvernote is gone.
    std::weak_ptr<State> weak = m_state;
    auto handle = [weak](const HttpExchange &ex) -> HttpAnswer {
        auto st = weak.lock();
        if (!st)
            return HttpAnswer::text("gone", 503);
        BinaryReader r(ex.body);
        QByteArray method;
        km::thrift::MessageType type;
        int32_t seq = 0;
        Args a;
        auto answer = [](const QByteArray &bytes) {
            HttpAnswer ans;
            ans.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-thrift")));
            ans.body = bytes;
            return ans;
        };
        // Decoding touches no shared state, so it runs before the lock. A call that fails here is
        // neither logged nor matched against injections.
        if (!r.messageBegin(&method, &type, &seq) || type != km::thrift::MessageType::Call
            || !readArgs(r, method, &a))
            return answer(encodeApplicationException(method, seq, {QStringLiteral("bad call: %1").arg(r.error()), 7}));
        // Held until the handler returns, so a call is applied as a whole before another call or a
        // test-side method sees the data.
        std::lock_guard lock(st->mutex);
        // Logged before injections and token checks, so refused and injected calls show in calls()
        // too.
        st->calls.append({method, seq, a.token});

        // The field id in the reply struct tells the client which exception it holds: 1 for user,
        // 2 for system and 3 for not found. Field 0 is the normal result.
        auto failure = [&](const Failure &f) {
            return answer(encodeReply(method, seq, [&](BinaryWriter &w) {
                if (f.user) {
                    w.fieldBegin(Type::Struct, 1);
                    write(w, *f.user);
                } else {
                    w.fieldBegin(Type::Struct, 3);
                    write(w, *f.notFound);
                }
            }));
        };
        // Checked before the method name and token, so an injection answers whatever the call
        // carries, and the call itself isn't applied.
        auto &queued = st->injections[method];
        if (!queued.isEmpty()) {
            // Copied because removeFirst destroys the queued entry. With times 2, the first call
            // leaves 1 and the second removes it; the next injection queued for the method then
            // takes over.
            Injection inj = queued.front();
            if (--queued.front().times <= 0)
                queued.removeFirst();
            switch (inj.kind) {
            case Injection::User: return failure(State::userError(inj.code, inj.text));
            case Injection::NotFound: return failure(State::notFoundError(inj.text));
            case Injection::Raw: return answer(inj.raw);
            case Injection::System:
                return answer(encodeReply(method, seq, [&](BinaryWriter &w) {
                    w.fieldBegin(Type::Struct, 2);
                    write(w, SystemException{inj.code, QStringLiteral("injected"), inj.rateLimitDuration});
                }));
            }
        }
        // A new method needs both a name here and a branch below; a name alone would fall through
        // to the empty answer at the end.
        static const QList<QByteArray> known{"getSyncState", "getFilteredSyncChunk", "listTags", "listNotebooks",
                                             "getDefaultNotebook", "getNote", "createTag", "updateTag",
                                             "createNotebook", "updateNotebook", "createNote", "updateNote",
                                             "deleteNote"};
        if (!known.contains(method))
            return answer(encodeApplicationException(
                method, seq, {QStringLiteral("Invalid method name: '%1'").arg(QString::fromLatin1(method)), 1}));
        // Compared before expiry, so a wrong token gets INVALID_AUTH even while the token is
        // marked as expired.
        if (a.token != st->token)
            return failure(State::userError(EDAM_INVALID_AUTH, QStringLiteral("authenticationToken")));
        if (st->expired)
            return failure(State::userError(EDAM_AUTH_EXPIRED, QStringLiteral("authenticationToken")));

        auto success = [&](const std::function<void(BinaryWriter &)> &value, Type t) {
            return answer(encodeReply(method, seq, [&](BinaryWriter &w) {
                w.fieldBegin(t, 0);
                value(w);
            }));
        };
        auto record = [&](const auto &v) { return success([&](BinaryWriter &w) { write(w, v); }, Type::Struct); };
        auto number = [&](qint32 v) { return success([&](BinaryWriter &w) { w.i32(v); }, Type::I32); };
        auto list = [&](const auto &items) {
            return success([&](BinaryWriter &w) {
                w.listBegin(Type::Struct, int32_t(items.size()));
                for (const auto &i : items)
                    write(w, i);
            }, Type::List);
        };

        if (method == "getSyncState")
            return record(SyncState{st->now(), st->fullSyncBefore, st->usn});
        if (method == "getFilteredSyncChunk")
            return record(st->chunk(a.afterUSN.value_or(0), a.maxEntries.value_or(0), a.filter.value_or(SyncChunkFilter{})));
        if (method == "listTags") {
            QList<Tag> out;
            for (const auto &[g, t] : st->tags)
                out.append(t);
            return list(out);
        }
        if (method == "listNotebooks") {
            QList<Notebook> out;
            for (const auto &[g, n] : st->notebooks)
                out.append(n);
            return list(out);
        }
        // Relies on defaultNotebook naming an entry of the map, as at() throws for a missing key.
        if (method == "getDefaultNotebook")
            return record(st->notebooks.at(st->defaultNotebook));
        if (method == "getNote") {
            const auto it = st->notes.find(a.guid.value_or(QString()));
            if (it == st->notes.end())
                return failure(State::notFoundError(QStringLiteral("Note.guid")));
            // Resources are included in any case; the second flag decides only whether their
            // bodies come along. Notes in the trash are found as well.
            return record(State::stripped(it->second, a.flags[3], true, a.flags[4], true));
        }
        if (method == "createTag" || method == "updateTag") {
            Tag t = a.tag.value_or(Tag{});
            const bool update = method == "updateTag";
            if (update && (!t.guid || !st->tags.count(*t.guid)))
                return failure(State::notFoundError(QStringLiteral("Tag.guid")));
            // All checks come before the GUID and USN are assigned, so a refused tag changes
            // nothing and uses up no number.
            if (auto f = st->checkTag(t, update ? *t.guid : QString()))
                return failure(*f);
            // A create replaces any GUID the client sent.
            if (!update)
                t.guid = newGuid();
            t.updateSequenceNum = ++st->usn;
            st->tags[*t.guid] = t;
            // An update answers with just the new USN, a create with the whole stored tag.
            // Notebooks do the same, while both note calls answer with a note.
            return update ? number(st->usn) : record(t);
        }
        if (method == "createNotebook" || method == "updateNotebook") {
            Notebook n = a.notebook.value_or(Notebook{});
            const bool update = method == "updateNotebook";
            if (update && (!n.guid || !st->notebooks.count(*n.guid)))
                return failure(State::notFoundError(QStringLiteral("Notebook.guid")));
            if (auto f = st->checkNotebook(n, update ? *n.guid : QString()))
                return failure(*f);
            if (!update)
                n.guid = newGuid();
            n.updateSequenceNum = ++st->usn;
            // The old default's flag is cleared before n is stored. If n is itself the current
            // default, the store below writes its flag back as true.
            if (n.defaultNotebook.value_or(false)) {
                if (st->notebooks.count(st->defaultNotebook))
                    st->notebooks[st->defaultNotebook].defaultNotebook = false;
                st->defaultNotebook = *n.guid;
            }
            st->notebooks[*n.guid] = n;
            return update ? number(st->usn) : record(n);
        }
        if (method == "createNote" || method == "updateNote") {
            Note n = a.note.value_or(Note{});
            const bool update = method == "updateNote";
            const Note *old = nullptr;
            if (update) {
                const auto it = st->notes.find(n.guid.value_or(QString()));
                if (it == st->notes.end())
                    return failure(State::notFoundError(QStringLiteral("Note.guid")));
                old = &it->second;
            }
            // Runs before the note's own USN is taken, because it numbers the resources first. old
            // points into the map and stays valid, as nothing is erased meanwhile.
            if (auto f = st->acceptNote(n, old))
                return failure(*f);
            if (!update) {
                n.guid = newGuid();
                n.created = n.created.value_or(st->now());
            }
            // A time sent by the client is kept; the server clock only fills a gap.
            n.updated = n.updated.value_or(st->now());
            n.active = n.active.value_or(true);
            n.updateSequenceNum = ++st->usn;
            // Waits until here because a new note has no GUID before. A note without resources
            // gets an empty list, so the loop has something to run over and the reply carries the
            // field.
            for (Resource &r : *(n.resources ? &*n.resources : &(n.resources.emplace())))
                r.noteGuid = n.guid;
            st->notes[*n.guid] = n;
            return record(State::stripped(n, false, true, false, true));
        }
        if (method == "deleteNote") {
            const auto it = st->notes.find(a.guid.value_or(QString()));
            if (it == st->notes.end())
                return failure(State::notFoundError(QStringLiteral("Note.guid")));
            // The note stays in the map with a new USN, so later chunks send it as an inactive
            // note and not in expungedNotes.
            it->second.active = false;
            it->second.deleted = st->now();
            it->second.updateSequenceNum = ++st->usn;
            return number(st->usn);
        }
        return answer({});
    };
    // A call whose reply is to be lost is applied, then its connection closes without the answer.
    m_server->route("POST", kPath, [weak, handle](const HttpExchange &ex) -> HttpAnswer {
        // The handler has released the mutex when it returns, so it can be locked again below. The
        // message header is decoded a second time because the answer doesn't carry the method
        // name.
        HttpAnswer a = handle(ex);
        BinaryReader r(ex.body);
        QByteArray method;
        km::thrift::MessageType type;
        int32_t seq = 0;
        if (auto st = weak.lock(); st && r.messageBegin(&method, &type, &seq)) {
            std::lock_guard lock(st->mutex);
            // Counts replies to the method, whatever they hold, so an injected exception or a
            // refused token uses up one as well.
            if (int &left = st->repliesToDrop[method]; left > 0) {
                --left;
                a.drop = true;
            }
            if (int &left = st->repliesToHold[method]; left > 0) {
                --left;
                a.hold = true;
            }
        }
        return a;
    });
}

// Sets the count and doesn't add to it: a second call replaces what was left, and 0 cancels it.
// Injections, by contrast, queue up.
void FakeEvernote::dropRepliesAfterApplying(const QByteArray &method, int times)
{
    std::lock_guard lock(m_state->mutex);
    m_state->repliesToDrop[method] = times;
}

void FakeEvernote::holdRepliesAfterApplying(const QByteArray &method, int times)
{
    std::lock_guard lock(m_state->mutex);
    m_state->repliesToHold[method] = times;
}

// Members are destroyed in reverse order of declaration, so the server goes first and the State
// its handlers read goes after it.
FakeEvernote::~FakeEvernote() = default;

FakeHttpServer &FakeEvernote::server() { return *m_server; }

QUrl FakeEvernote::noteStoreUrl() const { return m_server->url(QString::fromLatin1(kPath)); }

void FakeEvernote::setToken(const QString &token)
{
    std::lock_guard lock(m_state->mutex);
    m_state->token = token;
}

void FakeEvernote::setTokenExpired(bool expired)
{
    std::lock_guard lock(m_state->mutex);
    m_state->expired = expired;
}

qint32 FakeEvernote::updateCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->usn;
}

void FakeEvernote::setFullSyncBefore(qint64 milliseconds)
{
    std::lock_guard lock(m_state->mutex);
    m_state->fullSyncBefore = milliseconds;
}

// Takes no lock, because now() uses only the server pointer, which is set once in the constructor.
qint64 FakeEvernote::serverTime() const { return m_state->now(); }

// Skips checkTag, so a test can seed names or parents that createTag would refuse.
Tag FakeEvernote::addTag(const QString &name, const QString &parentGuid)
{
    std::lock_guard lock(m_state->mutex);
    Tag t{newGuid(), name, parentGuid.isEmpty() ? std::nullopt : std::optional<QString>(parentGuid), ++m_state->usn};
    m_state->tags[*t.guid] = t;
    return t;
}

Notebook FakeEvernote::addNotebook(const QString &name, bool isDefault, const QString &stack)
{
    std::lock_guard lock(m_state->mutex);
    Notebook n;
    n.guid = newGuid();
    n.name = name;
    n.updateSequenceNum = ++m_state->usn;
    n.defaultNotebook = isDefault;
    if (!stack.isEmpty())
        n.stack = stack;
    if (isDefault) {
        // The count() check keeps operator[] from adding an empty notebook, as it would on the
        // constructor's first call, when no default exists yet.
        if (m_state->notebooks.count(m_state->defaultNotebook))
            m_state->notebooks[m_state->defaultNotebook].defaultNotebook = false;
        m_state->defaultNotebook = *n.guid;
    }
    m_state->notebooks[*n.guid] = n;
    return n;
}

LinkedNotebook FakeEvernote::addLinkedNotebook(const QString &shareName)
{
    std::lock_guard lock(m_state->mutex);
    LinkedNotebook l{shareName, newGuid(), ++m_state->usn, {}};
    m_state->linked[*l.guid] = l;
    return l;
}

// Stores the note even if acceptNote refuses it, with the gaps filled in below. A seeded note thus
// needs no notebook, content or dates.
Note FakeEvernote::addNote(const Note &note)
{
    std::lock_guard lock(m_state->mutex);
    Note n = note;
    // Without this, acceptNote would stop at the missing content, before it filled in the notebook
    // and the resources' hashes.
    if (!n.content)
        n.content = QString();
    // A failure without a user error means an unknown notebook or tag; the note then goes to the
    // default notebook.
    if (auto f = m_state->acceptNote(n, nullptr); f && !f->user)
        n.notebookGuid = m_state->defaultNotebook;
    // Keeps a GUID the test chose, so seeding again with the same GUID replaces the stored note.
    n.guid = n.guid.value_or(newGuid());
    n.active = n.active.value_or(true);
    n.created = n.created.value_or(m_state->now());
    n.updated = n.updated.value_or(m_state->now());
    n.updateSequenceNum = ++m_state->usn;
    m_state->notes[*n.guid] = n;
    return n;
}

// An unknown GUID erases nothing but is still recorded with a new USN, so a client can be told of
// an expunge for a note the store doesn't hold.
void FakeEvernote::expungeNote(const QString &guid)
{
    std::lock_guard lock(m_state->mutex);
    m_state->notes.erase(guid);
    m_state->expunged.append({Expunged::NoteKind, guid, ++m_state->usn});
}

// Only the tag's own entry goes; GUIDs that refer to it in notes or child tags are left as they
// are.
void FakeEvernote::expungeTag(const QString &guid)
{
    std::lock_guard lock(m_state->mutex);
    m_state->tags.erase(guid);
    m_state->expunged.append({Expunged::TagKind, guid, ++m_state->usn});
}

// Notes filed in the notebook stay stored and need expunging one by one.
void FakeEvernote::expungeNotebook(const QString &guid)
{
    std::lock_guard lock(m_state->mutex);
    m_state->notebooks.erase(guid);
    m_state->expunged.append({Expunged::NotebookKind, guid, ++m_state->usn});
}

QStringList FakeEvernote::activeNoteTitles() const
{
    std::lock_guard lock(m_state->mutex);
    QStringList out;
    // A note whose active field is unset counts as not in the trash.
    for (const auto &[guid, n] : m_state->notes)
        if (n.active.value_or(true))
            out << n.title.value_or(QString());
    return out;
}

// Returns a full copy, with content and resource bodies, also for a note in the trash.
std::optional<Note> FakeEvernote::note(const QString &guid) const
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->notes.find(guid);
    if (it == m_state->notes.end())
        return std::nullopt;
    return it->second;
}

QList<Tag> FakeEvernote::tags() const
{
    std::lock_guard lock(m_state->mutex);
    QList<Tag> out;
    for (const auto &[g, t] : m_state->tags)
        out.append(t);
    return out;
}

QList<Notebook> FakeEvernote::notebooks() const
{
    std::lock_guard lock(m_state->mutex);
    QList<Notebook> out;
    for (const auto &[g, n] : m_state->notebooks)
        out.append(n);
    return out;
}

QString FakeEvernote::defaultNotebookGuid() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->defaultNotebook;
}

// Collects the hex hashes of the note's resources, then looks up each en-media hash among them. An
// unknown note also gives an empty list, so check separately that the note exists.
QStringList FakeEvernote::mediaHashesWithoutResource(const QString &noteGuid) const
{
    std::lock_guard lock(m_state->mutex);
    QStringList out;
    const auto it = m_state->notes.find(noteGuid);
    if (it == m_state->notes.end())
        return out;
    QStringList have;
    // toHex gives lower case, so a digest byte of 0xAB becomes "ab" and matches "AB" in the
    // content once that is lowered.
    for (const Resource &r : it->second.resources.value_or(QList<Resource>()))
        if (r.data && r.data->bodyHash)
            have.append(QString::fromLatin1(r.data->bodyHash->toHex()));
    auto m = kMediaHash.globalMatch(it->second.content.value_or(QString()));
    while (m.hasNext()) {
        const QString h = m.next().captured(1).toLower();
        // A missing hash that the content uses twice is listed twice.
        if (!have.contains(h))
            out.append(h);
    }
    return out;
}

void FakeEvernote::injectUserException(const QByteArray &method, qint32 errorCode, const QString &parameter, int times)
{
    std::lock_guard lock(m_state->mutex);
    Injection i;
    i.kind = Injection::User;
    i.code = errorCode;
    i.text = parameter;
    i.times = times;
    m_state->injections[method].append(i);
}

// The message text is fixed to "injected"; only the code and the optional wait time can be chosen.
void FakeEvernote::injectSystemException(const QByteArray &method, qint32 errorCode,
                                         std::optional<qint32> rateLimitDuration, int times)
{
    std::lock_guard lock(m_state->mutex);
    Injection i;
    i.kind = Injection::System;
    i.code = errorCode;
    i.rateLimitDuration = rateLimitDuration;
    i.times = times;
    m_state->injections[method].append(i);
}

void FakeEvernote::injectNotFound(const QByteArray &method, const QString &identifier, int times)
{
    std::lock_guard lock(m_state->mutex);
    Injection i;
    i.kind = Injection::NotFound;
    i.text = identifier;
    i.times = times;
    m_state->injections[method].append(i);
}

// The bytes become the body as they are. No method name or sequence id is filled in, so a reply
// meant to match the call has to contain both.
void FakeEvernote::injectRawReply(const QByteArray &method, const QByteArray &bytes, int times)
{
    std::lock_guard lock(m_state->mutex);
    Injection i;
    i.kind = Injection::Raw;
    i.raw = bytes;
    i.times = times;
    m_state->injections[method].append(i);
}

QList<FakeEvernote::LoggedCall> FakeEvernote::calls() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->calls;
}

// Empties only the log; data, USN counter and queued injections stay.
void FakeEvernote::clearCalls()
{
    std::lock_guard lock(m_state->mutex);
    m_state->calls.clear();
}

} // namespace km::test
