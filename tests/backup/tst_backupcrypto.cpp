/*
 * Checks the backup crypto pieces one at a time against fixed inputs. These cover keybag
 * serialising and parsing, refusal of malformed keybags and unbounded round counts, password
 * derivation and AES key wrapping against known outputs, and class-key unlocking. They also cover
 * the file cipher in memory and on disk, and MBFile record parsing. Helpers in the anonymous
 * namespace build small keybags and raw keybag records so each case can change one field. Every
 * malformed input must surface as a BackupCryptoError or an empty optional, never as partial
 * output.
 */
#include "backup/aeskeywrap.h"
#include "backup/backupclasskeys.h"
#include "backup/backupcryptoerror.h"
#include "backup/backupfilecipher.h"
#include "backup/backupkeybag.h"
#include "backup/backupkeyderivation.h"
#include "backup/mbfilerecord.h"
#include "common/keybagrecords.h"
#include "common/testregistration.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace quorlin;

namespace {

// Builds a keybag with two class entries, each given as protection class, wrap, key type and
// wrapped key (as the checks below read them back). The passcode salt and rounds are set only when
// withFirstStage is true, so both keybag shapes can be tested.
BackupKeybag smallKeybag(bool withFirstStage)
{
    BackupKeybag keybag;
    keybag.salt = "pepper";
    keybag.rounds = 3;
    if (withFirstStage) {
        keybag.passcodeSalt = QByteArray("salt");
        keybag.passcodeRounds = 2;
    }
    keybag.classes.push_back({1, 2, 0, QByteArray(40, 'a')});
    keybag.classes.push_back({3, 2, 1, QByteArray(40, 'b')});
    return keybag;
}

// Raw header records whose SALT and ITER match smallKeybag, so a hostile case differs from a valid
// keybag only where it means to.
QByteArray keybagHeader()
{
    return keybagRecord("VERS", keybagNumber(4)) + keybagRecord("UUID", QByteArray(16, 'u')) +
           keybagRecord("SALT", "pepper") + keybagRecord("ITER", keybagNumber(3));
}

// One complete raw class entry with WRAP 2 and a 40-byte WPKY. Callers choose the class number to
// probe range checks.
QByteArray classEntry(uint32_t protectionClass)
{
    return keybagRecord("UUID", QByteArray(16, 'c')) + keybagRecord("CLAS", keybagNumber(protectionClass)) +
           keybagRecord("WRAP", keybagNumber(2)) + keybagRecord("WPKY", QByteArray(40, 'k'));
}

} // namespace

class TestBackupCrypto : public QObject {
    Q_OBJECT

private slots:
    void keybagRoundTrip()
    {
        // Runs once with the passcode stage and once without, and the optional fields must follow
        // that choice exactly.
        for (const bool withFirstStage : {true, false}) {
            const BackupKeybag parsed = BackupKeybag::parse(serialiseKeybag(smallKeybag(withFirstStage)));
            QCOMPARE(parsed.salt, QByteArray("pepper"));
            QCOMPARE(parsed.rounds, 3u);
            QCOMPARE(parsed.passcodeSalt.has_value(), withFirstStage);
            QCOMPARE(parsed.passcodeRounds.has_value(), withFirstStage);
            QCOMPARE(parsed.classes.size(), size_t(2));
            QCOMPARE(parsed.classes.at(1).protectionClass, 3u);
            QCOMPARE(parsed.classes.at(1).wrap, 2u);
            // keyType is optional, so the comparison wraps the expected 1 to check that it was
            // present as well as equal.
            QCOMPARE(parsed.classes.at(1).keyType, std::optional<uint32_t>(1));
            QCOMPARE(parsed.classes.at(1).wrappedKey, QByteArray(40, 'b'));
        }
    }

