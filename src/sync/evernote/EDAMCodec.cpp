/*
 * Translates the note service's records between C++ structs and the Thrift binary protocol, and
 * wraps them in call, reply and exception messages. Writing runs from a record's write through
 * putField, which emits a type and id, to put, which emits the bare value and calls write again
 * for a nested record. Reading mirrors it: read gives readFields a switch on the field id, field
 * checks the wire type, and value fetches the value, recursing into read for nested records. The
 * reader carries position and error text through that whole path, so a false result has to travel
 * straight up to decodeReply, which turns it into a Malformed reply.
 */
#include "sync/evernote/EDAMTypes.h"

namespace km::evernote {

using km::thrift::BinaryReader;
using km::thrift::BinaryWriter;
using km::thrift::Type;

namespace {

// Reads the fields of one struct; onField(type, id) reads or skips one field.
template <typename F> bool readFields(BinaryReader &r, F &&onField)
{
    // Failure at any point returns at once without structEnd; the reader is then in the middle of
    // a struct and its error text is the one thing still of use.
    if (!r.structBegin())
        return false;
    for (;;) {
        Type t;
        int16_t id;
        if (!r.fieldBegin(&t, &id))
            return false;
        // A stop byte has no field id after it in the binary protocol, so id must not be looked at
        // before this test.
        if (t == Type::Stop)
            break;
        // onField has to consume exactly one value of type t, even for an id it does not know.
        // Values carry no end marker, so leaving bytes behind would make the next fieldBegin take
        // them for a field header.
        if (!onField(t, id))
            return false;
    }
    r.structEnd();
    return true;
}

// Wire type of a list's elements. Anything but QString counts as a record, so a list of numbers,
// bools or byte arrays needs its own branch here before a struct can hold one; otherwise its
// header would announce Struct.
template <typename T> constexpr Type elementType()
{
    if constexpr (std::is_same_v<T, QString>)
        return Type::String;
    else
        return Type::Struct;
}

// The value overloads read one bare value whose wire type the caller has already matched. The
// exact overloads win over the template further down, which therefore receives just the record
// types.
bool value(BinaryReader &r, QString *v) { return r.string(v); }
bool value(BinaryReader &r, QByteArray *v) { return r.binary(v); }
bool value(BinaryReader &r, bool *v) { return r.boolValue(v); }
bool value(BinaryReader &r, qint32 *v) { return r.i32(v); }
bool value(BinaryReader &r, qint64 *v)
{
    // qint64 is long long, while int64_t is plain long on some platforms, so the two pointer types
    // are not interchangeable and the number passes through a local.
    int64_t x = 0;
    if (!r.i64(&x))
        return false;
    *v = x;
    return true;
}
// Records land here and go to their own read, which is how nesting works: read, readFields, field,
// value, then read of the inner record.
template <typename T> bool value(BinaryReader &r, T *v) { return read(r, v); }

template <typename T> bool value(BinaryReader &r, QList<T> *v)
{
    Type e;
    int32_t count = 0;
    if (!r.listBegin(&e, &count))
        return false;
    // The element type is known only after the list header, so field() cannot have checked it. On
    // a mismatch the elements are still consumed to keep the reader aligned, *v stays as it was
    // and the read succeeds; through the optional form of field() the member then holds an empty
    // list rather than nothing.
    if (e != elementType<T>()) {
        // A list of another element type: read past it.
        for (int32_t i = 0; i < count; ++i)
            if (!r.skip(e))
                return false;
        return true;
    }
    v->clear();
    v->reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        // A fresh item for each element: read does not reset its target, so a reused one would
        // carry optional fields over from the element before.
        T item{};
        if (!value(r, &item))
            return false;
        v->append(std::move(item));
    }
    return true;
}

template <typename T> struct IsList : std::false_type {};
// QStringList is an alias of QList<QString> in Qt 6, so lists of guids match here as well.
template <typename T> struct IsList<QList<T>> : std::true_type {};

// The one mapping from member type to wire type, used for writing headers and for checking them on
// read, so both directions agree. Text and bytes share String because the protocol has no separate
// binary type. Unlisted types fall through to Struct, so a new scalar type needs a branch of its
// own.
template <typename T> constexpr Type fieldType()
{
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>)
        return Type::String;
    else if constexpr (std::is_same_v<T, bool>)
        return Type::Bool;
    else if constexpr (std::is_same_v<T, qint32>)
        return Type::I32;
    else if constexpr (std::is_same_v<T, qint64>)
        return Type::I64;
    else if constexpr (IsList<T>::value)
        return Type::List;
    else
        return Type::Struct;
}

