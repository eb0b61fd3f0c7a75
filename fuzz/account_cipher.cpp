// Arbitrary ciphertexts (as data and as base64 text) and passphrases through the account cipher's
// decryption, current and compatibility keys. A ciphertext that decrypts encrypts back to itself
// (a fixed IV makes the cipher deterministic).
#include "foundation/AESCrypt.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte gives the passphrase's length in bytes (read as UTF-8).
    const size_t keyLength = std::min<size_t>(data[0], size - 1);
    const QString passphrase = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(keyLength));
    const QByteArray cipher(reinterpret_cast<const char *>(data + 1 + keyLength), qsizetype(size - 1 - keyLength));

    if (const auto plain = AES256DecryptWithKey(cipher, passphrase)) {
        if (AES256EncryptWithKey(*plain, passphrase) != cipher)
            abort();
    }
    if (const auto plain = Ex_Broken_AES256DecryptWithKey(cipher, passphrase)) {
        if (Ex_Broken_AES256EncryptWithKey(*plain, passphrase) != cipher)
            abort();
    }
    const QString text = QString::fromUtf8(cipher);
    if (const auto plain = AES256DecryptWithKey(text, passphrase)) {
        const auto again = AES256EncryptWithKey(*plain, passphrase);
        if (!again || AES256DecryptWithKey(*again, passphrase) != plain)
            abort();
    }
    if (const auto plain = Ex_Broken_AES256DecryptWithKey(text, passphrase)) {
        const auto again = Ex_Broken_AES256EncryptWithKey(*plain, passphrase);
        if (!again || Ex_Broken_AES256DecryptWithKey(*again, passphrase) != plain)
            abort();
    }
    return 0;
}
