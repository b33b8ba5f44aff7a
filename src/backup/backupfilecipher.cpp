#include "backup/backupfilecipher.h"

#include "backup/backupcryptoerror.h"
#include "backup/ciphercontext.h"
#include "support/quorlinerror.h"
#include "support/safefile.h"

#include <openssl/evp.h>

#include <QFile>
#include <QUuid>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace quorlin {

namespace {

constexpr qsizetype keyLength = 32;
constexpr qsizetype blockSize = 16;
constexpr qsizetype pieceSize = 1024 * 1024;

using Context = CipherContext;

Context newContext(const QByteArray &key, bool encrypt, bool pad)
{
    if (key.size() != keyLength)
        throw BackupCryptoError(
            QStringLiteral("A file key of the backup is %1 bytes, not 32.").arg(key.size()));
    Context context(EVP_CIPHER_CTX_new());
    const unsigned char iv[blockSize] = {};
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                          reinterpret_cast<const unsigned char *>(key.constData()), iv, encrypt ? 1 : 0) != 1)
        throw BackupCryptoError(QStringLiteral("The backup cipher could not be set up."));
    EVP_CIPHER_CTX_set_padding(context.get(), pad ? 1 : 0);
    return context;
}

void update(EVP_CIPHER_CTX *context, const char *input, qsizetype length, QByteArray &output)
{
    const qsizetype start = output.size();
    output.resize(start + length + blockSize);
    int written = 0;
    if (EVP_CipherUpdate(context, reinterpret_cast<unsigned char *>(output.data() + start), &written,
                         reinterpret_cast<const unsigned char *>(input), int(length)) != 1)
        throw BackupCryptoError(QStringLiteral("A backup file could not be decrypted."));
    output.resize(start + written);
}

void finish(EVP_CIPHER_CTX *context, QByteArray &output)
{
    const qsizetype start = output.size();
    output.resize(start + blockSize);
    int written = 0;
    if (EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char *>(output.data() + start), &written) != 1)
        throw BackupCryptoError(QStringLiteral("A backup file could not be decrypted."));
    output.resize(start + written);
}

void checkSizes(qint64 storedSize, std::optional<qint64> plainSize)
{
    if (storedSize % blockSize != 0)
        throw BackupCryptoError(
            QStringLiteral("A backup file is %1 bytes, not a whole number of cipher blocks.")
                .arg(storedSize));
    if (plainSize && (*plainSize < 0 || *plainSize > storedSize))
        throw BackupCryptoError(
            QStringLiteral("A backup file is shorter (%1 bytes) than its recorded size (%2).")
                .arg(storedSize)
                .arg(*plainSize));
}

struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void writeAll(int fd, const char *bytes, qsizetype length, const QString &destination)
{
    qsizetype done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw FileSystemError(QStringLiteral("Quorlin could not write %1.").arg(destination));
        done += n;
    }
}

} // namespace

QByteArray decryptBackupBytes(const QByteArray &key, const QByteArray &stored,
                              std::optional<qint64> plainSize)
{
    checkSizes(stored.size(), plainSize);
    Context context = newContext(key, false, false);
    QByteArray plain;
    plain.reserve(stored.size());
    update(context.get(), stored.constData(), stored.size(), plain);
    finish(context.get(), plain);
    if (plainSize)
        plain.truncate(qsizetype(*plainSize));
    return plain;
}

QByteArray encryptBackupBytes(const QByteArray &key, const QByteArray &plain, bool pad)
{
    if (!pad && plain.size() % blockSize != 0)
        throw BackupCryptoError(QStringLiteral("Unpadded bytes must be a whole number of cipher blocks."));
    Context context = newContext(key, true, pad);
    QByteArray stored;
    update(context.get(), plain.constData(), plain.size(), stored);
    finish(context.get(), stored);
    return stored;
}

void decryptBackupFile(const QByteArray &key, const QString &root, const QString &path,
                       const QString &destination, std::optional<qint64> plainSize)
{
    const QString &sourcePath = path;
    Context context = newContext(key, false, false);
    std::optional<FileHandle> opened = openSnapshotFile(root, path);
    if (!opened)
        throw FileSystemError(QStringLiteral("Cannot copy %1: the backup holds no such file").arg(path));
    FdCloser source{opened->release()};
    struct stat status {};
    if (::fstat(source.fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw FileSystemError(QStringLiteral("Quorlin could not read %1.").arg(sourcePath));
    checkSizes(status.st_size, plainSize);

    const QString partial =
        destination + QStringLiteral(".partial-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QByteArray partialName = QFile::encodeName(partial);
    FdCloser target{
        ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (target.fd < 0)
        throw FileSystemError(QStringLiteral("Quorlin could not write %1.").arg(destination));
    try {
        ::fchmod(target.fd, 0600);
        qint64 remaining = plainSize.value_or(status.st_size);
        // One buffer each way for the whole file: the cipher writes straight into the output.
        QByteArray input(pieceSize, Qt::Uninitialized);
        QByteArray output(pieceSize + blockSize, Qt::Uninitialized);
        auto *out = reinterpret_cast<unsigned char *>(output.data());
        qint64 readTotal = 0;
        while (readTotal < status.st_size) {
            const ssize_t n = ::read(source.fd, input.data(), size_t(pieceSize));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw FileSystemError(QStringLiteral("Quorlin could not read %1.").arg(sourcePath));
            if (n == 0)
                break; // shrank while being read; the size check below reports it
            readTotal += n;
            int written = 0;
            if (EVP_CipherUpdate(context.get(), out, &written,
                                 reinterpret_cast<const unsigned char *>(input.constData()), int(n)) != 1)
                throw BackupCryptoError(QStringLiteral("A backup file could not be decrypted."));
            if (readTotal >= status.st_size) {
                int tail = 0;
                if (EVP_CipherFinal_ex(context.get(), out + written, &tail) != 1)
                    throw BackupCryptoError(QStringLiteral("A backup file could not be decrypted."));
                written += tail;
            }
            const qsizetype keep = qsizetype(std::min<qint64>(remaining, written));
            writeAll(target.fd, output.constData(), keep, destination);
            remaining -= keep;
        }
        if (remaining > 0 || readTotal % blockSize != 0)
            throw BackupCryptoError(QStringLiteral("A backup file ended early: %1.").arg(sourcePath));
        if (::close(target.fd) != 0) {
            target.fd = -1;
            throw FileSystemError(QStringLiteral("Quorlin could not write %1.").arg(destination));
        }
        target.fd = -1;
        if (std::rename(partialName.constData(), QFile::encodeName(destination).constData()) != 0)
            throw FileSystemError(QStringLiteral("Quorlin could not write %1.").arg(destination));
    } catch (...) {
        if (target.fd >= 0)
            ::close(target.fd);
        target.fd = -1;
        QFile::remove(partial);
        throw;
    }
}

} // namespace quorlin
