// The records of the notes service's note store that this program reads and writes, with the
// service's field ids. Optional fields are std::optional; times are milliseconds since 1970.
// Fields of the service not listed here are read past.
#pragma once

#include "sync/evernote/ThriftBinary.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace km::evernote {

using Guid = QString;
using Timestamp = qint64;

// The service's error codes (EDAMUserException and EDAMSystemException errorCode).
enum EDAMErrorCode : qint32 {
    EDAM_UNKNOWN = 1,
    EDAM_BAD_DATA_FORMAT = 2,
    EDAM_PERMISSION_DENIED = 3,
    EDAM_INTERNAL_ERROR = 4,
    EDAM_DATA_REQUIRED = 5,
    EDAM_LIMIT_REACHED = 6,
    EDAM_QUOTA_REACHED = 7,
    EDAM_INVALID_AUTH = 8,
    EDAM_AUTH_EXPIRED = 9,
    EDAM_DATA_CONFLICT = 10,
    EDAM_ENML_VALIDATION = 11,
    EDAM_SHARD_UNAVAILABLE = 12,
    EDAM_LEN_TOO_SHORT = 13,
    EDAM_LEN_TOO_LONG = 14,
    EDAM_TOO_FEW = 15,
    EDAM_TOO_MANY = 16,
    EDAM_UNSUPPORTED_OPERATION = 17,
    EDAM_TAKEN_DOWN = 18,
    EDAM_RATE_LIMIT_REACHED = 19,
    EDAM_BUSINESS_SECURITY_LOGIN_REQUIRED = 20,
    EDAM_DEVICE_LIMIT_REACHED = 21,
};
constexpr qint32 kLastEDAMErrorCode = 28;

struct NoteAttributes {
    std::optional<Timestamp> reminderDoneTime; // 19
    std::optional<Timestamp> reminderTime;     // 20
    std::optional<QString> contentClass;       // 22
    friend bool operator==(const NoteAttributes &, const NoteAttributes &) = default;
};

struct Data {
    std::optional<QByteArray> bodyHash; // 1, MD5 of body
    std::optional<qint32> size;         // 2
    std::optional<QByteArray> body;     // 3
    friend bool operator==(const Data &, const Data &) = default;
};

struct ResourceAttributes {
    std::optional<QString> fileName; // 10
    friend bool operator==(const ResourceAttributes &, const ResourceAttributes &) = default;
};

struct Resource {
    std::optional<Guid> guid;                     // 1
    std::optional<Guid> noteGuid;                 // 2
    std::optional<Data> data;                     // 3
    std::optional<QString> mime;                  // 4
    std::optional<ResourceAttributes> attributes; // 11
    std::optional<qint32> updateSequenceNum;      // 12
    friend bool operator==(const Resource &, const Resource &) = default;
};

struct Note {
    std::optional<Guid> guid;                 // 1
    std::optional<QString> title;             // 2
    std::optional<QString> content;           // 3
    std::optional<qint32> contentLength;      // 5
    std::optional<Timestamp> created;         // 6
    std::optional<Timestamp> updated;         // 7
    std::optional<Timestamp> deleted;         // 8
    std::optional<bool> active;               // 9
    std::optional<qint32> updateSequenceNum;  // 10
    std::optional<Guid> notebookGuid;         // 11
    std::optional<QStringList> tagGuids;      // 12
    std::optional<QList<Resource>> resources; // 13
    std::optional<NoteAttributes> attributes; // 14
    friend bool operator==(const Note &, const Note &) = default;
};

struct NotebookRestrictions {
    std::optional<bool> noCreateNotes;    // 2
    std::optional<bool> noUpdateNotes;    // 3
    std::optional<bool> noUpdateNotebook; // 8
    friend bool operator==(const NotebookRestrictions &, const NotebookRestrictions &) = default;
};

struct Notebook {
    std::optional<Guid> guid;                         // 1
    std::optional<QString> name;                      // 2
    std::optional<qint32> updateSequenceNum;          // 5
    std::optional<bool> defaultNotebook;              // 6
    std::optional<QString> stack;                     // 12
    std::optional<NotebookRestrictions> restrictions; // 17
    friend bool operator==(const Notebook &, const Notebook &) = default;
};

struct LinkedNotebook {
    std::optional<QString> shareName;        // 2
    std::optional<Guid> guid;                // 7
    std::optional<qint32> updateSequenceNum; // 8
    std::optional<QString> stack;            // 11
    friend bool operator==(const LinkedNotebook &, const LinkedNotebook &) = default;
};

struct Tag {
    std::optional<Guid> guid;                // 1
    std::optional<QString> name;             // 2
    std::optional<Guid> parentGuid;          // 3
    std::optional<qint32> updateSequenceNum; // 4
    friend bool operator==(const Tag &, const Tag &) = default;
};

struct SyncState {
    Timestamp currentTime = 0;    // 1, required
    Timestamp fullSyncBefore = 0; // 2, required
    qint32 updateCount = 0;       // 3, required
    friend bool operator==(const SyncState &, const SyncState &) = default;
};

