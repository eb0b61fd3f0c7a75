/*
 * Encrypts and decrypts byte arrays and texts with AES-256-CBC, using a key built straight from a
 * passphrase. The public functions pick one of two key rules, then pass through crypt, which does
 * the cipher work for both directions. The text overloads add UTF-8 and base64 around it, and a
 * failure at any stage comes back as nullopt. Data must be decrypted under the key rule it was
 * encrypted with, since nothing in the output records which one was used.
 */
#include "foundation/AESCrypt.h"
#include "foundation/StrictText.h"
#include "foundation/TornelBase64Extension.h"

#include "foundation/LibCrypto.h"

#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr int kKeyLength = 32;
constexpr int kBufferLength = 33;

// Copies the bytes with their terminating zero into the zeroed 33-byte buffer when they fit.
QByteArray keyFromBytes(const QByteArray &bytes, bool clearFirst)
{
    // The extra byte is room for the terminating zero, so a 32-byte form fits (32 + 1 <= 33) and a
    // 33-byte one is not copied at all, not even in part.
    QByteArray buffer(kBufferLength, '\0');
    if (bytes.size() + 1 <= kBufferLength)
        std::memcpy(buffer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    // Must follow the copy, which would otherwise overwrite the cleared byte.
    if (clearFirst)
        buffer[0] = '\0';
    return buffer.left(kKeyLength);
}

// The key must hold 32 bytes: the cipher reads that many through a bare pointer and is given no
// length.
std::optional<QByteArray> crypt(const QByteArray &data, const QByteArray &key, bool encrypt)
{
    // OpenSSL takes lengths as int, and the output can be up to one 16-byte block longer than the
    // input.
    if (data.size() > INT_MAX - 16)
        return std::nullopt;
    const km::crypto::LibCrypto *c = km::crypto::libCrypto();
    if (!c)
        return std::nullopt;
    // Owning the context here frees it on every early return below.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(c->EVP_CIPHER_CTX_free)> ctx(c->EVP_CIPHER_CTX_new(), c->EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const unsigned char iv[16] = {};
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    if (c->EVP_CipherInit_ex(ctx.get(), c->EVP_aes_256_cbc(), nullptr, k, iv, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so 48 bytes of plaintext become 64; the spare block covers that
    // worst case.
    QByteArray out(data.size() + 16, '\0');
    int produced = 0;
    int tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (c->EVP_CipherUpdate(ctx.get(), o, &produced, reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<int>(data.size())) != 1)
        return std::nullopt;
    // Writes the last block right behind what the update produced. When decrypting, this is the
    // step that checks the padding, so nothing is returned before it succeeds.
    if (c->EVP_CipherFinal_ex(ctx.get(), o + produced, &tail) != 1)
        return std::nullopt;
    out.truncate(produced + tail);
    if (out.isNull())
        out = QByteArray("");
    return out;
}

// Base64 in lines of 76 characters ended by CR LF, no break after the last line.
QString base64Lines76(const QByteArray &data)
{
    const QString flat = km_base64EncodedString(data);
    QString out;
    out.reserve(flat.size() + flat.size() / 76 * 2);
    // 57 bytes give 76 characters and no break; 58 bytes give 80, written as 76, CR LF and 4.
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        if (i > 0)
            out += QLatin1String("\r\n");
        out += QStringView(flat).mid(i, 76);
    }
    if (out.isNull())
        out = QString(QLatin1String(""));
    return out;
}

// The UTF-8 bytes of text encrypted with key, written by encode.
std::optional<QString> encryptText(const QString &text, const QByteArray &key, QString (*encode)(const QByteArray &))
{
    const std::optional<QByteArray> bytes = km::text::utf8(text);
    if (!bytes)
        return std::nullopt;
    const std::optional<QByteArray> sealed = crypt(*bytes, key, true);
    if (!sealed)
        return std::nullopt;
    return encode(*sealed);
}

// Undoes encryptText in reverse order. The final UTF-8 conversion can still refuse bytes that
// happened to pass the padding check.
std::optional<QString> decryptText(const QString &text, const QByteArray &key)
{
    const std::optional<QByteArray> data = initDataKMWithBase64String(text);
    if (!data)
        return std::nullopt;
    const std::optional<QByteArray> plain = crypt(*data, key, false);
    if (!plain)
        return std::nullopt;
    return km::text::fromUtf8(*plain);
}

} // namespace

namespace km::aes {

// The cut counts UTF-16 units but the fit counts bytes: 32 ASCII letters fit, while 32 letters of
// two bytes each make 64 and leave the key all zero.
QByteArray currentKey(const QString &passphrase)
{
    const std::optional<QByteArray> bytes = km::text::utf8(passphrase.left(32));
    return keyFromBytes(bytes.value_or(QByteArray()), true);
}

QByteArray compatibilityKey(const QString &passphrase)
{
    // No cut here, so 40 ASCII letters copy nothing, whereas currentKey would still use the first
    // 32.
    const std::optional<QByteArray> bytes = km::text::utf8(passphrase);
    // An unencodable passphrase copies nothing, like one that does not fit.
    return keyFromBytes(bytes.value_or(QByteArray(kBufferLength, 'x')), false);
}

} // namespace km::aes

std::optional<QByteArray> AES256EncryptWithKey(const QByteArray &data, const QString &passphrase)
{
    return crypt(data, km::aes::currentKey(passphrase), true);
}

std::optional<QByteArray> AES256DecryptWithKey(const QByteArray &data, const QString &passphrase)
{
    return crypt(data, km::aes::currentKey(passphrase), false);
}

std::optional<QByteArray> Ex_Broken_AES256EncryptWithKey(const QByteArray &data, const QString &passphrase)
{
    return crypt(data, km::aes::compatibilityKey(passphrase), true);
}

std::optional<QByteArray> Ex_Broken_AES256DecryptWithKey(const QByteArray &data, const QString &passphrase)
{
    return crypt(data, km::aes::compatibilityKey(passphrase), false);
}

std::optional<QString> AES256EncryptWithKey(const QString &text, const QString &passphrase)
{
    return encryptText(text, km::aes::currentKey(passphrase), km_base64EncodedString);
}

std::optional<QString> AES256DecryptWithKey(const QString &text, const QString &passphrase)
{
    return decryptText(text, km::aes::currentKey(passphrase));
}

std::optional<QString> Ex_Broken_AES256EncryptWithKey(const QString &text, const QString &passphrase)
{
    return encryptText(text, km::aes::compatibilityKey(passphrase), base64Lines76);
}

std::optional<QString> Ex_Broken_AES256DecryptWithKey(const QString &text, const QString &passphrase)
{
    // The encrypt side writes CR LF line breaks, which a strict decoder alone refuses (every
    // plaintext of 48 bytes or more), so the breaks are dropped before decoding.
    QString flat = text;
    flat.remove(QLatin1Char('\r'));
    flat.remove(QLatin1Char('\n'));
    return decryptText(flat, km::aes::compatibilityKey(passphrase));
}

bool hasPrefixBytesLength(const QByteArray &data, const void *bytes, qsizetype length)
{
    if (!bytes || length <= 0 || data.size() < length)
        return false;
    return std::memcmp(data.constData(), bytes, static_cast<size_t>(length)) == 0;
}

bool hasSuffixBytesLength(const QByteArray &data, const void *bytes, qsizetype length)
{
    // Besides refusing short data, this keeps the offset below from going negative; 10 bytes with
    // a length of 3 are compared from offset 7.
    if (!bytes || length <= 0 || data.size() < length)
        return false;
    return std::memcmp(data.constData() + data.size() - length, bytes, static_cast<size_t>(length)) == 0;
}
