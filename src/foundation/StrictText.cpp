#include "foundation/StrictText.h"

#include <limits>

#include <QSysInfo>

#include <iconv.h>

namespace km::text {

namespace {

// Qt's UTF-16 and UTF-32 decoders report no error for a trailing partial unit (dropped), for UTF-32
// units beyond U+10FFFF or in the surrogate range (replaced or garbled) and for unpaired UTF-16
// surrogates (kept), so the units are checked here first, in the order the decoder reads them: the
// one named, else the host's (a leading byte-order mark is kept as a character, not followed).
bool validUnits(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    using E = QStringConverter::Encoding;
    const bool utf16 = encoding == E::Utf16 || encoding == E::Utf16LE || encoding == E::Utf16BE;
    const bool utf32 = encoding == E::Utf32 || encoding == E::Utf32LE || encoding == E::Utf32BE;
    if (!utf16 && !utf32)
        return true;
    const qsizetype width = utf16 ? 2 : 4;
    if (bytes.size() % width != 0)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const bool little = encoding == E::Utf16LE || encoding == E::Utf32LE
        || ((encoding == E::Utf16 || encoding == E::Utf32) && QSysInfo::ByteOrder == QSysInfo::LittleEndian);
    const auto unit = [&](qsizetype i) {
        char32_t v = 0;
        for (qsizetype k = 0; k < width; ++k)
            v |= char32_t(p[i * width + k]) << (8 * (little ? k : width - 1 - k));
        return v;
    };
    const qsizetype count = bytes.size() / width;
    for (qsizetype i = 0; i < count; ++i) {
        const char32_t v = unit(i);
        if (utf32) {
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                return false;
        } else if (v >= 0xD800 && v <= 0xDBFF) {
            if (i + 1 >= count || unit(i + 1) < 0xDC00 || unit(i + 1) > 0xDFFF)
                return false;
            ++i;
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

bool hasUnpairedSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

std::optional<QByteArray> encode(const QString &text, QStringConverter::Encoding encoding)
{
    if (encoding == QStringConverter::Latin1) {
        // Qt's Latin-1 encoder writes '?' for characters it cannot express and reports no error.
        for (QChar c : text)
            if (c.unicode() > 0xFF)
                return std::nullopt;
        return text.toLatin1();
    }
    // Qt's encoders let some unpaired surrogates through (UTF-16, UTF-32) or replace them without an
    // error (UTF-8 when another character follows).
    if (hasUnpairedSurrogate(text))
        return std::nullopt;
    QStringEncoder enc(encoding, QStringConverter::Flag::Stateless);
    QByteArray out = enc.encode(text);
    if (enc.hasError())
        return std::nullopt;
    if (out.isNull())
        out = QByteArray("");
    return out;
}

std::optional<QString> decode(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    if (!validUnits(bytes, encoding))
        return std::nullopt;
    QStringDecoder dec(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString out = dec.decode(bytes);
    if (dec.hasError())
        return std::nullopt;
    if (out.isNull())
        out = QString(QLatin1String(""));
    return out;
}

std::optional<QString> decodeCharset(const QByteArray &bytes, const char *charset)
{
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == iconv_t(-1))
        return std::nullopt;
    // Any source character becomes at most four UTF-8 bytes.
    QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return fromUtf8(out);
}

std::optional<QByteArray> utf8(const QString &text)
{
    return encode(text, QStringConverter::Utf8);
}

std::optional<QString> fromUtf8(const QByteArray &bytes)
{
    return decode(bytes, QStringConverter::Utf8);
}

QString nonNull(QString text)
{
    if (text.isNull())
        text = QString(QLatin1String(""));
    return text;
}

qint64 leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + (text.at(i).unicode() - u'0');
    }
    return negative ? -value : value;
}

} // namespace km::text
