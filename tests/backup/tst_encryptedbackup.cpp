/*
 * Tests the encrypted backup path end to end: each test writes a sample snapshot with
 * `SnapshotBuilder`, encrypts it, and reads it back through `BackupManifestService`,
 * `SnapshotSession`, `AddressBook` and `AttachmentService`. Each test gets fresh XDG cache and
 * data folders and a fresh `BackupKeyStore`, so keys and decrypted copies from one test cannot
 * reach the next. A successful `openManifest` with the password leaves that snapshot's keys in the
 * store, and later opens given no password rely on them. Plaintext lands under the cache folder's
 * `decrypted` tree, which the tests inspect for permissions and clean up with
 * `removeDecryptedFiles`.
 */
#include "backup/attachmentservice.h"
#include "backup/backupcatalogue.h"
#include "backup/backupcryptoerror.h"
#include "backup/backupkeystore.h"
#include "backup/backupmanifestservice.h"
#include "backup/decryptedfiles.h"
#include "backup/smsdatabasecache.h"
#include "common/keybagrecords.h"
#include "common/manifesterror.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "reader/addressbook.h"
#include "reader/smsreaderservice.h"
#include "sample/addressbookbuilder.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "snapshot/snapshotaccess.h"
#include "snapshot/snapshotsession.h"
#include "snapshot/snapshotsessions.h"
#include "support/supportfolders.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <plist/plist.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

const QString password = QStringLiteral("correct horse ✓");
const QString photoPath = QStringLiteral("Library/SMS/Attachments/ab/11/A1/IMG_0001.jpeg");
const QString notePath = QStringLiteral("Library/SMS/Attachments/cd/22/B2/note.txt");
// The first 16 bytes of the literal are repeated nine times and `end` is appended, giving 147
// bytes. The repeated part contains "picture", which the encrypted stored copy must not contain.
const QByteArray photoBytes = QByteArray("\xFF\xD8\xFF picture bytes ", 16).repeated(9) + "end";
const QByteArray noteBytes = QByteArray(32, 'n'); // a whole number of blocks: padding adds one

using quorlin::testing::readFile;

// One conversation with three messages, two of them carrying an attachment.
SnapshotBuilder makeSnapshot(const QString &folder)
{
    // The builder is returned unwritten, so callers can still add files or encryption settings
    // before `write()`.
    SnapshotBuilder snapshot(folder);
    const qint64 handle = snapshot.sms().addHandle(QStringLiteral("+15551230001"));
    const qint64 chat = snapshot.sms().addChat(
        {QStringLiteral("iMessage;-;+15551230001"), QStringLiteral("+15551230001"), {}, {}, {}, {handle}});
    // The third entry is empty, so message 2 gets no attachment; only messages 0 and 1 carry the
    // photo and the note.
    const QStringList paths{photoPath, notePath, QString()};
    for (int i = 0; i < 3; ++i) {
        MessageRow row;
        row.guid = QStringLiteral("M%1").arg(i);
        row.text = QStringLiteral("message %1").arg(i);
        row.handleId = handle;
        // Dates increase by one per message, which fixes the order the conversation lists them in.
        row.date = 700000000000000000 + i;
        row.chatIds = {chat};
        const qint64 message = snapshot.sms().addMessage(row);
        if (!paths.at(i).isEmpty()) {
            AttachmentRow attachment;
            attachment.guid = QStringLiteral("A%1").arg(i);
            // The attachment row stores a home-relative `~/` path, while the file itself is added
            // below under the bare path in MediaDomain; lookups must map one to the other.
            attachment.filename = QStringLiteral("~/") + paths.at(i);
            // `section('/', -1)` keeps the last path segment, e.g. `IMG_0001.jpeg`.
            attachment.transferName = paths.at(i).section(QLatin1Char('/'), -1);
            attachment.mimeType = i == 0 ? QStringLiteral("image/jpeg") : QStringLiteral("text/plain");
            snapshot.sms().addAttachment(message, attachment);
        }
    }
    snapshot.addFile(QStringLiteral("MediaDomain"), photoPath, photoBytes);
    snapshot.addFile(QStringLiteral("MediaDomain"), notePath, noteBytes);
    return snapshot;
}

