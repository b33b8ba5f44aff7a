#include "snapshotpassword.h"

#include "backup/backupkeystore.h"
#include "backup/backupmanifestencryption.h"
#include "backup/backupmanifestservice.h"
#include "backup/smsdatabasecache.h"
#include "support/quorlinerror.h"

#include <QDir>
#include <QFile>

#include <openssl/crypto.h>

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

QByteArray readStandardInput()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Quorlin could not read the password from standard input."));
    QByteArray bytes = input.read(maxPasswordBytes + 1);
    if (bytes.size() > maxPasswordBytes)
        throw FileSystemError(QStringLiteral("The password on standard input is too long."));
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
    while (line.size() <= maxPasswordBytes) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line.append(c);
    }
    if (canHide)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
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

void unlockSnapshot(const QString &snapshotFolder, bool fromStdin)
{
    const QString folder = QDir::cleanPath(snapshotFolder);
    if (!isBackupEncrypted(folder + QStringLiteral("/Manifest.plist")))
        return;
    if (BackupKeyStore::instance().find(canonicalSnapshotPath(folder)))
        return;
    QString password;
    if (fromStdin)
        password = passwordFromInput(readStandardInput());
    else if (::isatty(STDIN_FILENO))
        password = passwordFromInput(promptOnTerminal());
    else
        throw PasswordNeededError();
    BackupManifestService manifest(folder);
    manifest.openManifest(password);
}

} // namespace quorlin::cli
