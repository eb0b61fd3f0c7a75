// libcrypto's functions that the ciphers, the base64 reader and the digests call, loaded on their first use
// (the idle program does not load libcrypto).
#pragma once

#include "platform/base/LazyLibrary.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

namespace km::crypto
{

struct LibCrypto {
    LazyLibrary library{"libcrypto.so.3"};
    KM_LAZY_FUNCTION(library, EVP_CIPHER_CTX_new);
    KM_LAZY_FUNCTION(library, EVP_CIPHER_CTX_free);
    KM_LAZY_FUNCTION(library, EVP_CipherInit_ex);
    KM_LAZY_FUNCTION(library, EVP_CipherUpdate);
    KM_LAZY_FUNCTION(library, EVP_CipherFinal_ex);
    KM_LAZY_FUNCTION(library, EVP_aes_256_cbc);
    KM_LAZY_FUNCTION(library, BIO_new_mem_buf);
    KM_LAZY_FUNCTION(library, BIO_new);
    KM_LAZY_FUNCTION(library, BIO_f_base64);
    KM_LAZY_FUNCTION(library, BIO_free);
    KM_LAZY_FUNCTION(library, BIO_free_all);
    KM_LAZY_FUNCTION(library, BIO_set_flags);
    KM_LAZY_FUNCTION(library, BIO_push);
    KM_LAZY_FUNCTION(library, BIO_read);
    KM_LAZY_FUNCTION(library, EVP_Digest);
    KM_LAZY_FUNCTION(library, EVP_sha256);
    bool complete() const;
};

// The functions; null when libcrypto or one of them is missing (the callers then fail).
const LibCrypto *libCrypto();

} // namespace km::crypto
