#pragma once

#include <openssl/evp.h>

#include <memory>

namespace quorlin {

// An OpenSSL cipher context that is freed with its owner.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

} // namespace quorlin
