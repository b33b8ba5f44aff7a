#include "sample/addressbookbuilder.h"

#include "sample/snapshotbuilder.h"
#include "support/quorlinerror.h"
#include "support/sqlitedatabase.h"

#include <QFile>
#include <QTemporaryDir>

namespace quorlin::sample {

namespace {

constexpr qint64 phoneProperty = 3;
constexpr qint64 emailProperty = 4;

void createFresh(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

QVariant textOrNull(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

} // namespace

qint64 AddressBookBuilder::addPerson(const Person &person)
{
    m_people.push_back(person);
    return qint64(m_people.size());
}

void AddressBookBuilder::writeTo(const QString &databasePath, const QString &imagesPath, Layout layout) const
{
    const bool allColumns = layout == Layout::current;
    createFresh(databasePath);
    {
        SqliteDatabase db(databasePath, SqliteDatabase::Mode::readWriteCreate);
        db.execute(allColumns
                       ? QStringLiteral("CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                        "First TEXT, Last TEXT, Middle TEXT, Nickname TEXT, "
                                        "Organization TEXT, Note TEXT, Kind INTEGER)")
                       : QStringLiteral("CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                        "First TEXT, Last TEXT, Middle TEXT, Note TEXT)"));
        db.execute(QStringLiteral("CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, "
                                  "property INTEGER, identifier INTEGER, label INTEGER, value TEXT)"));
        db.execute(QStringLiteral("BEGIN"));
        for (size_t i = 0; i < m_people.size(); ++i) {
            const Person &person = m_people[i];
            const qint64 recordId = qint64(i) + 1;
            if (allColumns) {
                SqliteStatement insert =
                    db.prepare(QStringLiteral("INSERT INTO ABPerson (ROWID, First, Last, Nickname, "
                                              "Organization) VALUES (?, ?, ?, ?, ?)"));
                insert.bindAll({recordId, textOrNull(person.first), textOrNull(person.last),
                                textOrNull(person.nickname), textOrNull(person.organization)});
                insert.next();
            } else {
                SqliteStatement insert =
                    db.prepare(QStringLiteral("INSERT INTO ABPerson (ROWID, First, Last) VALUES (?, ?, ?)"));
                insert.bindAll({recordId, textOrNull(person.first), textOrNull(person.last)});
                insert.next();
            }
            int identifier = 0;
            const auto addValue = [&](qint64 property, const QString &value) {
                SqliteStatement insert =
                    db.prepare(QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, "
                                              "label, value) VALUES (?, ?, ?, 1, ?)"));
                insert.bindAll({recordId, property, identifier++, value});
                insert.next();
            };
            for (const QString &phone : person.phones)
                addValue(phoneProperty, phone);
            for (const QString &email : person.emails)
                addValue(emailProperty, email);
        }
        db.execute(QStringLiteral("COMMIT"));
    }

    createFresh(imagesPath);
    SqliteDatabase images(imagesPath, SqliteDatabase::Mode::readWriteCreate);
    images.execute(
        QStringLiteral("CREATE TABLE ABThumbnailImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "record_id INTEGER, format INTEGER, derived_from_format INTEGER, data BLOB)"));
    for (size_t i = 0; i < m_people.size(); ++i) {
        if (m_people[i].photo.isEmpty())
            continue;
        SqliteStatement insert = images.prepare(
            QStringLiteral("INSERT INTO ABThumbnailImage (record_id, format, data) VALUES (?, 0, ?)"));
        insert.bindAll({qint64(i) + 1, m_people[i].photo});
        insert.next();
    }
}

void AddressBookBuilder::addTo(SnapshotBuilder &snapshot, Layout layout, bool withImages) const
{
    const QTemporaryDir work;
    if (!work.isValid())
        throw FileSystemError(QStringLiteral("Quorlin could not create a temporary folder for an address book."));
    const QString database = work.filePath(QStringLiteral("AddressBook.sqlitedb"));
    const QString images = work.filePath(QStringLiteral("AddressBookImages.sqlitedb"));
    writeTo(database, images, layout);
    const auto contents = [](const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileSystemError(QStringLiteral("Quorlin could not read %1.").arg(path));
        return file.readAll();
    };
    const QString home = QStringLiteral("HomeDomain");
    snapshot.addFile(home, databaseRelativePath(), contents(database));
    if (withImages)
        snapshot.addFile(home, imagesRelativePath(), contents(images));
}

QString AddressBookBuilder::databaseRelativePath()
{
    return QStringLiteral("Library/AddressBook/AddressBook.sqlitedb");
}

QString AddressBookBuilder::imagesRelativePath()
{
    return QStringLiteral("Library/AddressBook/AddressBookImages.sqlitedb");
}

} // namespace quorlin::sample