// Encryption settings with the shared password and small round counts (3 and 2) for key
// derivation.
EncryptionSettings quickSettings()
{
    EncryptionSettings settings;
    settings.password = password;
    settings.passcodeRounds = 3;
    settings.keyRounds = 2;
    return settings;
}

// Every file below folder with its content hash.
std::map<QString, QByteArray> folderState(const QString &folder)
{
    // Maps each path to the SHA-256 of its bytes; comparing two maps detects added, removed or
    // changed files.
    std::map<QString, QByteArray> state;
    // Hidden and system entries are included, so a stray dotfile or special file also changes the
    // state.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        state[path] = QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
    }
    return state;
}

mode_t modeOf(const QString &path)
{
    struct stat status {};
    // `lstat` reports on a link itself rather than its target; only the permission bits are kept,
    // and 0 is returned when the path cannot be examined, so a missing folder never compares equal
    // to 0700.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

QStringList messageTexts(const QList<Message> &messages)
{
    QStringList texts;
    for (const Message &message : messages)
        texts << message.message;
    return texts;
}

} // namespace

class TestEncryptedBackup : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_cacheHome;
    // `m_cacheHome` and `m_dataHome` are the folders XDG_CACHE_HOME and XDG_DATA_HOME point at.
    // Replacing them in `init()` destroys the previous `QTemporaryDir`, which deletes its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dataHome;
    // Holds the snapshot folders; the same name always gives the same path, which
    // `deletingASnapshotForgetsItsKeys` relies on to write a replacement into a deleted snapshot's
    // folder.
    std::unique_ptr<QTemporaryDir> m_work;
    // One key store shared by every manifest and session in a test, so a password-given open can
    // serve later opens without a password.
    std::unique_ptr<BackupKeyStore> m_keys;

    QString folder(const QString &name) const { return m_work->filePath(name); }

    SnapshotBuilder encryptedSnapshot(const QString &name,
                                      const EncryptionSettings &settings = quickSettings())
    {
        SnapshotBuilder snapshot = makeSnapshot(folder(name));
        // Writes the snapshot encrypted with `settings`, defaulting to `quickSettings()`.
        snapshot.setEncryption(settings).write();
        return snapshot;
    }

