// The codec against messages written by python3-thrift's TBinaryProtocol (golden/make_golden.py),
// and against hostile input.
#include "sync/evernote/EDAMTypes.h"
#include "sync/evernote/ThriftBinary.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

using namespace km::evernote;
using km::thrift::BinaryReader;
using km::thrift::BinaryWriter;
using km::thrift::Type;

namespace {

// Checks the codec in both directions. Calls built by call and recordArg from fixed sample records
// must equal the bytes in golden.txt, and replies from the same table must decode into those
// samples through decodeReply. The table is loaded by golden as a map from entry name to raw
// bytes, so the samples here and the values the script writes have to change together. Further
// tests run a record through writer and reader, rerun the script to compare its output with the
// file, and feed decodeReply damaged replies that must come back as Malformed with a problem text.
QMap<QString, QByteArray> golden()
{
    QMap<QString, QByteArray> out;
    QFile f(QStringLiteral(KM_EVERNOTE_GOLDEN_DIR "/golden.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray &line : f.readAll().split('\n')) {
        // A line is a name, one space and hex. Requiring the space past position 0 drops the empty
        // piece that split leaves after a final newline, as well as lines with no name.
        const qsizetype sp = line.indexOf(' ');
        if (sp > 0)
            out.insert(QString::fromLatin1(line.left(sp)), QByteArray::fromHex(line.mid(sp + 1)));
    }
    return out;
}

Tag sampleTag() { return Tag{QStringLiteral("g-tag"), QStringLiteral("Work"), QStringLiteral("g-parent"), 12}; }

Notebook sampleNotebook()
{
    Notebook n;
    n.guid = QStringLiteral("g-nb");
    n.name = QStringLiteral("Inbox");
    n.updateSequenceNum = 7;
    n.defaultNotebook = true;
    n.stack = QStringLiteral("Stack");
    n.restrictions = NotebookRestrictions{false, true, false};
    return n;
}

Note sampleNote()
{
    Resource r;
    r.guid = QStringLiteral("g-res");
    r.noteGuid = QStringLiteral("g-note");
    // The literal is split after \xff because a hex escape takes as many hex digits as follow, so
    // "\xffA" would be read as one escape. The explicit length 3 keeps the leading zero byte, at
    // which a plain C string would end.
    r.data = Data{QByteArray::fromHex("00112233445566778899aabbccddeeff"), 3, QByteArray("\x00\xff" "A", 3)};
    r.mime = QStringLiteral("image/jpeg");
    r.attributes = ResourceAttributes{QStringLiteral("photo.jpg")};
    r.updateSequenceNum = 30;
    Note n;
    n.guid = QStringLiteral("g-note");
    // The accented letter takes two bytes in UTF-8, so this title is 9 characters but 10 bytes. A
    // string length counted in characters would not match the table.
    n.title = QStringLiteral("Caf\u00e9 plan");
    n.content = QStringLiteral("<en-note>hi</en-note>");
    // Matches the content above: 9 characters of opening tag, 2 of text and 10 of closing tag.
    n.contentLength = 21;
    n.created = 1700000000000;
    n.updated = 1700000001000;
    n.deleted = 1700000002000;
    n.active = true;
    n.updateSequenceNum = 31;
    n.notebookGuid = QStringLiteral("g-nb");
    n.tagGuids = QStringList{QStringLiteral("g-tag"), QStringLiteral("g-tag2")};
    n.resources = QList<Resource>{r};
    n.attributes = NoteAttributes{1700000003000, 1700000004000, QStringLiteral("x.todo")};
    return n;
}

// Builds a whole call with sequence id 1 and the token "tok" as field 1, which all the calls
// compared here begin with. The optional args callback adds the remaining fields, so its ids start
// at 2. Neither callback writes the stop byte that closes the arguments.
QByteArray call(const char *method, const std::function<void(BinaryWriter &)> &args = {})
{
    return encodeCall(method, 1, [&](BinaryWriter &w) {
        w.stringField(1, QStringLiteral("tok"));
        if (args)
            args(w);
    });
}

template <typename T> std::function<void(BinaryWriter &)> recordArg(const T &v)
{
    // Captures the record by value, because the returned function may run after the reference
    // passed in has ended. The field header must come first: write produces the record's content,
    // not the field it sits in.
    return [v](BinaryWriter &w) {
        w.fieldBegin(Type::Struct, 2);
        write(w, v);
    };
}

} // namespace

TEST(ThriftCodec, CallsMatchTheReferenceEncoder)
{
    const auto g = golden();
    // A missing name would only give an empty value from the map, so the size is checked first.
    // The 21 entries are the 13 calls compared below and the 8 replies decoded in a later test.
    ASSERT_EQ(g.size(), 21);
    // Spelled out so that one call is checked without the table: 80010001 is version and call
    // type, 0000000c the name length 12, then the name, sequence id 00000001, field 0b 0001
    // (string, id 1) of length 3 holding "tok", and the stop byte 00.
    EXPECT_EQ(call("getSyncState").toHex(),
              "800100010000000c67657453796e635374617465000000010b000100000003746f6b00");
    SyncChunkFilter filter;
    filter.includeNotes = true;
    filter.includeNoteResources = false;
    filter.includeNoteAttributes = true;
    filter.includeNotebooks = true;
    filter.includeTags = true;
    filter.includeSearches = false;
    filter.includeResources = false;
    filter.includeLinkedNotebooks = false;
    filter.includeExpunged = true;
    filter.includeNoteApplicationDataFullMap = false;
    filter.includeResourceApplicationDataFullMap = false;
    filter.includeNoteResourceApplicationDataFullMap = false;
    const QList<std::pair<QString, QByteArray>> cases{
        {"call_getSyncState", call("getSyncState")},
        {"call_getFilteredSyncChunk", call("getFilteredSyncChunk", [&](BinaryWriter &w) {
             w.i32Field(2, 5);
             w.i32Field(3, 128);
             w.fieldBegin(Type::Struct, 4);
             write(w, filter);
         })},
        {"call_listTags", call("listTags")},
        {"call_listNotebooks", call("listNotebooks")},
        {"call_getDefaultNotebook", call("getDefaultNotebook")},
        {"call_getNote", call("getNote", [](BinaryWriter &w) {
             w.stringField(2, QStringLiteral("g-note"));
             w.boolField(3, true);
             w.boolField(4, true);
             w.boolField(5, false);
             w.boolField(6, false);
         })},
        {"call_createTag", call("createTag", recordArg(sampleTag()))},
        {"call_updateTag", call("updateTag", recordArg(sampleTag()))},
        {"call_createNotebook", call("createNotebook", recordArg(sampleNotebook()))},
        {"call_updateNotebook", call("updateNotebook", recordArg(sampleNotebook()))},
        {"call_createNote", call("createNote", recordArg(sampleNote()))},
        {"call_updateNote", call("updateNote", recordArg(sampleNote()))},
        {"call_deleteNote", call("deleteNote", [](BinaryWriter &w) { w.stringField(2, QStringLiteral("g-note")); })},
    };
    // Both sides are compared as hex so that a mismatch prints as readable text next to the
    // entry's name.
    for (const auto &[name, bytes] : cases)
        EXPECT_EQ(bytes.toHex(), g.value(name).toHex()) << name.toStdString();
}

TEST(ThriftCodec, RecordsRoundTripThroughTheirOwnCodec)
{
    // Shows that writer and reader agree with each other, which the table alone does not show for
    // a record read back from our own bytes. The atEnd check catches a reader that stops early yet
    // returns true.
    BinaryWriter w;
    write(w, sampleNote());
    BinaryReader r(w.bytes());
    Note back;
    ASSERT_TRUE(read(r, &back)) << r.error().toStdString();
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(back, sampleNote());
}

TEST(ThriftCodec, ReadsReferenceRepliesPastUnknownFieldsOfEveryType)
{
    const auto g = golden();
    SyncState state;
    // The callback receives the wire type of the result and has to check it before reading, since
    // the bytes mean something else under another type. The 3 is the sequence id expected in the
    // reply.
    Reply reply = decodeReply(g.value("reply_getSyncState"), "getSyncState", 3,
                              [&](BinaryReader &r, Type t) { return t == Type::Struct && read(r, &state); });
    ASSERT_EQ(reply.kind, Reply::Success) << reply.problem.toStdString();
    EXPECT_EQ(state, (SyncState{1700000000000, 1600000000000, 4321}));

    SyncChunk chunk;
    reply = decodeReply(g.value("reply_getFilteredSyncChunk"), "getFilteredSyncChunk", 3,
                        [&](BinaryReader &r, Type t) { return t == Type::Struct && read(r, &chunk); });
    ASSERT_EQ(reply.kind, Reply::Success) << reply.problem.toStdString();
    EXPECT_EQ(chunk.currentTime, 1700000000000);
    EXPECT_EQ(chunk.chunkHighUSN, 99);
    EXPECT_EQ(chunk.updateCount, 120);
    // These lists may be absent from a chunk, so they are asserted before being dereferenced. The
    // value(0) calls below return a default record for an empty list, which then fails the
    // comparison instead of reading out of range.
    ASSERT_TRUE(chunk.notes && chunk.notebooks && chunk.tags && chunk.linkedNotebooks);
    EXPECT_EQ(chunk.notes->value(0), sampleNote());
    EXPECT_EQ(chunk.notebooks->value(0), sampleNotebook());
    EXPECT_EQ(chunk.tags->value(0), sampleTag());
    EXPECT_EQ(chunk.expungedNotes, QStringList{"x-note"});
    EXPECT_EQ(chunk.expungedNotebooks, QStringList{"x-nb"});
    EXPECT_EQ(chunk.expungedTags, (QStringList{"x-tag1", "x-tag2"}));
    EXPECT_EQ(chunk.linkedNotebooks->value(0), (LinkedNotebook{"Shared", "g-ln", 4, "LS"}));

    QList<Tag> tags;
    // A list result has no record type of its own, so the callback reads the element header and
    // then the tags one by one. It has to consume exactly n elements, or decoding would go on in
    // the middle of a tag.
    reply = decodeReply(g.value("reply_listTags"), "listTags", 3, [&](BinaryReader &r, Type t) {
        Type e;
        int32_t n = 0;
        if (t != Type::List || !r.listBegin(&e, &n))
            return false;
        for (int32_t i = 0; i < n; ++i) {
            Tag tag;
            if (!read(r, &tag))
                return false;
            tags.append(tag);
        }
        return true;
    });
    ASSERT_EQ(reply.kind, Reply::Success) << reply.problem.toStdString();
    // Asserted, not just expected, because tags[1] below would index past the end of a shorter
    // list.
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[1].name, QStringLiteral("Home"));

