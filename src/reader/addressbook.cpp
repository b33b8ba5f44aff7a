#include "reader/addressbook.h"

#include "backup/backupmanifestservice.h"
#include "reader/databasecolumns.h"
#include "reader/textcaps.h"
#include "support/logging.h"
#include "support/quorlinerror.h"
#include "support/sqlitedatabase.h"

#include <sqlite3.h>

#include <QHash>

namespace quorlin {

namespace {

const QString homeDomain = QStringLiteral("HomeDomain");
const QString databaseRelativePath = QStringLiteral("Library/AddressBook/AddressBook.sqlitedb");
const QString imagesRelativePath = QStringLiteral("Library/AddressBook/AddressBookImages.sqlitedb");

// The phone's property codes of ABMultiValue rows.
constexpr qint64 phoneProperty = 3;
constexpr qint64 emailProperty = 4;

// A thumbnail is a few kilobytes; anything far larger is not one and is left out.
constexpr qsizetype largestPhoto = 4 * 1024 * 1024;

// A text column cut in the statement (textcaps), or NULL where the layout lacks it.
QString textOrNull(const QSet<QString> &columns, const QString &column, const QString &name)
{
    if (!columns.contains(column.toLower()))
        return QStringLiteral("NULL AS ") + name;
    return textcaps::select(column, name, textcaps::fieldCharacters);
}

std::optional<QString> cappedText(const SqliteStatement &statement, const char *column)
{
    return textcaps::capped(statement.optionalText(column), textcaps::fieldCharacters);
}

// A view or virtual table in place of a table the reader reads could compute rows without end, and
// a computed column could make every row huge.
void refuseReplacedTable(SqliteDatabase &db, const QString &table)
{
    if (isReplacedTable(db, table))
        throw DatabaseError(SQLITE_ERROR,
                            QStringLiteral("%1 has been altered: “%2” is not a table").arg(db.name(), table));
    if (const QString column = computedColumn(db, table); !column.isEmpty())
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("%1 has been altered: the column “%2” of “%3” is "
                                                         "computed rather than stored")
                                              .arg(db.name(), column, table));
}

// The people in file order, by record id for the later joins.
void readPeople(SqliteDatabase &db, QList<AddressBookPerson> &people, QHash<qint64, qsizetype> &byRecord)
{
    refuseReplacedTable(db, QStringLiteral("ABPerson"));
    const QSet<QString> columns = tableColumns(db, QStringLiteral("ABPerson"));
    if (columns.isEmpty())
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("The address book has no ABPerson table"));
    const QString sql =
        QStringLiteral("SELECT ROWID AS recordId, ") +
        QStringList{textOrNull(columns, QStringLiteral("First"), QStringLiteral("first")),
                    textOrNull(columns, QStringLiteral("Last"), QStringLiteral("last")),
                    textOrNull(columns, QStringLiteral("Nickname"), QStringLiteral("nickname")),
                    textOrNull(columns, QStringLiteral("Organization"), QStringLiteral("organization"))}
            .join(QStringLiteral(", ")) +
        QStringLiteral(" FROM ABPerson ORDER BY ROWID");
    SqliteStatement statement = db.prepare(sql);
    while (statement.next()) {
        AddressBookPerson person;
        person.recordId = statement.optionalInt("recordId").value_or(0);
        person.first = cappedText(statement, "first").value_or(QString());
        person.last = cappedText(statement, "last").value_or(QString());
        person.nickname = cappedText(statement, "nickname").value_or(QString());
        person.organization = cappedText(statement, "organization").value_or(QString());
        if (byRecord.contains(person.recordId))
            continue;
        byRecord.insert(person.recordId, people.size());
        people.append(std::move(person));
    }
}

