// AES-256 of data and texts with a passphrase, in the stored format of account secrets.
//
// The stored format is a legacy construction and not a sound cipher: AES-256-CBC with an all-zero
// IV and PKCS#7 padding, the key taken directly from the passphrase bytes (no key derivation, no
// salt, no MAC). Equal plaintexts give equal ciphertexts and a ciphertext can be altered unnoticed.
// Use it only to read and write values already stored in this format.
//
// Key rules (a 33-byte zeroed buffer, of which bytes 0 to 31 are the key):
// - current: the passphrase cut to its first 32 UTF-16 units, its UTF-8 form copied into the
//   buffer when it fits with a terminating zero (32 bytes at most), then byte 0 set to zero;
// - compatibility ("Ex_Broken_"): the whole passphrase's UTF-8 form copied the same way, byte 0 kept.
// A passphrase whose UTF-8 form does not fit leaves the buffer all zero.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Data with the current key; none on any cipher error (a wrong key usually fails the padding check).
std::optional<QByteArray> AES256EncryptWithKey(const QByteArray &data, const QString &passphrase);
std::optional<QByteArray> AES256DecryptWithKey(const QByteArray &data, const QString &passphrase);
// Data with the compatibility key.
std::optional<QByteArray> Ex_Broken_AES256EncryptWithKey(const QByteArray &data, const QString &passphrase);
std::optional<QByteArray> Ex_Broken_AES256DecryptWithKey(const QByteArray &data, const QString &passphrase);

// Text: UTF-8 bytes encrypted with the current key, as one line of base64; and back (the input
// must be strict single-line base64, the result valid UTF-8).
std::optional<QString> AES256EncryptWithKey(const QString &text, const QString &passphrase);
std::optional<QString> AES256DecryptWithKey(const QString &text, const QString &passphrase);
// Text with the compatibility key: base64 in lines of 76 characters ended by CR LF (no break after
// the last line). Decrypting accepts those line breaks (and single-line text).
std::optional<QString> Ex_Broken_AES256EncryptWithKey(const QString &text, const QString &passphrase);
std::optional<QString> Ex_Broken_AES256DecryptWithKey(const QString &text, const QString &passphrase);

// Whether the data starts (ends) with the count bytes; false for no bytes, a count <= 0 or data
// shorter than the count.
bool hasPrefixBytesLength(const QByteArray &data, const void *bytes, qsizetype length);
bool hasSuffixBytesLength(const QByteArray &data, const void *bytes, qsizetype length);

namespace km::aes {
// The 32 key bytes of each rule (for tests and the stored-format tools).
QByteArray currentKey(const QString &passphrase);
QByteArray compatibilityKey(const QString &passphrase);
} // namespace km::aes