    int32_t usn = 0;
    reply = decodeReply(g.value("reply_deleteNote"), "deleteNote", 3,
                        [&](BinaryReader &r, Type t) { return t == Type::I32 && r.i32(&usn); });
    ASSERT_EQ(reply.kind, Reply::Success);
    EXPECT_EQ(usn, 42);

    // Refuses any result, as the four replies below are expected to carry an exception, which
    // decodeReply reports by kind with the matching member filled in.
    const auto none = [](BinaryReader &, Type) { return false; };
    reply = decodeReply(g.value("reply_userException"), "getSyncState", 3, none);
    ASSERT_EQ(reply.kind, Reply::User);
    EXPECT_EQ(reply.user, (UserException{9, QStringLiteral("authenticationToken")}));
    reply = decodeReply(g.value("reply_systemException"), "getSyncState", 3, none);
    ASSERT_EQ(reply.kind, Reply::System);
    EXPECT_EQ(reply.system, (SystemException{19, QStringLiteral("slow down"), 60}));
    reply = decodeReply(g.value("reply_notFoundException"), "getNote", 3, none);
    ASSERT_EQ(reply.kind, Reply::NotFound);
    EXPECT_EQ(reply.notFound, (NotFoundException{QStringLiteral("Note.guid"), QStringLiteral("g-x")}));
    reply = decodeReply(g.value("reply_applicationException"), "getSyncState", 3, none);
    ASSERT_EQ(reply.kind, Reply::Application);
    EXPECT_EQ(reply.application, (ApplicationException{QStringLiteral("Invalid method name: 'getSyncState'"), 1}));
}