void readValues(SqliteDatabase &db, QList<AddressBookPerson> &people,
                const QHash<qint64, qsizetype> &byRecord)
{
    refuseReplacedTable(db, QStringLiteral("ABMultiValue"));
    const QSet<QString> columns = tableColumns(db, QStringLiteral("ABMultiValue"));
    for (const char *needed : {"record_id", "property", "value"}) {
        if (!columns.contains(QLatin1String(needed)))
            return; // a layout without numbers: names alone match nothing, but still read
    }
    SqliteStatement statement = db.prepare(
        QStringLiteral("SELECT record_id, property, ") +
        textcaps::select(QStringLiteral("value"), QStringLiteral("value"), textcaps::fieldCharacters) +
        QStringLiteral(" FROM ABMultiValue WHERE property IN (?, ?) ORDER BY ROWID"));
    statement.bindAll({phoneProperty, emailProperty});
    while (statement.next()) {
        const auto index = byRecord.constFind(statement.optionalInt("record_id").value_or(-1));
        const QString value = cappedText(statement, "value").value_or(QString()).trimmed();
        if (index == byRecord.cend() || value.isEmpty())
            continue;
        AddressBookPerson &person = people[*index];
        (statement.optionalInt("property") == phoneProperty ? person.phones : person.emails).append(value);
    }
}

void readPhotos(const QString &imagesPath, QList<AddressBookPerson> &people,
                const QHash<qint64, qsizetype> &byRecord)
{
    SqliteDatabase db(imagesPath, SqliteDatabase::Mode::readOnly,
                      QStringLiteral("AddressBookImages.sqlitedb"));
    refuseReplacedTable(db, QStringLiteral("ABThumbnailImage"));
    const QSet<QString> columns = tableColumns(db, QStringLiteral("ABThumbnailImage"));
    if (!columns.contains(QStringLiteral("record_id")) || !columns.contains(QStringLiteral("data")))
        return;
    SqliteStatement statement =
        db.prepare(QStringLiteral("SELECT record_id, data FROM ABThumbnailImage ORDER BY ROWID"));
    while (statement.next()) {
        const auto index = byRecord.constFind(statement.optionalInt("record_id").value_or(-1));
        if (index == byRecord.cend() || !people[*index].photo.isEmpty())
            continue;
        const QByteArray data = statement.optionalBlob("data").value_or(QByteArray());
        if (data.size() <= largestPhoto)
            people[*index].photo = data;
    }
}

} // namespace

QList<AddressBookPerson> AddressBook::read(const QString &databasePath,
                                           const std::optional<QString> &imagesPath)
{
    QList<AddressBookPerson> people;
    QHash<qint64, qsizetype> byRecord;
    {
        SqliteDatabase db(databasePath, SqliteDatabase::Mode::readOnly,
                          QStringLiteral("AddressBook.sqlitedb"));
        readPeople(db, people, byRecord);
        readValues(db, people, byRecord);
    }
    if (imagesPath) {
        try {
            readPhotos(*imagesPath, people, byRecord);
        } catch (const DatabaseError &error) {
            // Photos are an extra: the names still serve.
            qCWarning(lcSms).noquote().nospace()
                << QStringLiteral("Address book photos not read: ") + error.description();
        }
    }
    return people;
}

QList<AddressBookPerson> AddressBook::load(BackupManifestService &manifest)
{
    try {
        const std::optional<QString> database =
            manifest.privateDatabaseCopy(homeDomain, databaseRelativePath);
        if (!database) {
            qCDebug(lcSms).noquote().nospace()
                << QStringLiteral("The snapshot has no address book; handles are shown as they are");
            return {};
        }
        std::optional<QString> images;
        try {
            images = manifest.privateDatabaseCopy(homeDomain, imagesRelativePath);
        } catch (const QuorlinError &error) {
            qCWarning(lcSms).noquote().nospace()
                << QStringLiteral("Address book photos not read: ") + error.description();
        }
        return read(*database, images);
    } catch (const QuorlinError &error) {
        qCWarning(lcSms).noquote().nospace()
            << QStringLiteral("The address book could not be read; handles are shown as they are: ") +
                   error.description();
    } catch (const std::exception &error) {
        qCWarning(lcSms).noquote().nospace()
            << QStringLiteral("The address book could not be read; handles are shown as they are: ") +
                   QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace quorlin