    void hostileKeybags_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A valid keybag with a single entry, so the cut rows below end inside its final WPKY
        // record.
        const QByteArray good = keybagHeader() + classEntry(1);
        QTest::newRow("empty") << QByteArray();
        // Removing 44 bytes drops the last record's 4-byte length and 40-byte value, and 3 more
        // bytes leave just one byte of its tag.
        QTest::newRow("cut inside a record header") << good.left(good.size() - 44 - 3);
        // Five bytes short of the end, which falls inside the 40-byte wrapped key.
        QTest::newRow("cut inside a value") << good.chopped(5);
        QTest::newRow("length past the end")
            << keybagHeader() + QByteArray("WPKY") + keybagNumber(0xFFFFFFF0u);
        // A number record whose value is not the expected width must be refused, not read
        // partially.
        QTest::newRow("ITER of 3 bytes") << keybagRecord("UUID", "u") + keybagRecord("SALT", "s") +
                                                keybagRecord("ITER", "abc") + classEntry(1);
        QTest::newRow("no SALT") << keybagRecord("UUID", "u") + keybagRecord("ITER", keybagNumber(3)) +
                                        classEntry(1);
        QTest::newRow("no ITER") << keybagRecord("UUID", "u") + keybagRecord("SALT", "s") + classEntry(1);
        // DPSL and DPIC are accepted only as a pair, matching the paired optionals in
        // BackupKeybag.
        QTest::newRow("DPSL without DPIC") << keybagHeader() + keybagRecord("DPSL", "x") + classEntry(1);
        QTest::newRow("DPIC without DPSL")
            << keybagHeader() + keybagRecord("DPIC", keybagNumber(5)) + classEntry(1);
        QTest::newRow("no class entries") << keybagHeader();
        // Protection class 0 and a huge class number must both fail the range check.
        QTest::newRow("class 0") << keybagHeader() + classEntry(0);
        QTest::newRow("class far out of range") << keybagHeader() + classEntry(0x7FFFFFFF);
        // A class entry that stops before its WPKY record.
        QTest::newRow("entry without a key")
            << keybagHeader() + keybagRecord("UUID", "c") + keybagRecord("CLAS", keybagNumber(2));
        // 300 entries cycling through classes 1 to 11, so each class repeats many times.
        QByteArray many = keybagHeader();
        for (int i = 0; i < 300; ++i)
            many += classEntry(1 + i % 11);
        QTest::newRow("thousands of entries") << many;
    }
    void hostileKeybags()
    {
        QFETCH(QByteArray, bytes);
        // Every row must throw BackupCryptoError. A returned keybag or any other exception fails
        // the row.
        QVERIFY_THROWS_EXCEPTION(BackupCryptoError, (void)BackupKeybag::parse(bytes));
    }

    void roundCountsAreBounded_data()
    {
        QTest::addColumn<uint32_t>("keyRounds");
        QTest::addColumn<std::optional<uint32_t>>("passcodeRounds");
        QTest::newRow("ITER zero") << 0u << std::optional<uint32_t>();
        QTest::newRow("ITER in the billions") << 4'000'000'000u << std::optional<uint32_t>();
        QTest::newRow("DPIC zero") << 3u << std::optional<uint32_t>(0);
        // Twice what real backups use is the most; one round more would already run for seconds.
        QTest::newRow("DPIC one past the cap") << 3u << std::optional<uint32_t>(20'000'001);
        QTest::newRow("DPIC in the billions") << 3u << std::optional<uint32_t>(0xFFFFFFFFu);
    }
    void roundCountsAreBounded()
    {
        QFETCH(uint32_t, keyRounds);
        QFETCH(std::optional<uint32_t>, passcodeRounds);
        // The passcode salt is added only for DPIC rows, so the ITER rows fail on their round
        // count and not on an unpaired DPSL.
        BackupKeybag keybag = smallKeybag(passcodeRounds.has_value());
        keybag.rounds = keyRounds;
        keybag.passcodeRounds = passcodeRounds;
        // Refused at once, before any round runs.
        QVERIFY_THROWS_EXCEPTION(BackupCryptoError, (void)deriveBackupKey("password", keybag));
    }

    void derivationMatchesPbkdf2()
    {
        // Independent values: PBKDF2-HMAC-SHA256("password", "salt", 2) fed to
        // PBKDF2-HMAC-SHA1(., "pepper", 3); and PBKDF2-HMAC-SHA1("password", "salt", 1), whose first
        // 20 bytes are the published test vector 0c60c80f....
        QCOMPARE(deriveBackupKey("password", smallKeybag(true)).toHex(),
                 QByteArray("a31e5c1e5d35eecadfdce8ca8de919439248d5416251bee19e04418aab57de5f"));
        // Without the passcode stage only the SHA-1 step runs, so the result can be checked
        // against the published vector.
        BackupKeybag older = smallKeybag(false);
        older.salt = "salt";
        older.rounds = 1;
        QCOMPARE(deriveBackupKey("password", older).toHex(),
                 QByteArray("0c60c80f961f0e71f3a9b524af6012062fe037a6e0f0eb94fe8fc46bdc637164"));
    }

    void keyWrapMatchesTheStandard()
    {
        // The 256-bit key wrapped with a 256-bit key-encryption key, from the key-wrap standard.
        const QByteArray kek =
            QByteArray::fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
        const QByteArray key =
            QByteArray::fromHex("00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F");
        const QByteArray wrapped = QByteArray::fromHex(
            "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21");
        QCOMPARE(aesWrapKey(kek, key), wrapped);
        QCOMPARE(aesUnwrapKey(kek, wrapped), std::optional<QByteArray>(key));
        // Flipping a single bit must make the integrity check fail, so unwrap returns nullopt
        // instead of garbage.
        QByteArray damaged = wrapped;
        damaged[10] = char(damaged[10] ^ 1);
        QCOMPARE(aesUnwrapKey(kek, damaged), std::nullopt);
        // A wrong KEK of the right size, then a 16-byte KEK, must both be rejected.
        QCOMPARE(aesUnwrapKey(QByteArray(32, 'x'), wrapped), std::nullopt);
        QCOMPARE(aesUnwrapKey(kek.left(16), wrapped), std::nullopt);
        // 39 bytes is not a whole number of 8-byte blocks, and 16 bytes is too short to hold a
        // key.
        QCOMPARE(aesUnwrapKey(kek, wrapped.left(39)), std::nullopt);
        QCOMPARE(aesUnwrapKey(kek, wrapped.left(16)), std::nullopt);
        // A large wrapped input is rejected as well, not unwrapped.
        QCOMPARE(aesUnwrapKey(kek, QByteArray(4096, 'w')), std::nullopt);
        // A 13-byte key is not a multiple of 8 bytes, and wrapping it yields an empty array
        // instead of throwing.
        QVERIFY(aesWrapKey(kek, key.left(13)).isEmpty());
    }

    void classKeysUnlockOnlyWhatUnwraps()
    {
        const QByteArray backupKey(32, 'B');
        const QByteArray classOne(32, '1'), classTwo(32, '2');
        BackupKeybag keybag = smallKeybag(false);
        // Only the first entry counts. The second fails to unwrap, and the third is skipped
        // because its wrap value is 1, even though it would unwrap.
        keybag.classes = {{1, 2, 0, aesWrapKey(backupKey, classOne)},
                          {2, 2, 0, aesWrapKey(QByteArray(32, 'X'), classTwo)}, // does not unwrap
                          {3, 1, 0, aesWrapKey(backupKey, classOne)}};          // not passcode-wrapped
        const std::optional<BackupClassKeys> keys = BackupClassKeys::unlock(keybag, backupKey);
        QVERIFY(keys);
        // Only class 1 unlocks. Entries that fail or are skipped are dropped without failing the
        // whole unlock.
        QCOMPARE(keys->size(), size_t(1));
        QVERIFY(keys->hasClass(1));
        QVERIFY(!keys->hasClass(2));
        // When no entry unwraps with the given key, unlock returns an empty optional.
        QVERIFY(!BackupClassKeys::unlock(keybag, QByteArray(32, 'W')));

        const QByteArray fileKey(32, 'f');
        // The protected key carries its class number, and unwrapProtectedKey uses that class's key
        // to unwrap the file key.
        QCOMPARE(keys->unwrapProtectedKey(protectedKeyBytes(1, aesWrapKey(classOne, fileKey))), fileKey);
        // A class that did not unlock, a key wrapped under another class key, and a truncated
        // record each throw.
        QVERIFY_THROWS_EXCEPTION(BackupCryptoError, (void)keys->unwrapProtectedKey(
                                                        protectedKeyBytes(2, aesWrapKey(classTwo, fileKey))));
        QVERIFY_THROWS_EXCEPTION(BackupCryptoError, (void)keys->unwrapProtectedKey(
                                                        protectedKeyBytes(1, aesWrapKey(classTwo, fileKey))));
        QVERIFY_THROWS_EXCEPTION(BackupCryptoError, (void)keys->unwrapProtectedKey("\1\0\0"));
    }

    void fileCipher_data()
    {
        QTest::addColumn<int>("plainLength");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("one block") << 16;
        // Just over one MiB, so the on-disk decryption has to go past a single read piece.
        QTest::newRow("past a read piece") << 1024 * 1024 + 5;
    }
    void fileCipher()
    {
        QFETCH(int, plainLength);
        QByteArray plain(plainLength, Qt::Uninitialized);
        // A byte pattern that changes from position to position, so a misplaced or repeated block
        // shows up in the comparison.
        for (int i = 0; i < plainLength; ++i)
            plain[i] = char(i * 7);
        const QByteArray key(32, 'k');
        const QByteArray stored = encryptBackupBytes(key, plain, true);
        // Stored data is always whole 16-byte blocks, and the plain size passed to decrypt removes
        // the padding.
        QCOMPARE(stored.size() % 16, 0);
        QCOMPARE(decryptBackupBytes(key, stored, plain.size()), plain);

        QTemporaryDir root;
        // The stored file sits in a subfolder of the root that is passed separately to
        // decryptBackupFile.
        QVERIFY(QDir().mkpath(root.filePath("ab")));
        QFile file(root.filePath("ab/abcd"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
        file.close();
        const QString target = root.filePath("plain");
        decryptBackupFile(key, root.path(), root.filePath("ab/abcd"), target, plain.size());
        QFile result(target);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), plain);
        // Masking with 0x0077 keeps only the group and other bits. Those must all be clear, so the
        // plaintext is readable only by its owner.
        QCOMPARE(result.permissions() & 0x0077, QFileDevice::Permissions());
    }

    void damagedStoredFiles_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<qint64>("plainSize");
        QTest::addColumn<QByteArray>("key");
        const QByteArray key(32, 'k');
        // 100 plain bytes need at least 7 blocks (112 bytes), so every row below is damaged in
        // exactly one way.
        const QByteArray stored = encryptBackupBytes(key, QByteArray(100, 'p'), true);
        QTest::newRow("not whole blocks") << stored.chopped(3) << qint64(100) << key;
        // 96 bytes holds fewer blocks than 100 plain bytes need.
        QTest::newRow("truncated by a block") << stored.left(96) << qint64(100) << key;
        QTest::newRow("negative size") << stored << qint64(-1) << key;
        QTest::newRow("short key") << stored << qint64(100) << key.left(16);
    }
    void damagedStoredFiles()
    {
        QFETCH(QByteArray, stored);
        QFETCH(qint64, plainSize);
        QFETCH(QByteArray, key);
        QVERIFY_THROWS_EXCEPTION(BackupCryptoError, (void)decryptBackupBytes(key, stored, plainSize));

        QTemporaryDir root;
        QFile file(root.filePath("stored"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
        file.close();
        const QString target = root.filePath("plain");
        QVERIFY_THROWS_EXCEPTION(
            BackupCryptoError,
            decryptBackupFile(key, root.path(), root.filePath("stored"), target, plainSize));
        // Nothing half-written stays behind.
        QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList{"stored"});
    }

    void mbFileRecords()
    {
        // A protection-class-3 protected key is stored in the record, and parsing must return it
        // byte for byte along with the size.
        const QByteArray key = protectedKeyBytes(3, QByteArray(40, 'w'));
        const std::optional<MBFileRecord> record =
            MBFileRecord::parse(mbFileArchive(key, 1234, "Library/SMS/sms.db"));
        QVERIFY(record);
        QCOMPARE(record->encryptionKey, key);
        QCOMPARE(record->size, qint64(1234));
        // A record without a key, empty input, bytes that merely start with the plist magic, and a
        // negative size all yield no record.
        QVERIFY(!MBFileRecord::parse(mbFileArchive(QByteArray(), 5, "a")));
        QVERIFY(!MBFileRecord::parse(QByteArray()));
        QVERIFY(!MBFileRecord::parse("bplist00 not really"));
        QVERIFY(!MBFileRecord::parse(mbFileArchive(key, -5, "a")));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestBackupCrypto)
#include "tst_backupcrypto.moc"
