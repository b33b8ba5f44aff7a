#include "backup/backupmanifestservice.h"
#include "reader/addressbook.h"
#include "reader/contactmatcher.h"
#include "sample/addressbookbuilder.h"
#include "sample/snapshotbuilder.h"
#include "common/scratchfiles.h"
#include "support/sqlitedatabase.h"
#include "support/supportfolders.h"
#include "common/testregistration.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;
using quorlin::sample::AddressBookBuilder;

namespace {

const QString home = QStringLiteral("HomeDomain");
const QByteArray photoBytes("\xff\xd8\xff\xe0 a small thumbnail", 22);

using quorlin::testing::readFile;

AddressBookBuilder samplePeople()
{
    AddressBookBuilder book;
    book.addPerson({"Maya", "Chen", "", "", {"+1 (415) 555-0132"}, {"Maya.Chen@example.com"}, photoBytes});
    book.addPerson({"", "", "Ollie", "", {"07700 900123", "+44 20 7946 0958"}, {}, {}});
    book.addPerson({"", "", "", "Acme Dental", {"(650) 555-0100"}, {}, {}});
    return book;
}

// Every stored file's checksum: reading must not change a byte of the snapshot.
QHash<QString, QByteArray> folderHashes(const QString &folder)
{
    QHash<QString, QByteArray> sums;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        sums.insert(path, QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1));
    }
    return sums;
}

} // namespace

class TestAddressBook : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_cacheHome;
    std::unique_ptr<QTemporaryDir> m_work;

    QList<AddressBookPerson> load(const SnapshotBuilder &snapshot)
    {
        BackupManifestService manifest(snapshot.folder());
        manifest.openManifest();
        return AddressBook::load(manifest);
    }

