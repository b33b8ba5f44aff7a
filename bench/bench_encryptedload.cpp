// Times a snapshot load (sms.db copied out, 1,000 attachments extracted) from a plain snapshot and
// from its encrypted twin whose keys are already unlocked, and the key derivation against the
// openssl command's PBKDF2 with the same round counts. Prints both ratios.
#include "gen/smsdbgenerator.h"
#include "gen/timereporter.h"

#include "backup/backupfilecipher.h"
#include "backup/backupkeybag.h"
#include "backup/backupkeyderivation.h"
#include "backup/backupkeystore.h"
#include "backup/backupmanifestservice.h"
#include "backup/decryptedfiles.h"
#include "sample/snapshotbuilder.h"
#include "support/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace quorlin;

namespace {

constexpr int attachmentCount = 1000;
const QString password = QStringLiteral("bench password");
QString plainFolder;
QString lockedFolder;
QString targetFolder;

QString attachmentPath(int i)
{
    return QStringLiteral("Library/SMS/Attachments/%1/%2/IMG_%3.jpeg")
        .arg(i % 100, 2, 10, QLatin1Char('0'))
        .arg(i % 7, 2, 10, QLatin1Char('0'))
        .arg(i);
}

// The same snapshot twice: a generated sms.db and 1,000 attachments of 20 to 400 KB.
void writeSnapshots(const QString &work)
{
    const QString smsPath = work + QStringLiteral("/sms.db");
    bench::SmsDbShape shape;
    shape.messages = 100000;
    bench::generateSmsDatabase(smsPath, shape);
    QFile sms(smsPath);
    sms.open(QIODevice::ReadOnly);
    const QByteArray smsBytes = sms.readAll();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(20 * 1024, 400 * 1024);
    std::vector<QByteArray> pictures;
    for (int i = 0; i < attachmentCount; ++i)
        pictures.emplace_back(size(random), char(i));
    for (const bool encrypted : {false, true}) {
        sample::SnapshotBuilder snapshot(encrypted ? lockedFolder : plainFolder);
        snapshot.setIncludeSmsDatabase(false);
        snapshot.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), smsBytes);
        for (int i = 0; i < attachmentCount; ++i)
            snapshot.addFile(QStringLiteral("MediaDomain"), attachmentPath(i), pictures[size_t(i)]);
        if (encrypted) {
            sample::EncryptionSettings settings;
            settings.password = password;
            settings.passcodeRounds = 10;
            settings.keyRounds = 10;
            snapshot.setEncryption(settings);
        }
        snapshot.write();
    }
}

// The keys unlocked once in main(), as the window keeps them for its later loads.
BackupKeyStore g_keys;

// What a load copies out of a snapshot, each run from nothing.
void load(const QString &snapshot)
{
    removeDecryptedFiles();
    QDir(targetFolder).removeRecursively();
    QDir().mkpath(targetFolder);
    BackupManifestService manifest(snapshot, &g_keys);
    manifest.openManifest();
    benchmark::DoNotOptimize(manifest.smsDatabasePath());
    for (int i = 0; i < attachmentCount; ++i) {
        const std::optional<StoredFile> stored = manifest.storedFileForRelativePath(attachmentPath(i));
        const QString target = targetFolder + QStringLiteral("/%1.jpeg").arg(i);
        if (stored->key)
            decryptBackupFile(*stored->key, snapshot, stored->path, target, stored->plainSize);
        else
            copySnapshotFile(snapshot, stored->path, target);
    }
}

void BM_PlainLoad(benchmark::State &state)
{
    for (auto _ : state) {
        // The plain sms.db copy is cached across loads; each load here starts from nothing.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively();
        load(plainFolder);
    }
}

void BM_EncryptedLoad(benchmark::State &state)
{
    for (auto _ : state) {
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively();
        load(lockedFolder);
    }
}

// Real round counts of the first stage are 10,000,000; a tenth keeps the run short.
constexpr uint32_t benchRounds = 1'000'000;

void BM_KeyDerivation(benchmark::State &state)
{
    BackupKeybag keybag;
    keybag.salt = QByteArray(20, 's');
    keybag.rounds = 1;
    keybag.passcodeSalt = QByteArray(20, 'd');
    keybag.passcodeRounds = benchRounds;
    for (auto _ : state)
        benchmark::DoNotOptimize(deriveBackupKey(password.toUtf8(), keybag));
}

// The openssl command's own PBKDF2 over the same rounds, timed as a child process.
void BM_OpensslKdf(benchmark::State &state)
{
    const QStringList arguments{QStringLiteral("kdf"),
                                QStringLiteral("-keylen"),
                                QStringLiteral("32"),
                                QStringLiteral("-kdfopt"),
                                QStringLiteral("digest:SHA256"),
                                QStringLiteral("-kdfopt"),
                                QStringLiteral("pass:") + password,
                                QStringLiteral("-kdfopt"),
                                QStringLiteral("salt:dddddddddddddddddddd"),
                                QStringLiteral("-kdfopt"),
                                QStringLiteral("iter:%1").arg(benchRounds),
                                QStringLiteral("PBKDF2")};
    for (auto _ : state) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            state.SkipWithError("the openssl command failed");
            return;
        }
    }
}

BENCHMARK(BM_PlainLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncryptedLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpensslKdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    qputenv("XDG_CACHE_HOME", folder.filePath(QStringLiteral("cache")).toUtf8());
    plainFolder = folder.filePath(QStringLiteral("plain"));
    lockedFolder = folder.filePath(QStringLiteral("locked"));
    targetFolder = folder.filePath(QStringLiteral("extracted"));
    std::printf(
        "Generating a plain and an encrypted snapshot (sms.db of 100,000 messages, %d attachments)...\n",
        attachmentCount);
    writeSnapshots(folder.path());
    {
        // Unlocks once: the loads take the keys from the store, as every load after the first does.
        BackupManifestService manifest(lockedFolder, &g_keys);
        manifest.openManifest(password);
    }

    quorlin::bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.times["BM_PlainLoad/iterations:3"];
    const double encrypted = reporter.times["BM_EncryptedLoad/iterations:3"];
    const double derivation = reporter.times["BM_KeyDerivation/iterations:3"];
    const double openssl = reporter.times["BM_OpensslKdf/iterations:3"];
    if (plain > 0 && encrypted > 0)
        std::printf("load: plain %.1f ms, encrypted %.1f ms, ratio %.2fx (target <= 1.5x)\n", plain,
                    encrypted, encrypted / plain);
    if (derivation > 0 && openssl > 0)
        std::printf("key derivation %.1f ms, openssl kdf %.1f ms, ratio %.2fx (target <= 1.2x)\n", derivation,
                    openssl, derivation / openssl);
    removeDecryptedFiles();
    benchmark::Shutdown();
    return 0;
}