private slots:
    void init()
    {
        m_cacheHome = std::make_unique<QTemporaryDir>();
        m_dataHome = std::make_unique<QTemporaryDir>();
        m_work = std::make_unique<QTemporaryDir>();
        // The environment is set before anything computes the cache or data folders, so every path
        // the code under test derives lands inside this test's temporary folders.
        qputenv("XDG_CACHE_HOME", m_cacheHome->path().toUtf8());
        qputenv("XDG_DATA_HOME", m_dataHome->path().toUtf8());
        // Plaintext then goes to the cache folder, which these tests look into.
        qunsetenv("XDG_RUNTIME_DIR");
        // A new store per test: keys saved by an earlier test must not unlock this test's
        // snapshots.
        m_keys = std::make_unique<BackupKeyStore>();
    }
    // Deletes decrypted plaintext after each test so it cannot satisfy a later test's checks.
    void cleanup() { removeDecryptedFiles(); }

    void readsWhatItsPlainTwinHolds_data()
    {
        // Runs the test with both keybag formats the builder can write.
        QTest::addColumn<bool>("beforeIos10_2");
        QTest::newRow("current keybag") << false;
        QTest::newRow("before iOS 10.2") << true;
    }
    void readsWhatItsPlainTwinHolds()
    {
        QFETCH(bool, beforeIos10_2);
        SnapshotBuilder plain = makeSnapshot(folder("plain"));
        // An unencrypted copy of the same content serves as the reference for what the encrypted
        // read must return.
        plain.write();
        EncryptionSettings settings = quickSettings();
        settings.beforeIos10_2 = beforeIos10_2;
        const SnapshotBuilder locked = encryptedSnapshot("locked", settings);
        // Taken before any read, so the check at the end proves reading never alters the encrypted
        // snapshot.
        const std::map<QString, QByteArray> before = folderState(locked.folder());
        // The stored bytes are really encrypted.
        QVERIFY(!readFile(locked.storedFilePath(fileIDFor("MediaDomain", photoPath))).contains("picture"));
        // Manifest.db stays a plain SQLite file only in the pre-10.2 format; with the current
        // keybag it must not begin with the SQLite header.
        QCOMPARE(readFile(locked.folder() + "/Manifest.db").startsWith("SQLite format 3"), beforeIos10_2);

        // The plain snapshot opens with no password; the encrypted one needs it, and that open
        // also stores its keys in `m_keys`.
        BackupManifestService plainManifest(plain.folder(), m_keys.get());
        plainManifest.openManifest();
        BackupManifestService manifest(locked.folder(), m_keys.get());
        manifest.openManifest(password);
        QVERIFY(manifest.isEncrypted());
        const QList<ChatSummary> expected =
            SMSReaderService(plainManifest.smsDatabasePath()).fetchChatSummaries();
        const QString smsCopy = manifest.smsDatabasePath();
        // The messages database is read from a decrypted copy under the cache folder, never from
        // the snapshot itself.
        QVERIFY(smsCopy.startsWith(cacheFolder() + "/decrypted/"));
        const QList<ChatSummary> summaries = SMSReaderService(smsCopy).fetchChatSummaries();
        QCOMPARE(summaries.size(), 1);
        QCOMPARE(summaries.first().guid, expected.first().guid);
        QCOMPARE(summaries.first().messageCount, expected.first().messageCount);
        QCOMPARE(summaries.first().lastMessagePreview, expected.first().lastMessagePreview);

        // A whole load, through the key store: no password given.
        BackupInfo backup;
        backup.location = locked.folder();
        // Passing `std::nullopt` succeeds only because the open above left this snapshot's keys in
        // `m_keys`.
        const Chat chat = SnapshotSession::open(backup, std::nullopt, m_keys.get())
                              ->assembleConversation(summaries.first(), ContactNames::off);
        QCOMPARE(messageTexts(chat.items), (QStringList{"message 0", "message 1", "message 2"}));
        const QString photoCopy = chat.items.at(0).attachments.at(0).filePath;
        QVERIFY(photoCopy.startsWith(cacheFolder() + "/decrypted/"));
        QCOMPARE(readFile(photoCopy), photoBytes);
        // Message 1's attachment is the note, whose size is a whole number of blocks, so padding
        // removal is checked alongside the photo's odd length.
        QCOMPARE(readFile(chat.items.at(1).attachments.at(0).filePath), noteBytes);
        // Nothing of the encrypted backup reaches the plain extraction folder.
        QVERIFY(folderState(extractionFolder()).empty());

        // The lookup accepts the `~/`-prefixed form stored in attachment rows and returns a
        // decrypted copy.
        const std::optional<QString> looked = manifest.filePathForRelativePath("~/" + photoPath);
        QVERIFY(looked);
        QCOMPARE(readFile(*looked), photoBytes);

        QVERIFY(folderState(locked.folder()) == before);
    }

    void addressBookIsDecrypted()
    {
        sample::AddressBookBuilder book;
        // One person with a phone number matching the chat handle and a thumbnail photo; the other
        // positional fields are left empty.
        book.addPerson({QStringLiteral("Maya"),
                        QStringLiteral("Lopez"),
                        {},
                        {},
                        {QStringLiteral("+15551230001")},
                        {},
                        QByteArray("thumbnail")});
        QTemporaryDir scratch;
        const QString databasePath = scratch.filePath("book.db");
        const QString imagesPath = scratch.filePath("images.db");
        // The builder writes a contacts database and an images database; both are added to
        // HomeDomain below and so are encrypted with the rest.
        book.writeTo(databasePath, imagesPath);
        SnapshotBuilder snapshot = makeSnapshot(folder("locked"));
        snapshot.addFile("HomeDomain", sample::AddressBookBuilder::databaseRelativePath(),
                         readFile(databasePath));
        snapshot.addFile("HomeDomain", sample::AddressBookBuilder::imagesRelativePath(),
                         readFile(imagesPath));
        snapshot.setEncryption(quickSettings()).write();

        BackupManifestService manifest(snapshot.folder(), m_keys.get());
        manifest.openManifest(password);
        // `AddressBook::load` reads through the manifest, so the name and photo can only match if
        // both databases were decrypted.
        const QList<AddressBookPerson> people = AddressBook::load(manifest);
        QCOMPARE(people.size(), 1);
        QCOMPARE(people.first().first, QStringLiteral("Maya"));
        QCOMPARE(people.first().photo, QByteArray("thumbnail"));
    }

    void wrongPasswordAndMissingPassword()
    {
        const SnapshotBuilder locked = encryptedSnapshot("locked");
        // Four failing attempts: a wrong password, an empty one, the right password with a leading
        // space (no trimming happens), and none at all, which fails because the store has no keys
        // for this snapshot.
        for (const std::optional<QString> &attempt :
             {std::optional<QString>("wrong"), std::optional<QString>(""),
              std::optional<QString>(" " + password), std::optional<QString>()}) {
            // A fresh manifest per attempt keeps one failure from affecting the next.
            BackupManifestService manifest(locked.folder(), m_keys.get());
            QCOMPARE(manifestErrorOf([&] { manifest.openManifest(attempt); }),
                     std::optional(BackupManifestError::Kind::wrongPassword));
            // A failed open leaves the manifest unopened: it does not report encryption and
            // resolves no paths.
            QVERIFY(!manifest.isEncrypted());
            QCOMPARE(manifest.filePathForRelativePath(photoPath), std::nullopt);
        }
        // No attempt succeeded, so the store must hold nothing under the snapshot's canonical
        // path.
        QVERIFY(!(*m_keys).find(canonicalSnapshotPath(locked.folder())));
    }

    void keyStoreServesLaterOpens()
    {
        const SnapshotBuilder locked = encryptedSnapshot("locked");
        const SnapshotBuilder other = encryptedSnapshot("other");
        {
            BackupManifestService manifest(locked.folder(), m_keys.get());
            manifest.openManifest(password);
        }
        // The same snapshot, reached through another spelling of its path, opens without a password.
        BackupManifestService again(locked.folder() + "/../locked/", m_keys.get());
        again.openManifest();
        QVERIFY(again.isEncrypted());
        QVERIFY(!SMSReaderService(again.smsDatabasePath()).fetchChatSummaries().isEmpty());
        // Another snapshot has its own keys.
        BackupManifestService stranger(other.folder(), m_keys.get());
        QCOMPARE(manifestErrorOf([&] { stranger.openManifest(); }),
                 std::optional(BackupManifestError::Kind::wrongPassword));
        // A wrong password later does not unlock, even with keys stored.
        BackupManifestService wrong(locked.folder(), m_keys.get());
        QCOMPARE(manifestErrorOf([&] { wrong.openManifest(QStringLiteral("nope")); }),
                 std::optional(BackupManifestError::Kind::wrongPassword));
        (*m_keys).clear();
        // After `clear()` the store has no keys for this snapshot, so a password-less open fails
        // again.
        BackupManifestService forgotten(locked.folder(), m_keys.get());
        QCOMPARE(manifestErrorOf([&] { forgotten.openManifest(); }),
                 std::optional(BackupManifestError::Kind::wrongPassword));
    }

    // The window lets go of a snapshot's session and keys before it deletes the folder.
    void deletingASnapshotForgetsItsKeys()
    {
        const SnapshotBuilder locked = encryptedSnapshot("locked");
        BackupInfo backup;
        backup.location = locked.folder();
        backup.isEncrypted = true;
        SnapshotSessions sessions;
        // Opening through `SnapshotSessions` with the password saves the keys in the sessions' own
        // store, so no password is needed afterwards.
        const std::shared_ptr<SnapshotSession> session = sessions.open(backup, password);
        const QString canonical = canonicalSnapshotPath(locked.folder());
        QVERIFY(sessions.keys().find(canonical));
        QVERIFY(!snapshotNeedsPassword(sessions, backup));
        // The session and keys are dropped before the folder is deleted; the checks below confirm
        // the canonical entry is gone.
        sessions.forget(backup.location);
        deleteBackup(backup);
        QVERIFY(!sessions.keys().find(canonical));
        // A snapshot written later into the same folder asks for its own password.
        const SnapshotBuilder replacement = encryptedSnapshot("locked");
        QVERIFY(snapshotNeedsPassword(sessions, backup));
        QCOMPARE(manifestErrorOf([&] { (void)sessions.open(backup); }),
                 std::optional(BackupManifestError::Kind::wrongPassword));
    }

    void unreadableFilesFailAlone_data()
    {
        // Each row's damage callback runs twice: once before writing, where it may alter the
        // encryption settings, and once after, where it may alter the written files.
        QTest::addColumn<std::function<void(SnapshotBuilder &, EncryptionSettings &)>>("damage");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("its class key does not unwrap")
            << std::function<void(SnapshotBuilder &, EncryptionSettings &)>(
                   [](SnapshotBuilder &, EncryptionSettings &settings) {
                       // Class 7's key is written so that it cannot be unwrapped, and only the
                       // note is placed in class 7.
                       settings.brokenClass = 7;
                       settings.fileClasses.insert(notePath, 7);
                   })
            << "protection class 7";
        QTest::newRow("its record has no key")
            << std::function<void(SnapshotBuilder &, EncryptionSettings &)>(
                   [](SnapshotBuilder &, EncryptionSettings &settings) {
                       // Class -1 writes the note's record with no encryption key.
                       settings.fileClasses.insert(notePath, -1);
                   })
            << "no encryption key";
        QTest::newRow("it is truncated")
            << std::function<void(SnapshotBuilder &, EncryptionSettings &)>(
                   [](SnapshotBuilder &snapshot, EncryptionSettings &) {
                       // Empty on the first call, before the snapshot exists, so only the second
                       // call cuts the stored note to its first 16 bytes.
                       const QString stored = snapshot.storedFilePath(fileIDFor("MediaDomain", notePath));
                       const QByteArray bytes = readFile(stored);
                       if (bytes.isEmpty())
                           return; // not written yet
                       QFile file(stored);
                       QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                       file.write(bytes.left(16));
                   })
            << "shorter";
    }
    // Only the note is damaged. The conversation must still load with all three messages and the
    // photo intact, while extracting the note fails with an error naming the cause.
    void unreadableFilesFailAlone()
    {
        using Damage = std::function<void(SnapshotBuilder &, EncryptionSettings &)>;
        QFETCH(Damage, damage);
        QFETCH(QString, expectedError);
        SnapshotBuilder snapshot = makeSnapshot(folder("locked"));
        EncryptionSettings settings = quickSettings();
        // Before writing: the two settings rows take effect here, and the truncation row returns
        // early.
        damage(snapshot, settings);
        snapshot.setEncryption(settings).write();
        damage(snapshot, settings); // damage done to the written files

        BackupManifestService manifest(snapshot.folder(), m_keys.get());
        manifest.openManifest(password);
        const QList<ChatSummary> summaries =
            SMSReaderService(manifest.smsDatabasePath()).fetchChatSummaries();
        QCOMPARE(summaries.size(), 1);
        BackupInfo backup;
        backup.location = snapshot.folder();
        const Chat chat = SnapshotSession::open(backup, std::nullopt, m_keys.get())
                              ->assembleConversation(summaries.first(), ContactNames::off);
        // The damaged attachment must not drop its message from the conversation.
        QCOMPARE(chat.items.size(), 3);
        QCOMPARE(readFile(chat.items.at(0).attachments.at(0).filePath), photoBytes);
        // The damaged attachment keeps its placeholder.
        QCOMPARE(chat.items.at(1).attachments.at(0).filePath, Attachment().filePath);

        const AttachmentService extractor(manifest, summaries.first().guid);
        // Extraction must throw; `QFAIL` runs only if it returns, and the caught error's
        // description must contain the row's expected wording.
        try {
            (void)extractor.extractAttachment(chat.items.at(1).attachments.at(0));
            QFAIL("a damaged attachment was extracted");
        } catch (const QuorlinError &error) {
            QVERIFY2(error.description().contains(expectedError), qPrintable(error.description()));
        }
    }

    void damagedKeysAreNotUnderstood_data()
    {
        // Each row replaces the keybag in Manifest.plist; the empty row removes the key instead of
        // storing empty data.
        QTest::addColumn<QByteArray>("keybag");
        QTest::newRow("empty keybag") << QByteArray();
        QTest::newRow("truncated keybag") << QByteArray("VERS\0\0\0\4\0\0", 10);
        // A well-formed record sequence whose iteration count is four 0xFF bytes; it must be
        // refused instead of being used as a round count.
        QTest::newRow("absurd rounds")
            << keybagRecord("UUID", "u") + keybagRecord("SALT", "s") +
                   keybagRecord("ITER", QByteArray("\xFF\xFF\xFF\xFF", 4)) + keybagRecord("UUID", "c") +
                   keybagRecord("CLAS", QByteArray("\0\0\0\1", 4)) + keybagRecord("WPKY", "k");
    }
    void damagedKeysAreNotUnderstood()
    {
        QFETCH(QByteArray, keybag);
        const SnapshotBuilder locked = encryptedSnapshot("locked");
        // Replaces the keybag in Manifest.plist, keeping everything else.
        const QString manifestPlist = locked.folder() + "/Manifest.plist";
        plist_t root = nullptr;
        const QByteArray bytes = readFile(manifestPlist);
        // `plist_from_bin` parses only binary lists, so a null root means the written
        // Manifest.plist was not binary and the test stops.
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
        QVERIFY(root);
        if (keybag.isEmpty())
            plist_dict_remove_item(root, "BackupKeyBag");
        else
            plist_dict_set_item(root, "BackupKeyBag",
                                plist_new_data(keybag.constData(), uint64_t(keybag.size())));
        char *out = nullptr;
        uint32_t length = 0;
        // The edited list is serialised back to binary and overwrites the original; libplist's
        // buffer and tree are freed after the write.
        plist_to_bin(root, &out, &length);
        QFile file(manifestPlist);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(out, length);
        file.close();
        plist_to_bin_free(out);
        plist_free(root);

        BackupManifestService manifest(locked.folder(), m_keys.get());
        // All three damaged keybags must be reported as unsupported encryption rather than as a
        // wrong password or a crash.
        QCOMPARE(manifestErrorOf([&] { manifest.openManifest(password); }),
                 std::optional(BackupManifestError::Kind::encryptionNotYetSupported));
    }

    void damagedManifestIsRefused()
    {
        const SnapshotBuilder locked = encryptedSnapshot("locked");
        const QString path = locked.folder() + "/Manifest.db";
        QByteArray bytes = readFile(path);
        for (const QByteArray &damaged :
             {bytes.chopped(7), QByteArray(bytes).replace(0, 16, QByteArray(16, 'x'))}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
            file.close();
            BackupManifestService manifest(locked.folder(), m_keys.get());
            // Even with the right password, a manifest database that cannot be decrypted or opened
            // is reported as `databaseOpen`.
            QCOMPARE(manifestErrorOf([&] { manifest.openManifest(password); }),
                     std::optional(BackupManifestError::Kind::databaseOpen));
        }
    }

    void plaintextIsPrivateAndRemoved()
    {
        const SnapshotBuilder locked = encryptedSnapshot("locked");
        BackupManifestService manifest(locked.folder(), m_keys.get());
        manifest.openManifest(password);
        const QList<ChatSummary> summaries =
            SMSReaderService(manifest.smsDatabasePath()).fetchChatSummaries();
        BackupInfo backup;
        backup.location = locked.folder();
        (void)SnapshotSession::open(backup, std::nullopt, m_keys.get())
            ->assembleConversation(summaries.first(), ContactNames::off);

        const QString session = decryptedFilesFolder();
        QVERIFY(session.startsWith(cacheFolder() + "/decrypted/"));
        // Both the shared `decrypted` folder and this program's session folder must be owner-only.
        QCOMPARE(modeOf(cacheFolder() + "/decrypted"), mode_t(0700));
        QCOMPARE(modeOf(session), mode_t(0700));
        int files = 0;
        QDirIterator it(session, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Any group or other permission bit on a decrypted file fails the test, and the
            // message names the file.
            QVERIFY2((modeOf(path) & 0077) == 0, qPrintable(path));
            ++files;
        }
        QVERIFY(files >= 4); // Manifest.db, sms.db and two attachments at least

        // A folder left by a program that crashed goes; one a running program holds stays.
        const QString crashed = cacheFolder() + "/decrypted/session-crashed";
        const QString running = cacheFolder() + "/decrypted/session-running";
        for (const QString &other : {crashed, running}) {
            QVERIFY(makePrivateFolder(other));
            QFile plaintext(other + "/sms.db");
            QVERIFY(plaintext.open(QIODevice::WriteOnly));
            plaintext.write("secret");
        }
        // The crashed session's lock file exists but nobody holds a lock on it.
        QFile(crashed + "/.lock").open(QIODevice::WriteOnly);
        // An exclusive `flock` on a separately opened descriptor conflicts with any other open of
        // the same file, even within this process, so it stands in for a lock held by another
        // running program.
        const int held = ::open(QFile::encodeName(running + "/.lock").constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

        // The first sweep removes this program's own session and the unlocked folder, and must
        // leave the locked one untouched.
        removeDecryptedFiles();
        QVERIFY(!QFileInfo::exists(session));
        QVERIFY(!QFileInfo::exists(crashed));
        QVERIFY(QFileInfo::exists(running + "/sms.db"));
        ::close(held);
        // Once the descriptor is closed the lock is released, so the second sweep removes the last
        // folder and leaves `decrypted` empty.
        removeDecryptedFiles();
        QVERIFY(!QFileInfo::exists(running));
        QCOMPARE(QDir(cacheFolder() + "/decrypted")
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());

        // The keys outlive the plaintext: a later open decrypts again.
        BackupManifestService again(locked.folder(), m_keys.get());
        // No password is given: only the keys in `m_keys` remain, and they must be enough to
        // decrypt a fresh copy.
        again.openManifest();
        QCOMPARE(SMSReaderService(again.smsDatabasePath()).fetchChatSummaries().size(), 1);
    }
};

// The `.moc` include that follows is needed because the `Q_OBJECT` class is declared in this
// `.cpp` file.
QUORLIN_TEST_GUILESS_MAIN(TestEncryptedBackup)
#include "tst_encryptedbackup.moc"
