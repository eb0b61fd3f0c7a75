// The Thrift binary protocol (strict message header, big-endian) written and read by hand.
// BinaryReader never reads past its buffer: every length and element count is checked against
// the bytes left before anything is allocated, nesting is bounded and strings must be UTF-8.
// After the first failure every read answers false and error() says what went wrong.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace km::thrift {

enum class Type : uint8_t {
    Stop = 0,
    Bool = 2,
    Byte = 3,
    Double = 4,
    I16 = 6,
    I32 = 8,
    I64 = 10,
    String = 11,
    Struct = 12,
    Map = 13,
    Set = 14,
    List = 15,
};

enum class MessageType : uint8_t { Call = 1, Reply = 2, Exception = 3, Oneway = 4 };

// True for the value types (not Stop, not the unused codes).
bool isValueType(uint8_t code);

class BinaryWriter {
public:
    void messageBegin(QByteArrayView name, MessageType type, int32_t sequenceId);
    void fieldBegin(Type type, int16_t id);
    void fieldStop();
    void listBegin(Type elementType, int32_t count);
    void setBegin(Type elementType, int32_t count) { listBegin(elementType, count); }
    void mapBegin(Type keyType, Type valueType, int32_t count);

    void boolValue(bool v);
    void byteValue(int8_t v);
    void i16(int16_t v);
    void i32(int32_t v);
    void i64(int64_t v);
    void doubleValue(double v);
    void binary(QByteArrayView v);
    void string(const QString &v) { binary(v.toUtf8()); }

    // A field header and its value.
    void boolField(int16_t id, bool v);
    void i32Field(int16_t id, int32_t v);
    void i64Field(int16_t id, int64_t v);
    void stringField(int16_t id, const QString &v);
    void binaryField(int16_t id, QByteArrayView v);

    const QByteArray &bytes() const { return m_bytes; }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

class BinaryReader {
public:
    static constexpr int kMaximumDepth = 64;

    explicit BinaryReader(QByteArrayView data) : m_data(data) {}

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    qsizetype position() const { return m_pos; }
    bool atEnd() const { return m_pos == m_data.size(); }

    // Only the strict header (0x80 0x01, a zero byte, the type) is accepted.
    bool messageBegin(QByteArray *name, MessageType *type, int32_t *sequenceId);
    // *type Stop at the end of a struct (id then 0).
    bool fieldBegin(Type *type, int16_t *id);
    bool listBegin(Type *elementType, int32_t *count);
    bool setBegin(Type *elementType, int32_t *count) { return listBegin(elementType, count); }
    bool mapBegin(Type *keyType, Type *valueType, int32_t *count);

    // Around the fields of a struct: counts the nesting depth.
    bool structBegin();
    void structEnd();

    bool boolValue(bool *v);
    bool byteValue(int8_t *v);
    bool i16(int16_t *v);
    bool i32(int32_t *v);
    bool i64(int64_t *v);
    bool doubleValue(double *v);
    bool binary(QByteArray *v);
    bool string(QString *v);

    // Reads past one value of any type (nested structs, lists, maps included).
    bool skip(Type type);
    // Marks the reader failed (the first reason stays) and answers false.
    bool fail(const QString &why);

private:
    bool need(qsizetype n);
    // A binary's or string's length, read and checked against what is left.
    bool lengthOfBytes(int32_t *length);
    template <typename T> bool bigEndian(T *v);
    bool checkCount(int32_t count, qsizetype perElement);
    static qsizetype minimumSize(Type type);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    int m_depth = 0;
    QString m_error;
};

} // namespace km::thrift