struct SyncChunk {
    Timestamp currentTime = 0;                               // 1, required
    std::optional<qint32> chunkHighUSN;                      // 2
    qint32 updateCount = 0;                                  // 3, required
    std::optional<QList<Note>> notes;                        // 4
    std::optional<QList<Notebook>> notebooks;                // 5
    std::optional<QList<Tag>> tags;                          // 6
    std::optional<QStringList> expungedNotes;                // 9
    std::optional<QStringList> expungedNotebooks;            // 10
    std::optional<QStringList> expungedTags;                 // 11
    std::optional<QList<LinkedNotebook>> linkedNotebooks;    // 13
    friend bool operator==(const SyncChunk &, const SyncChunk &) = default;
};

// Field ids 1-10 and 12-13; 11 (requireNoteContentClass) is never sent.
struct SyncChunkFilter {
    std::optional<bool> includeNotes;                             // 1
    std::optional<bool> includeNoteResources;                     // 2
    std::optional<bool> includeNoteAttributes;                    // 3
    std::optional<bool> includeNotebooks;                         // 4
    std::optional<bool> includeTags;                              // 5
    std::optional<bool> includeSearches;                          // 6
    std::optional<bool> includeResources;                         // 7
    std::optional<bool> includeLinkedNotebooks;                   // 8
    std::optional<bool> includeExpunged;                          // 9
    std::optional<bool> includeNoteApplicationDataFullMap;        // 10
    std::optional<bool> includeResourceApplicationDataFullMap;    // 12
    std::optional<bool> includeNoteResourceApplicationDataFullMap;// 13
    friend bool operator==(const SyncChunkFilter &, const SyncChunkFilter &) = default;
};

struct UserException {
    qint32 errorCode = 0;             // 1, required
    std::optional<QString> parameter; // 2
    friend bool operator==(const UserException &, const UserException &) = default;
};

struct SystemException {
    qint32 errorCode = 0;                    // 1, required
    std::optional<QString> message;          // 2
    std::optional<qint32> rateLimitDuration; // 3, seconds
    friend bool operator==(const SystemException &, const SystemException &) = default;
};

struct NotFoundException {
    std::optional<QString> identifier; // 1
    std::optional<QString> key;        // 2
    friend bool operator==(const NotFoundException &, const NotFoundException &) = default;
};

// The body of a message of type Exception.
struct ApplicationException {
    std::optional<QString> message; // 1
    std::optional<qint32> type;     // 2
    friend bool operator==(const ApplicationException &, const ApplicationException &) = default;
};

// Each record as a struct's fields and its stop byte; read answers false on malformed input
// (a missing required field included) and leaves the reason in the reader.
#define KM_EDAM_RECORD(T)                                                                                   \
    void write(km::thrift::BinaryWriter &w, const T &v);                                                    \
    bool read(km::thrift::BinaryReader &r, T *v);
KM_EDAM_RECORD(NoteAttributes)
KM_EDAM_RECORD(Data)
KM_EDAM_RECORD(ResourceAttributes)
KM_EDAM_RECORD(Resource)
KM_EDAM_RECORD(Note)
KM_EDAM_RECORD(NotebookRestrictions)
KM_EDAM_RECORD(Notebook)
KM_EDAM_RECORD(LinkedNotebook)
KM_EDAM_RECORD(Tag)
KM_EDAM_RECORD(SyncState)
KM_EDAM_RECORD(SyncChunk)
KM_EDAM_RECORD(SyncChunkFilter)
KM_EDAM_RECORD(UserException)
KM_EDAM_RECORD(SystemException)
KM_EDAM_RECORD(NotFoundException)
KM_EDAM_RECORD(ApplicationException)
#undef KM_EDAM_RECORD

// A call message: header, the arguments struct (args writes its fields), stop.
QByteArray encodeCall(QByteArrayView method, qint32 sequenceId,
                      const std::function<void(km::thrift::BinaryWriter &)> &args);

// What a reply message held.
struct Reply {
    enum Kind { Success, User, System, NotFound, Application, Malformed };
    Kind kind = Malformed;
    UserException user;
    SystemException system;
    NotFoundException notFound;
    ApplicationException application;
    QString problem; // Malformed: why
};

// Reads the reply to the call method/sequenceId. readSuccess reads field 0's value of the given
// type. Another name or sequence id, a message type other than reply or exception, no result
// field or more than one, a required field missing or bytes after the message: Malformed.
Reply decodeReply(QByteArrayView bytes, QByteArrayView method, qint32 sequenceId,
                  const std::function<bool(km::thrift::BinaryReader &, km::thrift::Type)> &readSuccess);

// The server side, for the fake note store: a reply of field 0 or an exception field.
QByteArray encodeReply(QByteArrayView method, qint32 sequenceId,
                       const std::function<void(km::thrift::BinaryWriter &)> &resultFields);
QByteArray encodeApplicationException(QByteArrayView method, qint32 sequenceId, const ApplicationException &e);

} // namespace km::evernote
