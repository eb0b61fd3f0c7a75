#include "foundation/LibCrypto.h"

namespace km::crypto
{

bool LibCrypto::complete() const
{
    return EVP_CIPHER_CTX_new && EVP_CIPHER_CTX_free && EVP_CipherInit_ex && EVP_CipherUpdate &&
           EVP_CipherFinal_ex && EVP_aes_256_cbc && BIO_new_mem_buf && BIO_new && BIO_f_base64 && BIO_free &&
           BIO_free_all && BIO_set_flags && BIO_push && BIO_read && EVP_Digest && EVP_sha256;
}

const LibCrypto *libCrypto()
{
    static const LibCrypto *const table = [] {
        auto *t = new LibCrypto; // never destroyed: callers may run until the end
        return t->complete() ? t : nullptr;
    }();
    return table;
}

} // namespace km::crypto