// The checked-in table is what the reference encoder writes today.
TEST(ThriftCodec, GoldenTableIsCurrent)
{
    // One process object runs twice: first an import as a probe, then the script. A missing
    // interpreter or a failed import skips the test, while a script that does not finish in time
    // fails it.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import thrift")});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        GTEST_SKIP() << "python3-thrift is not installed";
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KM_EVERNOTE_GOLDEN_DIR "/make_golden.py")});
    ASSERT_TRUE(python.waitForFinished(60000));
    QFile f(QStringLiteral(KM_EVERNOTE_GOLDEN_DIR "/golden.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte, including order and line ends. A script that breaks off also shows
    // up here, as output that differs from the file.
    EXPECT_EQ(python.readAllStandardOutput(), f.readAll());
}

namespace {

// A reply header for getSyncState, sequence id 1.
QByteArray header(uint8_t type = 2, const QByteArray &name = "getSyncState", int32_t seq = 1)
{
    // Writes the message header alone, so callers append the result struct with its stop byte. The
    // cast lets a case use type numbers that are not replies, such as 0 or 4.
    BinaryWriter w;
    w.messageBegin(name, km::thrift::MessageType(type), seq);
    return w.bytes();
}

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

} // namespace

TEST(ThriftCodec, HostileRepliesFailCleanly)
{
    // A result in field 0 (0c0000) holding a struct with fields 1, 2 and 3 set to 1, 2 and 3, its
    // stop byte, and then the stop byte of the enclosing result.
    const QByteArray ok = header() + hex("0c0000" "0a000100000000000000010a000200000000000000020800030000000300" "00");
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // Opens 1000 structs inside the result and closes none, at three bytes a level, so a reader
    // that recursed without a limit would go as deep as the input tells it.
    QByteArray deep = header() + hex("0c0000");
    for (int i = 0; i < 1000; ++i)
        deep += hex("0c0001");
    // Many cases use field id 0063, 99, which the result does not know, so the bad value is met
    // while passing over an unknown field. The counts claim far more than the bytes hold: 00100000
    // is 1048576 map entries with one byte left. In c328 the first byte announces a two-byte
    // character and the second cannot continue it.
    const QList<Case> cases{
        {"empty", {}},
        {"old header form", hex("0000000c") + "getSyncState" + hex("01" "00000001" "00")},
        {"call type", header(1) + hex("00")},
        {"oneway type", header(4) + hex("00")},
        {"type 0", header(0) + hex("00")},
        {"other name", header(2, "listTags") + ok.mid(header().size())},
        {"other sequence id", header(2, "getSyncState", 2) + ok.mid(header().size())},
        {"no result field", header() + hex("00")},
        {"two results", header() + hex("0c0001" "0800010000000900" "0c0002" "0800010000001300" "00")},
        {"required field missing", header() + hex("0c0000" "0a00010000000000000001" "00" "00")},
        {"string length past the end", header() + hex("0b0063" "7fffffff" "41" "00")},
        {"negative string length", header() + hex("0b0063" "ffffffff" "00")},
        {"negative list count", header() + hex("0f0063" "08" "ffffffff" "00")},
        {"2^31 elements claimed in 10 bytes", header() + hex("0f0063" "0c" "7fffffff" "0000000000")},
        {"map count past the end", header() + hex("0d0063" "0b0b" "00100000" "00")},
        {"nesting 1000 deep", deep},
        {"field type 1", header() + hex("010063" "00")},
        {"field type 5", header() + hex("050063" "00")},
        {"field type 7", header() + hex("070063" "00")},
        {"field type 9", header() + hex("090063" "00")},
        {"field type 16", header() + hex("100063" "00")},
        {"field type 17", header() + hex("110063" "00")},
        {"list of type 0", header() + hex("0f0063" "00" "00000001" "00")},
        {"invalid UTF-8", header() + hex("0c0000" "0b0063" "00000002" "c328" "00" "00")},
        {"bytes after the message", ok + hex("00")},
    };
    // Every prefix of a valid reply is truncated.
    for (qsizetype n = 0; n < ok.size(); ++n) {
        // The longest prefix lacks just the final stop byte: the callback can read its whole
        // struct there, and the reply must still be refused.
        const Reply r = decodeReply(ok.left(n), "getSyncState", 1, [](BinaryReader &r, Type t) {
            SyncState s;
            return t == Type::Struct && read(r, &s);
        });
        EXPECT_EQ(r.kind, Reply::Malformed) << "prefix " << n;
    }
    SyncState good;
    // The control: were the base reply itself unreadable, the refusals around it would prove
    // nothing.
    ASSERT_EQ(decodeReply(ok, "getSyncState", 1, [&](BinaryReader &r, Type) { return read(r, &good); }).kind,
              Reply::Success);
    for (const Case &c : cases) {
        SyncState s;
        // Passes over a result that is not a struct instead of refusing it, so that a refusal does
        // not come merely from the callback disliking the type.
        const Reply r = decodeReply(c.bytes, "getSyncState", 1, [&](BinaryReader &rd, Type t) {
            return t == Type::Struct ? read(rd, &s) : rd.skip(t);
        });
        EXPECT_EQ(r.kind, Reply::Malformed) << c.what;
        EXPECT_FALSE(r.problem.isEmpty()) << c.what;
    }
}
