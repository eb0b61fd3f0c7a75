// Arbitrary bytes as a note store reply, read as each result type the client asks for, and as a
// generic value skipped. A reply read either succeeds or says why not; nothing reads past the
// buffer, and whatever was read writes back without failing.
#include "sync/evernote/EDAMTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace km::evernote;
using km::thrift::BinaryReader;
using km::thrift::BinaryWriter;
using km::thrift::Type;

namespace {

template <typename T> void readAs(QByteArrayView bytes, QByteArrayView method, qint32 seq)
{
    T value;
    const Reply reply = decodeReply(bytes, method, seq, [&](BinaryReader &r, Type t) {
        return t == Type::Struct ? read(r, &value) : r.skip(t);
    });
    if (reply.kind == Reply::Malformed && reply.problem.isEmpty())
        abort();
    if (reply.kind == Reply::Success) {
        BinaryWriter w;
        write(w, value);
        BinaryReader again(w.bytes());
        T back;
        if (!read(again, &back) || !again.atEnd())
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The method name and sequence id the reply claims, so that the body is reached.
    QByteArray method = "getSyncState";
    qint32 seq = 1;
    {
        BinaryReader peek(bytes);
        QByteArray name;
        km::thrift::MessageType type;
        int32_t s = 0;
        if (peek.messageBegin(&name, &type, &s)) {
            method = name;
            seq = s;
        }
    }
    readAs<SyncState>(bytes, method, seq);
    readAs<SyncChunk>(bytes, method, seq);
    readAs<Note>(bytes, method, seq);
    readAs<Notebook>(bytes, method, seq);
    readAs<Tag>(bytes, method, seq);
    BinaryReader generic(bytes);
    if (!generic.skip(Type::Struct) && generic.ok())
        abort();
    return 0;
}
