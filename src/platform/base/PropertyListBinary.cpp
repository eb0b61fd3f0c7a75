// The binary property-list reader ("bplist00"): a header, the objects, an offset table giving
// each object's position, and a 32-byte trailer (offset and reference widths, object count, top
// object, offset table position). Containers hold references (indexes into the offset table).
// Every width, count, offset and reference is checked against the data before it is used.
#include "platform/base/PropertyList.h"

#include "platform/base/Date.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace km {

namespace {

// Length of the signature with its version digits, and so the lowest offset an object can have.
constexpr qint64 kHeaderSize = 8;
constexpr qint64 kTrailerSize = 32;

// Decodes by recursion from the top object, following references through the offset table. The
// first error stays in err and makes each later object() call return at once. The input is not
// copied, so the byte array must outlive the reader.
class BinaryReader {
public:
    BinaryReader(const QByteArray &bytes, const PropertyListLimits &limits)
        : p(reinterpret_cast<const uchar *>(bytes.constData())), size(bytes.size()), elementsLeft(limits.maximumElements)
    {
    }

    QVariant run(Error *error)
    {
        QVariant root;
        if (readTrailer())
            root = object(topObject, 0);
        if (!err.isNull()) {
            if (error)
                *error = err;
            return {};
        }
        return root;
    }

private:
    // Borrowed from the caller's array. Each read through it needs a bounds check first, by fits()
    // or by the checks on the trailer and table.
    const uchar *p;
    qint64 size;
    qint64 elementsLeft;
    int offsetSize = 0;
    int refSize = 0;
    quint64 objectCount = 0;
    quint64 topObject = 0;
    qint64 tableOffset = 0; // objects lie in [kHeaderSize, tableOffset)
    std::vector<bool> open; // containers being read, to refuse cycles
    Error err;

    bool fail(const QString &why)
    {
        // Keeps the first error. The false result lets the checks in readTrailer() and count()
        // return it directly.
        if (err.isNull())
            err = PropertyList::makeError(PropertyList::MalformedError,
                                          QStringLiteral("Not a valid binary property list: %1.").arg(why));
        return false;
    }
    QVariant malformed(const QString &why)
    {
        // The same for functions that return a value: a null QVariant, with the reason in err.
        fail(why);
        return {};
    }

    // Big-endian unsigned integer of n (1..8) bytes at pos; the caller has checked the bounds.
    quint64 uintAt(qint64 pos, int n) const
    {
        // Appends one byte at a time: 0x01 0x02 gives 1, then 1 * 256 + 2 = 258. This works the
        // same on any host byte order and without alignment.
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[pos + i];
        return v;
    }

    // Whether [pos, pos + n) lies inside the object area.
    bool fits(qint64 pos, quint64 n) const { return pos <= tableOffset && n <= quint64(tableOffset - pos); }

    bool readTrailer()
    {
        // At least 8 + 1 + 32 = 41 bytes are needed. This comes first because the reads of the
        // version and the trailer below rely on it.
        if (size < kHeaderSize + 1 + kTrailerSize || std::memcmp(p, "bplist", 6) != 0)
            return fail(QStringLiteral("too short for a header, an object and a trailer"));
        // Sets err directly, as fail() would report malformed data instead of an unsupported
        // version.
        if (p[6] != '0' || p[7] != '0') {
            err = PropertyList::makeError(PropertyList::BinaryFormatError,
                                          QStringLiteral("Binary property lists of version \"%1\" are not supported.")
                                              .arg(QString::fromLatin1(reinterpret_cast<const char *>(p) + 6, 2).toHtmlEscaped()));
            return false;
        }
        const qint64 t = size - kTrailerSize;
        offsetSize = p[t + 6];
        refSize = p[t + 7];
        objectCount = uintAt(t + 8, 8);
        topObject = uintAt(t + 16, 8);
        const quint64 table = uintAt(t + 24, 8);
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
            return fail(QStringLiteral("offsets of %1 bytes or references of %2 bytes").arg(offsetSize).arg(refSize));
        // Compared as unsigned numbers, so a huge value cannot turn negative in the cast below.
        // The lower bound leaves at least one byte for an object.
        if (table < quint64(kHeaderSize + 1) || table > quint64(t))
            return fail(QStringLiteral("the offset table lies outside the data"));
        tableOffset = qint64(table);
        // Divides the available space instead of multiplying the count, which could overflow. With
        // 20 bytes between table and trailer and offsets of 2 bytes, at most 10 objects are
        // accepted. This also limits the size of the vector allocated below to what the input can
        // hold.
        if (objectCount == 0 || objectCount > quint64(t - tableOffset) / quint64(offsetSize))
            return fail(QStringLiteral("the offset table cannot hold %1 objects").arg(objectCount));
        if (topObject >= objectCount)
            return fail(QStringLiteral("the top object is not in the offset table"));
        open.assign(objectCount, false);
        return true;
    }