// One field into an optional or plain member; a field of another type is read past.
template <typename T> bool field(BinaryReader &r, Type t, std::optional<T> &out)
{
    // Skipping counts as success. If a note's field 10 arrives as I64 instead of I32, its eight
    // bytes are passed over and updateSequenceNum stays unset.
    if (t != fieldType<T>())
        return r.skip(t);
    // Reading into a local keeps out unchanged when the value breaks off half way. If a field
    // occurs twice, the later one replaces the earlier.
    T v{};
    if (!value(r, &v))
        return false;
    out = std::move(v);
    return true;
}

// The form for required members. seen turns true only after a value of the right type was read, so
// a required field sent with another type is skipped here and later reported by required() as
// missing.
template <typename T> bool field(BinaryReader &r, Type t, T &out, bool &seen)
{
    if (t != fieldType<T>())
        return r.skip(t);
    if (!value(r, &out))
        return false;
    seen = true;
    return true;
}

void put(BinaryWriter &w, const QString &v) { w.string(v); }
void put(BinaryWriter &w, const QByteArray &v) { w.binary(v); }
void put(BinaryWriter &w, bool v) { w.boolValue(v); }
void put(BinaryWriter &w, qint32 v) { w.i32(v); }
void put(BinaryWriter &w, qint64 v) { w.i64(v); }
// Catches the records. Their write ends with a stop byte, which is all that separates a nested
// record from the next field of the outer one.
template <typename T> void put(BinaryWriter &w, const T &v) { write(w, v); }
template <typename T> void put(BinaryWriter &w, const QList<T> &v)
{
    // The element type and count stand once in the header; the items follow bare, with no field
    // headers between them.
    w.listBegin(elementType<T>(), int32_t(v.size()));
    for (const T &item : v)
        put(w, item);
}

// An unset optional leaves no trace on the wire, while a set one is written even if it holds 0,
// false or an empty string. Being more specialised, this overload is chosen over the plain one
// below for every optional; that one would label it Struct.
template <typename T> void putField(BinaryWriter &w, int16_t id, const std::optional<T> &v)
{
    if (!v)
        return;
    w.fieldBegin(fieldType<T>(), id);
    put(w, *v);
}

// Plain members are written whatever their value, zero included, which is what lets read insist on
// them.
template <typename T> void putField(BinaryWriter &w, int16_t id, const T &v)
{
    w.fieldBegin(fieldType<T>(), id);
    put(w, v);
}

// Records the missing field's name as the reader's error. Call it after readFields has succeeded,
// since fields may come in any order and absence is certain only at the stop byte.
bool required(BinaryReader &r, bool seen, const char *what)
{
    return seen || r.fail(QStringLiteral("required field %1 missing").arg(QLatin1String(what)));
}

} // namespace

// The id and member pairs here and in the matching read must be changed together; a pair that
// differs is silently skipped or lands in another member. The struct has no opening bytes, so the
// fields simply start and fieldStop ends them.
void write(BinaryWriter &w, const NoteAttributes &v)
{
    putField(w, 19, v.reminderDoneTime);
    putField(w, 20, v.reminderTime);
    putField(w, 22, v.contentClass);
    w.fieldStop();
}

// Fields that do not arrive leave *v as it was, so callers pass a newly made record. A lone stop
// byte is a valid, empty NoteAttributes.
bool read(BinaryReader &r, NoteAttributes *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 19: return field(r, t, v->reminderDoneTime);
        case 20: return field(r, t, v->reminderTime);
        case 22: return field(r, t, v->contentClass);
        default: return r.skip(t);
        }
    });
}

