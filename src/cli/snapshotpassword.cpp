#include "snapshotpassword.h"

#include "backup/backupmanifestencryption.h"
#include "snapshot/snapshotsession.h"
#include "support/nondumpable.h"
#include "support/quitsignals.h"
#include "support/quorlinerror.h"

#include <QDir>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace quorlin::cli {

namespace {

// A password is a line; anything longer is not one and is not kept in memory.
constexpr qint64 maxPasswordBytes = 64 * 1024;

class PasswordNeededError : public QuorlinError {
public:
    [[nodiscard]] QString description() const override
    {
        return QStringLiteral("This backup is encrypted: give its password with --password-stdin.");
    }
};

// Standard input to its end. A quit signal stops the wait (a pipe may stay open for ever).
QByteArray readStandardInput()
{
    char chunk[4096];
    QByteArray bytes;
    // Reserved once, so no copy of a part of the password is left behind by a reallocation.
    bytes.reserve(maxPasswordBytes + qsizetype(sizeof chunk));
    const auto wipe = [&] {
        OPENSSL_cleanse(chunk, sizeof chunk);
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    };
    for (;;) {
        if (!QuitSignals::waitReadable(STDIN_FILENO)) {
            wipe();
            QuitSignals::throwIfReceived();
        }
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count < 0) {
            wipe();
            throw FileSystemError(QStringLiteral("Quorlin could not read the password from standard input."));
        }
        if (count == 0)
            break;
        bytes.append(chunk, count);
        if (bytes.size() > maxPasswordBytes) {
            wipe();
            throw FileSystemError(QStringLiteral("The password on standard input is too long."));
        }
    }
    OPENSSL_cleanse(chunk, sizeof chunk);
    return bytes;
}

// One line from the terminal with echo off, restored whatever happens. Echo goes off before the
// prompt shows, so nothing typed after it appears; what was typed ahead is kept.
QByteArray promptOnTerminal()
{
    termios saved{};
    const bool canHide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (canHide) {
        termios hidden = saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    }
    std::fputs("Backup password: ", stderr);
    std::fflush(stderr);
    QByteArray line;
    char c = 0;
    while (line.size() <= maxPasswordBytes && QuitSignals::waitReadable(STDIN_FILENO)) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line.append(c);
    }
    if (canHide)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (QuitSignals::received() != 0) {
        // The next shell prompt starts on a line of its own.
        std::fputc('\n', stderr);
        OPENSSL_cleanse(line.data(), size_t(line.size()));
        QuitSignals::throwIfReceived();
    }
    return line;
}

} // namespace

QCommandLineOption passwordStdinOption()
{
    return QCommandLineOption(QStringLiteral("password-stdin"),
                              QStringLiteral("Read an encrypted backup's password from standard input."));
}

QString passwordFromInput(QByteArray input)
{
    if (input.endsWith("\r\n"))
        input.chop(2);
    else if (input.endsWith('\n'))
        input.chop(1);
    const QString password = QString::fromUtf8(input);
    OPENSSL_cleanse(input.data(), size_t(input.size()));
    return password;
}

std::shared_ptr<SnapshotSession> openSnapshot(const QString &snapshotFolder, bool fromStdin)
{
    const QString folder = QDir::cleanPath(snapshotFolder);
    std::optional<QString> password;
    if (isBackupEncrypted(folder + QStringLiteral("/Manifest.plist"))) {
        keepSecretsOutOfDumps();
        if (fromStdin)
            password = passwordFromInput(readStandardInput());
        else if (::isatty(STDIN_FILENO))
            password = passwordFromInput(promptOnTerminal());
        else
            throw PasswordNeededError();
    }
    auto session = SnapshotSession::openFolder(folder, password);
    // The key derivation takes seconds on this thread; a quit signal meanwhile ends the command here.
    QuitSignals::throwIfReceived();
    return session;
}

} // namespace quorlin::cli
