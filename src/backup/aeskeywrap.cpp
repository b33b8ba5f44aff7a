/*
 * Wraps and unwraps keys with AES-256 key wrap through OpenSSL. Both public functions check sizes
 * first and then share one cipher run that differs only in direction. Unwrapping also checks that
 * its result is exactly 8 bytes shorter than its input.
 */
#include "backup/aeskeywrap.h"

#include "backup/ciphercontext.h"

#include <openssl/evp.h>

#include <memory>

namespace quorlin {

namespace {

constexpr qsizetype kekLength = 32;
// Wrapped keys here are class and file keys: 32 bytes, 40 wrapped. Far larger inputs are refused
// so a hostile value never reaches the cipher.
constexpr qsizetype maxWrappedLength = 1024;

std::optional<QByteArray> runWrap(const QByteArray &kek, const QByteArray &input, bool wrap)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;
    // OpenSSL refuses the wrap modes unless they are asked for by name.
    EVP_CIPHER_CTX_set_flags(context.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    const auto *kekBytes = reinterpret_cast<const unsigned char *>(kek.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_wrap(), nullptr, kekBytes, nullptr, wrap ? 1 : 0) != 1)
        return std::nullopt;
    // Sixteen spare bytes cover the 8 that wrapping adds; unwrapping writes less than its input.
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char *>(output.data()), &written,
                         reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char *>(output.data()) + written,
                           &tail) != 1)
        return std::nullopt;
    // The buffer is cut to what the cipher wrote, so 40 wrapped bytes come out as a 32-byte key.
    output.truncate(written + tail);
    return output;
}

} // namespace

std::optional<QByteArray> aesUnwrapKey(const QByteArray &kek, const QByteArray &wrapped)
{
    // The smallest accepted wrapped value is 24 bytes: a 16-byte key plus the 8-byte check block.
    if (kek.size() != kekLength || wrapped.size() < 24 || wrapped.size() > maxWrappedLength ||
        wrapped.size() % 8 != 0)
        return std::nullopt;
    std::optional<QByteArray> key = runWrap(kek, wrapped, false);
    if (!key || key->size() != wrapped.size() - 8)
        return std::nullopt;
    return key;
}

QByteArray aesWrapKey(const QByteArray &kek, const QByteArray &key)
{
    // The key limit is 8 below the wrapped limit, so anything this wraps can be unwrapped again.
    if (kek.size() != kekLength || key.size() < 16 || key.size() > maxWrappedLength - 8 ||
        key.size() % 8 != 0)
        return {};
    return runWrap(kek, key, true).value_or(QByteArray());
}

} // namespace quorlin