// size and bodyHash are sent as the caller set them; neither is computed from body nor compared
// with it, here or in read.
void write(BinaryWriter &w, const Data &v)
{
    putField(w, 1, v.bodyHash);
    putField(w, 2, v.size);
    putField(w, 3, v.body);
    w.fieldStop();
}

bool read(BinaryReader &r, Data *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, v->bodyHash);
        case 2: return field(r, t, v->size);
        case 3: return field(r, t, v->body);
        default: return r.skip(t);
        }
    });
}

void write(BinaryWriter &w, const ResourceAttributes &v)
{
    putField(w, 10, v.fileName);
    w.fieldStop();
}

bool read(BinaryReader &r, ResourceAttributes *v)
{
    return readFields(r, [&](Type t, int16_t id) { return id == 10 ? field(r, t, v->fileName) : r.skip(t); });
}

void write(BinaryWriter &w, const Resource &v)
{
    putField(w, 1, v.guid);
    putField(w, 2, v.noteGuid);
    // Writes a Struct header with id 3, then the whole of Data with its own stop byte, after which
    // the fields of Resource go on with id 4.
    putField(w, 3, v.data);
    putField(w, 4, v.mime);
    putField(w, 11, v.attributes);
    putField(w, 12, v.updateSequenceNum);
    w.fieldStop();
}

bool read(BinaryReader &r, Resource *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, v->guid);
        case 2: return field(r, t, v->noteGuid);
        case 3: return field(r, t, v->data);
        case 4: return field(r, t, v->mime);
        case 11: return field(r, t, v->attributes);
        case 12: return field(r, t, v->updateSequenceNum);
        default: return r.skip(t);
        }
    });
}

void write(BinaryWriter &w, const Note &v)
{
    putField(w, 1, v.guid);
    putField(w, 2, v.title);
    putField(w, 3, v.content);
    putField(w, 5, v.contentLength);
    putField(w, 6, v.created);
    putField(w, 7, v.updated);
    putField(w, 8, v.deleted);
    putField(w, 9, v.active);
    putField(w, 10, v.updateSequenceNum);
    putField(w, 11, v.notebookGuid);
    // Unset and empty differ on the wire: an unset tagGuids is left out, an empty one goes out as
    // a list with count 0.
    putField(w, 12, v.tagGuids);
    putField(w, 13, v.resources);
    putField(w, 14, v.attributes);
    w.fieldStop();
}

bool read(BinaryReader &r, Note *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, v->guid);
        case 2: return field(r, t, v->title);
        case 3: return field(r, t, v->content);
        case 5: return field(r, t, v->contentLength);
        case 6: return field(r, t, v->created);
        case 7: return field(r, t, v->updated);
        case 8: return field(r, t, v->deleted);
        case 9: return field(r, t, v->active);
        case 10: return field(r, t, v->updateSequenceNum);
        case 11: return field(r, t, v->notebookGuid);
        case 12: return field(r, t, v->tagGuids);
        // The deepest path: each list element is read as a Resource, which in turn reads its Data
        // and ResourceAttributes. A failure in any of them fails the whole note.
        case 13: return field(r, t, v->resources);
        case 14: return field(r, t, v->attributes);
        default: return r.skip(t);
        }
    });
}

// Each flag has three states: unset is not sent, while false is sent as an explicit value, and
// read keeps the two apart.
void write(BinaryWriter &w, const NotebookRestrictions &v)
{
    putField(w, 2, v.noCreateNotes);
    putField(w, 3, v.noUpdateNotes);
    putField(w, 8, v.noUpdateNotebook);
    w.fieldStop();
}

bool read(BinaryReader &r, NotebookRestrictions *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 2: return field(r, t, v->noCreateNotes);
        case 3: return field(r, t, v->noUpdateNotes);
        case 8: return field(r, t, v->noUpdateNotebook);
        default: return r.skip(t);
        }
    });
}

void write(BinaryWriter &w, const Notebook &v)
{
    putField(w, 1, v.guid);
    putField(w, 2, v.name);
    putField(w, 5, v.updateSequenceNum);
    putField(w, 6, v.defaultNotebook);
    putField(w, 12, v.stack);
    putField(w, 17, v.restrictions);
    w.fieldStop();
}