private slots:
    void init()
    {
        // Each test gets its own cache folder so that private copies never leak between tests.
        m_cacheHome = std::make_unique<QTemporaryDir>();
        m_work = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CACHE_HOME", m_cacheHome->path().toUtf8());
    }

    void readsPeopleThroughTheManifest()
    {
        SnapshotBuilder snapshot(m_work->filePath(QStringLiteral("snap")));
        samplePeople().addTo(snapshot);
        snapshot.write();
        const QHash<QString, QByteArray> before = folderHashes(snapshot.folder());

        const QList<AddressBookPerson> people = load(snapshot);

        QCOMPARE(people.size(), 3);
        QCOMPARE(people[0].recordId, 1);
        QCOMPARE(people[0].displayName(), QStringLiteral("Maya Chen"));
        QCOMPARE(people[0].phones, QStringList{"+1 (415) 555-0132"});
        QCOMPARE(people[0].emails, QStringList{"Maya.Chen@example.com"});
        QCOMPARE(people[0].photo, photoBytes);
        QCOMPARE(people[1].displayName(), QStringLiteral("Ollie"));
        QCOMPARE(people[1].phones, (QStringList{"07700 900123", "+44 20 7946 0958"}));
        QVERIFY(people[1].photo.isEmpty());
        QCOMPARE(people[2].displayName(), QStringLiteral("Acme Dental"));

        // The reading happened on private copies in the cache; the snapshot is untouched.
        QCOMPARE(folderHashes(snapshot.folder()), before);
        QCOMPARE(QDir(smsDatabaseCacheFolder()).entryList({"*.db"}, QDir::Files).size(), 2);

        const ContactMatcher matcher(people, QStringLiteral("US"));
        const QHash<QString, Contact> contacts = matcher.matchAll({{"+14155550132", "us"},
                                                                   {"maya.chen@EXAMPLE.com", ""},
                                                                   {"+447700900123", "gb"},
                                                                   {"+16505550100", "us"}});
        QCOMPARE(contacts.value("+14155550132").photo, photoBytes);
        QCOMPARE(contacts.value("maya.chen@EXAMPLE.com").displayName, QStringLiteral("Maya Chen"));
        QCOMPARE(contacts.value("+447700900123").displayName, QStringLiteral("Ollie"));
        QCOMPARE(contacts.value("+16505550100").displayName, QStringLiteral("Acme Dental"));
    }

    void olderLayoutsReadWhatTheyHave()
    {
        SnapshotBuilder snapshot(m_work->filePath(QStringLiteral("snap")));
        samplePeople().addTo(snapshot, AddressBookBuilder::Layout::namesOnly, false);
        snapshot.write();

        const QList<AddressBookPerson> people = load(snapshot);
        QCOMPARE(people.size(), 3);
        QCOMPARE(people[0].displayName(), QStringLiteral("Maya Chen"));
        QCOMPARE(people[0].phones, QStringList{"+1 (415) 555-0132"});
        QVERIFY(people[0].photo.isEmpty()); // no photo database in this snapshot
        // Nickname and organisation columns are missing: those people have no name here.
        QVERIFY(people[1].nickname.isEmpty());
        QCOMPARE(people[2].displayName(), QString());
    }

    // Names are an extra: whatever is wrong with the address book, loading gives no people and
    // never an error.
    void unusableAddressBooksGiveNoPeople_data()
    {
        QTest::addColumn<QByteArray>("databaseBytes"); // null: the snapshot has no address book
        QTest::addColumn<bool>("listedButNotStored");

        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("listed but not stored") << QByteArray() << true;
        QTest::newRow("not a database") << QByteArray(4096, 'x') << false;
        QTest::newRow("empty file") << QByteArray("") << false;
        QTest::newRow("truncated header") << QByteArray("SQLite format 3\0", 16) << false;

        // A real database that is something else entirely.
        QTemporaryDir scratch;
        const QString other = scratch.filePath(QStringLiteral("other.db"));
        {
            SqliteDatabase db(other, SqliteDatabase::Mode::readWriteCreate);
            db.execute(QStringLiteral("CREATE TABLE notes (body TEXT)"));
        }
        QTest::newRow("no people table") << readFile(other) << false;
    }

    void unusableAddressBooksGiveNoPeople()
    {
        QFETCH(QByteArray, databaseBytes);
        QFETCH(bool, listedButNotStored);

        SnapshotBuilder snapshot(m_work->filePath(QStringLiteral("snap")));
        if (!databaseBytes.isNull())
            snapshot.addFile(home, AddressBookBuilder::databaseRelativePath(), databaseBytes);
        if (listedButNotStored)
            snapshot.addManifestRow(fileIDFor(home, AddressBookBuilder::databaseRelativePath()), home,
                                    AddressBookBuilder::databaseRelativePath());
        snapshot.write();

        QList<AddressBookPerson> people{AddressBookPerson{}};
        people = load(snapshot);
        QVERIFY(people.isEmpty());
    }

    void unreadablePhotosKeepTheNames()
    {
        SnapshotBuilder snapshot(m_work->filePath(QStringLiteral("snap")));
        samplePeople().addTo(snapshot, AddressBookBuilder::Layout::current, false);
        snapshot.addFile(home, AddressBookBuilder::imagesRelativePath(), QByteArray(2048, '\x7f'));
        snapshot.write();

        const QList<AddressBookPerson> people = load(snapshot);
        QCOMPARE(people.size(), 3);
        QCOMPARE(people[0].displayName(), QStringLiteral("Maya Chen"));
        QVERIFY(people[0].photo.isEmpty());
    }

    void rowsInTheLogAreRead()
    {
        // The phone keeps the address book in WAL mode: a person only in the log still counts.
        const QString database = m_work->filePath(QStringLiteral("wal.sqlitedb"));
        {
            SqliteDatabase db(database, SqliteDatabase::Mode::readWriteCreate);
            db.execute(
                QStringLiteral("CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, First TEXT, Last TEXT)"));
            db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
            db.execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            db.execute(QStringLiteral("INSERT INTO ABPerson VALUES (7, 'Sam', 'Ortiz')"));
            const QByteArray mainFile = readFile(database);
            const QByteArray log = readFile(database + QStringLiteral("-wal"));
            QVERIFY(!log.isEmpty());

            SnapshotBuilder snapshot(m_work->filePath(QStringLiteral("snap")));
            snapshot.addFile(home, AddressBookBuilder::databaseRelativePath(), mainFile);
            snapshot.addFile(home, AddressBookBuilder::databaseRelativePath() + QStringLiteral("-wal"), log);
            snapshot.write();

            const QList<AddressBookPerson> people = load(snapshot);
            QCOMPARE(people.size(), 1);
            QCOMPARE(people[0].recordId, 7);
            QCOMPARE(people[0].displayName(), QStringLiteral("Sam Ortiz"));
        }
    }

    // A view or a virtual table in place of a table the reader reads could compute rows without
    // end. A replaced people or numbers table makes the address book unreadable, so handles are
    // shown as they are; a replaced thumbnails table costs only the photos.
    void replacedTablesAreNotRead_data()
    {
        QTest::addColumn<bool>("inImages");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("people");
        QTest::newRow("people as a view")
            << false << "ALTER TABLE ABPerson RENAME TO people; CREATE VIEW ABPerson AS SELECT * FROM people"
            << 0;
        QTest::newRow("people as a view computing huge names")
            << false
            << "DROP TABLE ABPerson; CREATE VIEW ABPerson AS SELECT 1 AS ROWID, "
               "printf('%.*c', 1e8, 'x') AS First, 'Chen' AS Last"
            << 0;
        QTest::newRow("numbers as a view")
            << false
            << "ALTER TABLE ABMultiValue RENAME TO numbers; CREATE VIEW ABMultiValue AS SELECT * FROM numbers"
            << 0;
        QTest::newRow("numbers as a virtual table") << false
                                                    << "DROP TABLE ABMultiValue; CREATE VIRTUAL TABLE "
                                                       "ABMultiValue USING fts5(record_id, property, value)"
                                                    << 0;
        QTest::newRow("names computed")
            << false
            << "ALTER TABLE ABPerson RENAME COLUMN First TO StoredFirst; ALTER TABLE ABPerson ADD COLUMN "
               "First TEXT GENERATED ALWAYS AS (printf('%.*c', 1e7, 'x')) VIRTUAL"
            << 0;
        QTest::newRow("thumbnails as a view") << true
                                              << "ALTER TABLE ABThumbnailImage RENAME TO thumbs; "
                                                 "CREATE VIEW ABThumbnailImage AS SELECT * FROM thumbs"
                                              << 3;
        QTest::newRow("a view of its own beside the tables")
            << false << "CREATE VIEW everyone AS SELECT * FROM ABPerson" << 3;
    }
    void replacedTablesAreNotRead()
    {
        QFETCH(bool, inImages);
        QFETCH(QString, damage);
        QFETCH(int, people);
        const QString database = m_work->filePath(QStringLiteral("book.sqlitedb"));
        const QString images = m_work->filePath(QStringLiteral("images.sqlitedb"));
        samplePeople().writeTo(database, images);
        {
            SqliteDatabase db(inImages ? images : database, SqliteDatabase::Mode::readWriteCreate);
            db.execute(damage);
        }
        SnapshotBuilder snapshot(m_work->filePath(QStringLiteral("snap")));
        snapshot.addFile(home, AddressBookBuilder::databaseRelativePath(), readFile(database));
        snapshot.addFile(home, AddressBookBuilder::imagesRelativePath(), readFile(images));
        snapshot.write();

        const QList<AddressBookPerson> read = load(snapshot);
        QCOMPARE(read.size(), people);
        if (people > 0) {
            QCOMPARE(read[0].displayName(), QStringLiteral("Maya Chen"));
            QCOMPARE(read[0].photo.isEmpty(), inImages);
        }
    }

    void namesFarLongerThanAnyRealOneAreCut()
    {
        AddressBookBuilder book;
        book.addPerson({QString(5000, u'm'), "Chen", "", "", {"+1 415 555 0132"}, {QString(5000, u'e')}, {}});
        const QString database = m_work->filePath(QStringLiteral("long.sqlitedb"));
        book.writeTo(database, m_work->filePath(QStringLiteral("long-images.sqlitedb")));
        const QList<AddressBookPerson> people = AddressBook::read(database, std::nullopt);
        QCOMPARE(people.size(), 1);
        QCOMPARE(people[0].first, QString(4096, u'm') + QChar(u'…'));
        QCOMPARE(people[0].last, QStringLiteral("Chen"));
        QCOMPARE(people[0].emails, QStringList{QString(4096, u'e') + QChar(u'…')});
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
