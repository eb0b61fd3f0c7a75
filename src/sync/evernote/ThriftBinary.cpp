#include "sync/evernote/ThriftBinary.h"

#include <QStringDecoder>
#include <cstring>

namespace km::thrift {

namespace {

template <typename T> void putBig(QByteArray &out, T v)
{
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    char buf[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        buf[i] = char((u >> (8 * (sizeof(T) - 1 - i))) & 0xff);
    out.append(buf, qsizetype(sizeof(T)));
}

template <typename T> T getBig(const char *p)
{
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u = U((u << 8) | U(static_cast<unsigned char>(p[i])));
    return static_cast<T>(u);
}

} // namespace

bool isValueType(uint8_t code)
{
    switch (code) {
    case 2: case 3: case 4: case 6: case 8: case 10: case 11: case 12: case 13: case 14: case 15:
        return true;
    default:
        return false;
    }
}

void BinaryWriter::messageBegin(QByteArrayView name, MessageType type, int32_t sequenceId)
{
    putBig<int32_t>(m_bytes, int32_t(0x80010000u | uint32_t(type)));
    binary(name);
    putBig<int32_t>(m_bytes, sequenceId);
}

void BinaryWriter::fieldBegin(Type type, int16_t id)
{
    m_bytes.append(char(type));
    putBig<int16_t>(m_bytes, id);
}

void BinaryWriter::fieldStop() { m_bytes.append(char(0)); }

void BinaryWriter::listBegin(Type elementType, int32_t count)
{
    m_bytes.append(char(elementType));
    putBig<int32_t>(m_bytes, count);
}

void BinaryWriter::mapBegin(Type keyType, Type valueType, int32_t count)
{
    m_bytes.append(char(keyType));
    m_bytes.append(char(valueType));
    putBig<int32_t>(m_bytes, count);
}

void BinaryWriter::boolValue(bool v) { m_bytes.append(char(v ? 1 : 0)); }
void BinaryWriter::byteValue(int8_t v) { m_bytes.append(char(v)); }
void BinaryWriter::i16(int16_t v) { putBig<int16_t>(m_bytes, v); }
void BinaryWriter::i32(int32_t v) { putBig<int32_t>(m_bytes, v); }
void BinaryWriter::i64(int64_t v) { putBig<int64_t>(m_bytes, v); }

void BinaryWriter::doubleValue(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putBig<uint64_t>(m_bytes, bits);
}

void BinaryWriter::binary(QByteArrayView v)
{
    putBig<int32_t>(m_bytes, int32_t(v.size()));
    m_bytes.append(v.data(), v.size());
}

void BinaryWriter::boolField(int16_t id, bool v)
{
    fieldBegin(Type::Bool, id);
    boolValue(v);
}

void BinaryWriter::i32Field(int16_t id, int32_t v)
{
    fieldBegin(Type::I32, id);
    i32(v);
}

void BinaryWriter::i64Field(int16_t id, int64_t v)
{
    fieldBegin(Type::I64, id);
    i64(v);
}

void BinaryWriter::stringField(int16_t id, const QString &v)
{
    fieldBegin(Type::String, id);
    string(v);
}

void BinaryWriter::binaryField(int16_t id, QByteArrayView v)
{
    fieldBegin(Type::String, id);
    binary(v);
}

bool BinaryReader::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why.isEmpty() ? QStringLiteral("malformed message") : why;
    return false;
}

bool BinaryReader::need(qsizetype n)
{
    if (!ok())
        return false;
    if (n < 0 || n > remaining())
        return fail(QStringLiteral("truncated at byte %1").arg(m_pos));
    return true;
}

qsizetype BinaryReader::minimumSize(Type type)
{
    switch (type) {
    case Type::Bool: case Type::Byte: return 1;
    case Type::I16: return 2;
    case Type::I32: return 4;
    case Type::Double: case Type::I64: return 8;
    case Type::String: return 4;
    case Type::Struct: return 1;
    case Type::Map: return 6;
    case Type::Set: case Type::List: return 5;
    case Type::Stop: break;
    }
    return 1;
}

bool BinaryReader::checkCount(int32_t count, qsizetype perElement)
{
    if (count < 0)
        return fail(QStringLiteral("negative count %1").arg(count));
    if (qint64(count) * perElement > remaining())
        return fail(QStringLiteral("count %1 exceeds the %2 bytes left").arg(count).arg(remaining()));
    return true;
}

bool BinaryReader::messageBegin(QByteArray *name, MessageType *type, int32_t *sequenceId)
{
    int32_t header = 0;
    if (!i32(&header))
        return false;
    if ((uint32_t(header) & 0xffff0000u) != 0x80010000u)
        return fail(QStringLiteral("not a strict binary message header"));
    if ((uint32_t(header) & 0xff00u) != 0)
        return fail(QStringLiteral("bad message header"));
    const uint8_t t = uint8_t(header & 0xff);
    if (t < 1 || t > 4)
        return fail(QStringLiteral("message type %1").arg(t));
    QByteArray n;
    if (!binary(&n) || !i32(sequenceId))
        return false;
    *name = n;
    *type = MessageType(t);
    return true;
}

bool BinaryReader::fieldBegin(Type *type, int16_t *id)
{
    if (!need(1))
        return false;
    const uint8_t t = uint8_t(m_data[m_pos]);
    if (t == 0) {
        ++m_pos;
        *type = Type::Stop;
        *id = 0;
        return true;
    }
    if (!isValueType(t))
        return fail(QStringLiteral("field type %1").arg(t));
    if (!need(3))
        return false;
    ++m_pos;
    *type = Type(t);
    return i16(id);
}

bool BinaryReader::listBegin(Type *elementType, int32_t *count)
{
    if (!need(5))
        return false;
    const uint8_t t = uint8_t(m_data[m_pos]);
    if (!isValueType(t))
        return fail(QStringLiteral("element type %1").arg(t));
    ++m_pos;
    *elementType = Type(t);
    return i32(count) && checkCount(*count, minimumSize(*elementType));
}

bool BinaryReader::mapBegin(Type *keyType, Type *valueType, int32_t *count)
{
    if (!need(6))
        return false;
    const uint8_t k = uint8_t(m_data[m_pos]);
    const uint8_t v = uint8_t(m_data[m_pos + 1]);
    if (!isValueType(k) || !isValueType(v))
        return fail(QStringLiteral("map types %1, %2").arg(k).arg(v));
    m_pos += 2;
    *keyType = Type(k);
    *valueType = Type(v);
    return i32(count) && checkCount(*count, minimumSize(*keyType) + minimumSize(*valueType));
}

bool BinaryReader::structBegin()
{
    if (!ok())
        return false;
    if (m_depth >= kMaximumDepth)
        return fail(QStringLiteral("nested deeper than %1").arg(kMaximumDepth));
    ++m_depth;
    return true;
}

void BinaryReader::structEnd()
{
    if (m_depth > 0)
        --m_depth;
}

bool BinaryReader::boolValue(bool *v)
{
    if (!need(1))
        return false;
    *v = m_data[m_pos++] != 0;
    return true;
}

bool BinaryReader::byteValue(int8_t *v)
{
    if (!need(1))
        return false;
    *v = int8_t(m_data[m_pos++]);
    return true;
}

template <typename T> bool BinaryReader::bigEndian(T *v)
{
    if (!need(qsizetype(sizeof(T))))
        return false;
    *v = getBig<T>(m_data.data() + m_pos);
    m_pos += qsizetype(sizeof(T));
    return true;
}

bool BinaryReader::i16(int16_t *v) { return bigEndian(v); }
bool BinaryReader::i32(int32_t *v) { return bigEndian(v); }
bool BinaryReader::i64(int64_t *v) { return bigEndian(v); }

bool BinaryReader::doubleValue(double *v)
{
    int64_t bits = 0;
    if (!i64(&bits))
        return false;
    std::memcpy(v, &bits, sizeof *v);
    return true;
}

bool BinaryReader::lengthOfBytes(int32_t *length)
{
    if (!i32(length))
        return false;
    if (*length < 0)
        return fail(QStringLiteral("negative length %1").arg(*length));
    return need(*length);
}

bool BinaryReader::binary(QByteArray *v)
{
    int32_t length = 0;
    if (!lengthOfBytes(&length))
        return false;
    *v = QByteArray(m_data.data() + m_pos, length);
    m_pos += length;
    return true;
}

bool BinaryReader::string(QString *v)
{
    QByteArray bytes;
    if (!binary(&bytes))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return fail(QStringLiteral("string is not UTF-8"));
    *v = std::move(text);
    return true;
}

bool BinaryReader::skip(Type type)
{
    if (!ok())
        return false;
    switch (type) {
    case Type::Bool: case Type::Byte: return need(1) && (++m_pos, true);
    case Type::I16: return need(2) && (m_pos += 2, true);
    case Type::I32: return need(4) && (m_pos += 4, true);
    case Type::Double: case Type::I64: return need(8) && (m_pos += 8, true);
    case Type::String: {
        int32_t length = 0;
        if (!lengthOfBytes(&length))
            return false;
        m_pos += length;
        return true;
    }
    case Type::Struct: {
        if (!structBegin())
            return false;
        for (;;) {
            Type t;
            int16_t id;
            if (!fieldBegin(&t, &id))
                return false;
            if (t == Type::Stop)
                break;
            if (!skip(t))
                return false;
        }
        structEnd();
        return true;
    }
    case Type::Map: {
        Type k, v;
        int32_t count = 0;
        if (!mapBegin(&k, &v, &count) || !structBegin())
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (!skip(k) || !skip(v))
                return false;
        structEnd();
        return true;
    }
    case Type::Set: case Type::List: {
        Type e;
        int32_t count = 0;
        if (!listBegin(&e, &count) || !structBegin())
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (!skip(e))
                return false;
        structEnd();
        return true;
    }
    case Type::Stop: break;
    }
    return fail(QStringLiteral("cannot skip type %1").arg(int(type)));
}

} // namespace km::thrift