bool read(BinaryReader &r, Notebook *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, v->guid);
        case 2: return field(r, t, v->name);
        case 5: return field(r, t, v->updateSequenceNum);
        case 6: return field(r, t, v->defaultNotebook);
        case 12: return field(r, t, v->stack);
        case 17: return field(r, t, v->restrictions);
        default: return r.skip(t);
        }
    });
}

// Ids belong to one record only: guid is 7 and stack 11 here, against 1 and 12 in Notebook, so
// lines cannot be copied between the two.
void write(BinaryWriter &w, const LinkedNotebook &v)
{
    putField(w, 2, v.shareName);
    putField(w, 7, v.guid);
    putField(w, 8, v.updateSequenceNum);
    putField(w, 11, v.stack);
    w.fieldStop();
}

bool read(BinaryReader &r, LinkedNotebook *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 2: return field(r, t, v->shareName);
        case 7: return field(r, t, v->guid);
        case 8: return field(r, t, v->updateSequenceNum);
        case 11: return field(r, t, v->stack);
        default: return r.skip(t);
        }
    });
}

void write(BinaryWriter &w, const Tag &v)
{
    putField(w, 1, v.guid);
    putField(w, 2, v.name);
    putField(w, 3, v.parentGuid);
    putField(w, 4, v.updateSequenceNum);
    w.fieldStop();
}

bool read(BinaryReader &r, Tag *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, v->guid);
        case 2: return field(r, t, v->name);
        case 3: return field(r, t, v->parentGuid);
        case 4: return field(r, t, v->updateSequenceNum);
        default: return r.skip(t);
        }
    });
}

void write(BinaryWriter &w, const SyncState &v)
{
    putField(w, 1, v.currentTime);
    putField(w, 2, v.fullSyncBefore);
    putField(w, 3, v.updateCount);
    w.fieldStop();
}

bool read(BinaryReader &r, SyncState *v)
{
    // The members are plain and start at 0, so a value alone cannot show whether it was received;
    // these flags can.
    bool a = false, b = false, c = false;
    // The && order matters: required() runs only if the struct was read to its stop byte, so it
    // cannot replace an earlier error. With ids 1 and 2 present and 3 absent, a and b pass and the
    // read fails over updateCount.
    return readFields(r, [&](Type t, int16_t id) {
               switch (id) {
               case 1: return field(r, t, v->currentTime, a);
               case 2: return field(r, t, v->fullSyncBefore, b);
               case 3: return field(r, t, v->updateCount, c);
               default: return r.skip(t);
               }
           })
        && required(r, a, "currentTime") && required(r, b, "fullSyncBefore") && required(r, c, "updateCount");
}

void write(BinaryWriter &w, const SyncChunk &v)
{
    putField(w, 1, v.currentTime);
    putField(w, 2, v.chunkHighUSN);
    putField(w, 3, v.updateCount);
    putField(w, 4, v.notes);
    putField(w, 5, v.notebooks);
    putField(w, 6, v.tags);
    putField(w, 9, v.expungedNotes);
    putField(w, 10, v.expungedNotebooks);
    putField(w, 11, v.expungedTags);
    putField(w, 13, v.linkedNotebooks);
    w.fieldStop();
}

bool read(BinaryReader &r, SyncChunk *v)
{
    // Flags for ids 1 and 3. chunkHighUSN and the lists may be missing, and stay unset when they
    // are.
    bool a = false, c = false;
    return readFields(r, [&](Type t, int16_t id) {
               switch (id) {
               case 1: return field(r, t, v->currentTime, a);
               case 2: return field(r, t, v->chunkHighUSN);
               case 3: return field(r, t, v->updateCount, c);
               case 4: return field(r, t, v->notes);
               case 5: return field(r, t, v->notebooks);
               case 6: return field(r, t, v->tags);
               case 9: return field(r, t, v->expungedNotes);
               case 10: return field(r, t, v->expungedNotebooks);
               case 11: return field(r, t, v->expungedTags);
               case 13: return field(r, t, v->linkedNotebooks);
               default: return r.skip(t);
               }
           })
        && required(r, a, "currentTime") && required(r, c, "updateCount");
}