    // A count in the marker's low nibble, or (0xF) in the integer object that follows it.
    bool count(qint64 pos, int low, quint64 *n, qint64 *start)
    {
        // Marker 0x53 gives a count of 3, with the content one byte on. The bytes 0x5F 0x10 0x14
        // carry the count apart: width 1, value 20, content at pos + 3.
        if (low != 0xF) {
            *n = quint64(low);
            *start = pos + 1;
            return true;
        }
        if (!fits(pos + 1, 1))
            return fail(QStringLiteral("a count runs past the objects"));
        const int marker = p[pos + 1];
        const int width = 1 << (marker & 0xF);
        if ((marker >> 4) != 0x1 || width > 8 || !fits(pos + 2, quint64(width)))
            return fail(QStringLiteral("a count that is not an integer"));
        *n = uintAt(pos + 2, width);
        // Eight-byte integers are signed in this format and shorter ones are not, so only this
        // width can hold a negative count.
        if (width == 8 && *n > quint64(std::numeric_limits<qint64>::max()))
            return fail(QStringLiteral("a negative count"));
        *start = pos + 2 + width;
        return true;
    }

    QVariant object(quint64 ref, int depth)
    {
        // Once an error is set, the remaining elements of the open containers are not decoded.
        if (!err.isNull())
            return {};
        // Counted per use, not per stored object. Otherwise a chain of 30 arrays, each referring
        // twice to the next, would unfold to about 2^30 values from very few bytes.
        if (--elementsLeft < 0) {
            err = PropertyList::makeError(PropertyList::TooLargeError, QStringLiteral("The property list holds more values than the limit."));
            return {};
        }
        if (ref >= objectCount)
            return malformed(QStringLiteral("a reference to object %1 of %2").arg(ref).arg(objectCount));
        const quint64 offset = uintAt(tableOffset + qint64(ref) * offsetSize, offsetSize);
        // Ensures that the marker byte can be read; what follows the marker is checked for each
        // kind separately.
        if (offset < quint64(kHeaderSize) || offset >= quint64(tableOffset))
            return malformed(QStringLiteral("object %1 lies outside the object area").arg(ref));
        const qint64 pos = qint64(offset);
        const int marker = p[pos];
        // The high half of the marker selects the kind, the low half gives a size or a count.
        const int kind = marker >> 4, low = marker & 0xF;
        switch (kind) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return marker == 0x09;
            return malformed(marker == 0x00 ? QStringLiteral("a null value") : QStringLiteral("the marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        case 0x1:
            return integer(pos, low);
        case 0x2:
            // The low half is the exponent of the width: 2 means a 4-byte float, which is widened
            // to double without loss, and 3 an 8-byte double.
            if (low == 2 && fits(pos + 1, 4)) {
                const quint32 bits = quint32(uintAt(pos + 1, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                return double(f);
            }
            if (low == 3 && fits(pos + 1, 8))
                return bitsToDouble(uintAt(pos + 1, 8));
            return malformed(QStringLiteral("a real of 2^%1 bytes").arg(low));
        case 0x3:
            // Dates come only as 8-byte doubles, and the number is passed to Date unchanged.
            if (low == 3 && fits(pos + 1, 8))
                return QVariant::fromValue(Date(bitsToDouble(uintAt(pos + 1, 8))));
            return malformed(QStringLiteral("a damaged date"));
        case 0x4:
        case 0x5:
        case 0x6:
            return bytesOrText(pos, kind, low);
        case 0x8:
            return malformed(QStringLiteral("a UID, which has no XML form"));
        case 0xA:
        case 0xD:
            return container(ref, pos, kind == 0xD, low, depth);
        case 0xC:
            return malformed(QStringLiteral("a set, which has no XML form"));
        default:
            return malformed(QStringLiteral("the marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        }
    }

    static double bitsToDouble(quint64 bits)
    {
        double d;
        // Copying the bytes reinterprets them without breaking the aliasing rules; uintAt has
        // already put them into host order.
        std::memcpy(&d, &bits, 8);
        return d;
    }

    QVariant integer(qint64 pos, int low)
    {
        // The first test keeps the shift small: the width is 1 << low, at most 16 bytes.
        if (low > 4 || !fits(pos + 1, quint64(1) << low))
            return malformed(QStringLiteral("a damaged integer"));
        if (low < 3) // 1, 2 and 4 bytes are unsigned
            return QVariant::fromValue<qint64>(qint64(uintAt(pos + 1, 1 << low)));
        // Eight bytes are read as two's complement, so eight times 0xFF is -1, whereas a single
        // 0xFF is 255.
        if (low == 3)
            return QVariant::fromValue<qint64>(qint64(uintAt(pos + 1, 8)));
        // 16 bytes, signed: only values of 64 bits have an XML form.
        const quint64 high = uintAt(pos + 1, 8), value = uintAt(pos + 9, 8);
        // The upper half must merely extend the sign of the lower one: all ones for -5, zero for
        // 5. 2^63 has a zero upper half but the top bit of the lower half set, so it is refused.
        if (high != (qint64(value) < 0 ? ~quint64(0) : 0))
            return malformed(QStringLiteral("an integer beyond signed 64 bits"));
        return QVariant::fromValue<qint64>(qint64(value));
    }

    QVariant bytesOrText(qint64 pos, int kind, int low)
    {
        quint64 n = 0;
        qint64 start = 0;
        if (!count(pos, low, &n, &start))
            return {};
        // The count is in characters, and those of kind 0x6 take two bytes each.
        const quint64 unit = kind == 0x6 ? 2 : 1;
        // The division rules out an overflow of n * unit before fits() is given the product.
        if (n > quint64(tableOffset) / unit || !fits(start, n * unit))
            return malformed(QStringLiteral("a string or data longer than the objects"));
        const char *begin = reinterpret_cast<const char *>(p + start);
        if (kind == 0x4)
            return QByteArray(begin, qsizetype(n));
        if (kind == 0x5) {
            // Refuses such a byte instead of letting fromLatin1 read it as an accented letter.
            for (quint64 i = 0; i < n; ++i)
                if (uchar(begin[i]) > 0x7F)
                    return malformed(QStringLiteral("an ASCII string with a byte above 0x7f"));
            return QString::fromLatin1(begin, qsizetype(n));
        }
        // The buffer starts uninitialized, and the loop sets every unit of it from big-endian
        // pairs.
        QString text(qsizetype(n), Qt::Uninitialized);
        QChar *out = text.data();
        for (quint64 i = 0; i < n; ++i)
            out[i] = QChar(char16_t(uintAt(start + qint64(2 * i), 2)));
        return text;
    }

    QVariant container(quint64 ref, qint64 pos, bool dict, int low, int depth)
    {
        // Checked before any element is read, as each level also uses native stack through
        // object() and container().
        if (depth >= PropertyList::kMaximumDepth)
            return malformed(QStringLiteral("values nested deeper than %1 levels").arg(PropertyList::kMaximumDepth));
        // The flag is set while the object's own elements are being read, so meeting it again
        // means a cycle.
        if (open[ref])
            return malformed(QStringLiteral("object %1 contains itself").arg(ref));
        quint64 n = 0;
        qint64 start = 0;
        if (!count(pos, low, &n, &start))
            return {};
        const quint64 refs = dict ? 2 : 1;
        // Each dictionary entry takes two references, each array element one. As with strings, the
        // division comes first so that the product cannot overflow.
        if (n > quint64(tableOffset) / (refs * quint64(refSize)) || !fits(start, n * refs * quint64(refSize)))
            return malformed(QStringLiteral("a container longer than the objects"));
        open[ref] = true;
        QVariant result;
        if (dict) {
            QVariantMap map;
            for (quint64 i = 0; i < n && err.isNull(); ++i) {
                const QVariant key = object(uintAt(start + qint64(i) * refSize, refSize), depth + 1);
                // This return leaves the open flag set, which has no effect because the error ends
                // the whole decoding.
                if (err.isNull() && key.typeId() != QMetaType::QString)
                    return malformed(QStringLiteral("a dictionary key that is not a string"));
                // All key references come first, then all value references. With n = 2 and 1-byte
                // references, the keys are at start and start + 1, their values at start + 2 and
                // start + 3. A repeated key keeps the later value.
                const QVariant value = object(uintAt(start + qint64(n + i) * refSize, refSize), depth + 1);
                map.insert(key.toString(), value);
            }
            result = map;
        } else {
            QVariantList list;
            // Reserves room for at most 4096 entries up front; a longer list grows as its elements
            // are actually decoded.
            list.reserve(qsizetype(std::min<quint64>(n, 4096)));
            for (quint64 i = 0; i < n && err.isNull(); ++i)
                list.append(object(uintAt(start + qint64(i) * refSize, refSize), depth + 1));
            result = list;
        }
        // Cleared so that another container may refer to the same object; sharing is allowed, only
        // containing itself is not.
        open[ref] = false;
        return err.isNull() ? result : QVariant();
    }
};

} // namespace

QVariant PropertyList::fromBinary(const QByteArray &bytes, Error *error, const PropertyListLimits &limits)
{
    if (!withinSize(bytes, limits, error))
        return {};
    // The reader lives only for this call, during which the caller's bytes stay valid.
    return BinaryReader(bytes, limits).run(error);
}

} // namespace km
