/*
 * Converts between bytes and base64 text along two separate paths. The encoders and the lenient
 * decoders share one routine per direction, with the alphabet or its reverse table passed in. The
 * other decoders run the text through an OpenSSL filter chain and return what it yields.
 */
#include "foundation/Base64.h"
#include "foundation/StrictText.h"

#include "foundation/LibCrypto.h"

#include <array>
#include <climits>

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// 128 entries; -1 outside the alphabet.
using ReverseTable = std::array<signed char, 128>;

// Runs at compile time for both tables. Every entry starts at -1 because 0 is a real value, that
// of 'A'.
constexpr ReverseTable makeReverse(const char *alphabet)
{
    ReverseTable t{};
    for (auto &v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}

constexpr ReverseTable kStandardReverse = makeReverse(kStandard);
constexpr ReverseTable kUrlSafeReverse = makeReverse(kUrlSafe);

QString encodeWith(const QByteArray &data, const char *alphabet)
{
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    QString out;
    // Each started group of 3 bytes takes 4 characters: 4 bytes give 4 * (6 / 3) = 8.
    out.reserve(4 * ((n + 2) / 3));
    for (qsizetype i = 0; i < n; i += 3) {
        const qsizetype left = n - i;
        const unsigned b0 = in[i];
        // Missing bytes count as zero bits, and the places that would hold only such bits become
        // '='. The single byte 0x4D gives indexes 19 and 16, hence "TQ==".
        const unsigned b1 = left > 1 ? in[i + 1] : 0;
        const unsigned b2 = left > 2 ? in[i + 2] : 0;
        out += QLatin1Char(alphabet[b0 >> 2]);
        out += QLatin1Char(alphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        out += left > 1 ? QLatin1Char(alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)]) : QLatin1Char('=');
        out += left > 2 ? QLatin1Char(alphabet[b2 & 0x3F]) : QLatin1Char('=');
    }
    if (out.isNull())
        out = QString(QLatin1String(""));
    return out;
}

std::optional<QByteArray> lenientDecode(const QString &text, const ReverseTable &table)
{
    // Must come before any lookup, as the reverse tables have just 128 entries.
    for (QChar c : text)
        if (c.unicode() > 127)
            return std::nullopt;
    const qsizetype len = text.size();
    if (len % 4 != 0)
        return std::nullopt;
    if (len == 0)
        return QByteArray("");
    qsizetype stripped = 0;
    while (stripped < len && text.at(len - 1 - stripped) == QLatin1Char('='))
        ++stripped;
    const qsizetype symbols = len - stripped;
    // Each stripped '=' takes 6 bits off the total, rounded down to whole bytes: "TQ==" gives (12
    // - 6) / 4 = 1 and "TWE=" gives (12 - 3) / 4 = 2.
    const qsizetype outLen = (len * 3 - 3 * stripped) / 4;
    QByteArray out(outLen, '\0');
    auto value = [&](qsizetype i) -> unsigned {
        // The last group may reach into the stripped padding, which reads as zero bits.
        if (i >= symbols)
            return 0;
        const signed char v = table[text.at(i).unicode()];
        return v < 0 ? 0u : static_cast<unsigned>(v);
    };
    qsizetype o = 0;
    for (qsizetype i = 0; i < symbols && o < outLen; i += 4) {
        const unsigned group = (value(i) << 18) | (value(i + 1) << 12) | (value(i + 2) << 6) | value(i + 3);
        const char bytes[3] = {char(group >> 16), char((group >> 8) & 0xFF), char(group & 0xFF)};
        // Stops inside the last group once outLen is reached, dropping the bytes that came from
        // padding.
        for (int k = 0; k < 3 && o < outLen; ++k)
            out[o++] = bytes[k];
    }
    return out;
}

} // namespace

std::optional<QByteArray> decodeBase64WithNewlines(const QString &text, bool withNewlines)
{
    const std::optional<QByteArray> bytes = km::text::utf8(text);
    if (!bytes)
        return std::nullopt;
    if (bytes->size() > INT_MAX)
        return std::nullopt;
    const km::crypto::LibCrypto *c = km::crypto::libCrypto();
    if (!c)
        return std::nullopt;
    // The memory BIO reads the buffer in place without copying it, so bytes must outlive the
    // chain.
    BIO *mem = c->BIO_new_mem_buf(bytes->constData(), static_cast<int>(bytes->size()));
    BIO *b64 = c->BIO_new(c->BIO_f_base64());
    if (!mem || !b64) {
        // At most one of the two exists here, and BIO_free accepts null.
        c->BIO_free(mem);
        c->BIO_free(b64);
        return std::nullopt;
    }
    if (!withNewlines)
        c->BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    // The filter sits on top of the memory source, so reading from the chain returns decoded
    // bytes.
    BIO *chain = c->BIO_push(b64, mem);
    QByteArray out("");
    char chunk[512];
    for (;;) {
        const int got = c->BIO_read(chain, chunk, sizeof chunk);
        // End of data and a decoding error both end the loop, and what was decoded up to then is
        // kept.
        if (got <= 0)
            break;
        out.append(chunk, got);
    }
    // Frees the filter and the memory source together.
    c->BIO_free_all(chain);
    return out;
}

std::optional<QByteArray> decodeBase64(const QString &text)
{
    return decodeBase64WithNewlines(text, true);
}

std::optional<QString> base64EncodeData(const std::optional<QByteArray> &data)
{
    if (!data)
        return std::nullopt;
    return encodeWith(*data, kStandard);
}

std::optional<QString> base64URLEncodeData(const std::optional<QByteArray> &data)
{
    if (!data)
        return std::nullopt;
    return encodeWith(*data, kUrlSafe);
}

std::optional<QByteArray> base64DecodeString(const QString &text)
{
    return lenientDecode(text, kStandardReverse);
}

std::optional<QByteArray> base64URLDecodeString(const QString &text)
{
    return lenientDecode(text, kUrlSafeReverse);
}