// Includes left unset are not sent, so the receiver sees no value for them rather than false.
void write(BinaryWriter &w, const SyncChunkFilter &v)
{
    putField(w, 1, v.includeNotes);
    putField(w, 2, v.includeNoteResources);
    putField(w, 3, v.includeNoteAttributes);
    putField(w, 4, v.includeNotebooks);
    putField(w, 5, v.includeTags);
    putField(w, 6, v.includeSearches);
    putField(w, 7, v.includeResources);
    putField(w, 8, v.includeLinkedNotebooks);
    putField(w, 9, v.includeExpunged);
    putField(w, 10, v.includeNoteApplicationDataFullMap);
    putField(w, 12, v.includeResourceApplicationDataFullMap);
    putField(w, 13, v.includeNoteResourceApplicationDataFullMap);
    w.fieldStop();
}

bool read(BinaryReader &r, SyncChunkFilter *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, v->includeNotes);
        case 2: return field(r, t, v->includeNoteResources);
        case 3: return field(r, t, v->includeNoteAttributes);
        case 4: return field(r, t, v->includeNotebooks);
        case 5: return field(r, t, v->includeTags);
        case 6: return field(r, t, v->includeSearches);
        case 7: return field(r, t, v->includeResources);
        case 8: return field(r, t, v->includeLinkedNotebooks);
        case 9: return field(r, t, v->includeExpunged);
        case 10: return field(r, t, v->includeNoteApplicationDataFullMap);
        case 12: return field(r, t, v->includeResourceApplicationDataFullMap);
        case 13: return field(r, t, v->includeNoteResourceApplicationDataFullMap);
        default: return r.skip(t);
        }
    });
}

// errorCode is a plain qint32, not EDAMErrorCode, so a code the enum does not name passes through
// unchanged.
void write(BinaryWriter &w, const UserException &v)
{
    putField(w, 1, v.errorCode);
    putField(w, 2, v.parameter);
    w.fieldStop();
}

bool read(BinaryReader &r, UserException *v)
{
    // Without this flag a missing code would pass as 0, which is no value of EDAMErrorCode.
    bool a = false;
    return readFields(r, [&](Type t, int16_t id) {
               switch (id) {
               case 1: return field(r, t, v->errorCode, a);
               case 2: return field(r, t, v->parameter);
               default: return r.skip(t);
               }
           })
        && required(r, a, "errorCode");
}

void write(BinaryWriter &w, const SystemException &v)
{
    putField(w, 1, v.errorCode);
    putField(w, 2, v.message);
    putField(w, 3, v.rateLimitDuration);
    w.fieldStop();
}

bool read(BinaryReader &r, SystemException *v)
{
    bool a = false;
    return readFields(r, [&](Type t, int16_t id) {
               switch (id) {
               case 1: return field(r, t, v->errorCode, a);
               case 2: return field(r, t, v->message);
               case 3: return field(r, t, v->rateLimitDuration);
               default: return r.skip(t);
               }
           })
        && required(r, a, "errorCode");
}

void write(BinaryWriter &w, const NotFoundException &v)
{
    putField(w, 1, v.identifier);
    putField(w, 2, v.key);
    w.fieldStop();
}

// Neither field is required, so a reply can be of kind NotFound with both identifier and key
// unset.
bool read(BinaryReader &r, NotFoundException *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, v->identifier);
        case 2: return field(r, t, v->key);
        default: return r.skip(t);
        }
    });
}

void write(BinaryWriter &w, const ApplicationException &v)
{
    putField(w, 1, v.message);
    putField(w, 2, v.type);
    w.fieldStop();
}

bool read(BinaryReader &r, ApplicationException *v)
{
    return readFields(r, [&](Type t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, v->message);
        case 2: return field(r, t, v->type);
        default: return r.skip(t);
        }
    });
}

// args must write the argument fields alone, without a stop byte, as the one below closes the
// struct.
QByteArray encodeCall(QByteArrayView method, qint32 sequenceId, const std::function<void(BinaryWriter &)> &args)
{
    BinaryWriter w;
    w.messageBegin(method, km::thrift::MessageType::Call, sequenceId);
    // An empty std::function would throw when called; with none given, the arguments are an empty
    // struct of just the stop byte.
    if (args)
        args(w);
    w.fieldStop();
    return w.take();
}

// resultFields has to write exactly one field, id 0 for success or 1 to 3 for an exception, for
// decodeReply to accept the message.
QByteArray encodeReply(QByteArrayView method, qint32 sequenceId, const std::function<void(BinaryWriter &)> &resultFields)
{
    BinaryWriter w;
    w.messageBegin(method, km::thrift::MessageType::Reply, sequenceId);
    if (resultFields)
        resultFields(w);
    w.fieldStop();
    return w.take();
}

QByteArray encodeApplicationException(QByteArrayView method, qint32 sequenceId, const ApplicationException &e)
{
    BinaryWriter w;
    w.messageBegin(method, km::thrift::MessageType::Exception, sequenceId);
    // The exception is itself the message body and write already ends it with a stop. A further
    // fieldStop, as in the two functions above, would leave one byte over and decodeReply would
    // answer Malformed.
    write(w, e);
    return w.take();
}

// Checks the header first, then the body by message type, then that nothing follows. Each failure
// goes through malformed, so callers look at kind and, for Malformed, at problem.
Reply decodeReply(QByteArrayView bytes, QByteArrayView method, qint32 sequenceId,
                  const std::function<bool(BinaryReader &, Type)> &readSuccess)
{
    Reply out;
    BinaryReader r(bytes);
    // Starts again from an empty Reply because kind and an exception record may already be filled
    // when a later check fails. An empty why means the reader itself failed and its own error text
    // is used.
    auto malformed = [&](const QString &why) {
        out = Reply{};
        out.kind = Reply::Malformed;
        out.problem = why.isEmpty() ? r.error() : why;
        return out;
    };
    QByteArray name;
    km::thrift::MessageType type;
    int32_t seq = 0;
    if (!r.messageBegin(&name, &type, &seq))
        return malformed({});
    if (name != method)
        return malformed(QStringLiteral("reply names another call"));
    // If 7 was sent and 6 comes back, problem reads "reply has sequence id 6, not 7".
    if (seq != sequenceId)
        return malformed(QStringLiteral("reply has sequence id %1, not %2").arg(seq).arg(sequenceId));
    if (type == km::thrift::MessageType::Exception) {
        if (!read(r, &out.application))
            return malformed({});
        out.kind = Reply::Application;
    } else if (type == km::thrift::MessageType::Reply) {
        // Counts the result fields met. Fields 1 to 3 with a type other than Struct are skipped
        // uncounted, so a reply holding nothing else ends as "reply holds no result".
        int results = 0;
        const bool ok = readFields(r, [&](Type t, int16_t id) {
            switch (id) {
            case 0:
                ++results;
                out.kind = Reply::Success;
                // The wire type is passed on unchecked, so readSuccess must test it and consume
                // the value whatever it is. It runs before the remaining checks, and what it
                // stored is valid only if the returned kind is Success.
                return readSuccess(r, t);
            case 1:
                if (t != Type::Struct)
                    return r.skip(t);
                ++results;
                // Set before the record is read, which is harmless: a failed read ends in
                // malformed, which clears it.
                out.kind = Reply::User;
                return read(r, &out.user);
            case 2:
                if (t != Type::Struct)
                    return r.skip(t);
                ++results;
                out.kind = Reply::System;
                return read(r, &out.system);
            case 3:
                if (t != Type::Struct)
                    return r.skip(t);
                ++results;
                out.kind = Reply::NotFound;
                return read(r, &out.notFound);
            default: return r.skip(t);
            }
        });
        if (!ok)
            return malformed({});
        // With two results, kind would merely name the last one read, so the reply is refused
        // instead of picking one.
        if (results != 1)
            return malformed(results == 0 ? QStringLiteral("reply holds no result")
                                          : QStringLiteral("reply holds %1 results").arg(results));
    } else {
        return malformed(QStringLiteral("message type %1 in a reply").arg(int(type)));
    }
    // Applies to replies and exceptions alike; leftover bytes discard a result that was otherwise
    // read in full.
    if (!r.atEnd())
        return malformed(QStringLiteral("%1 bytes after the reply").arg(r.remaining()));
    return out;
}

} // namespace km::evernote
