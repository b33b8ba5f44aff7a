#pragma once

#include "reader/addressbookperson.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorlin {

class BackupManifestService;

// The people of a snapshot's address book: "AddressBook.sqlitedb" for names, numbers and
// addresses, "AddressBookImages.sqlitedb" for thumbnails.
class AddressBook {
public:
    // Reads the two databases (the images one may be absent). Columns missing from older layouts
    // read as empty. Throws DatabaseError when the main database cannot be read, or when a table it
    // reads is a view or a virtual table or has a computed column (isReplacedTable, computedColumn);
    // photos from such a table are left out.
    [[nodiscard]] static QList<AddressBookPerson> read(const QString &databasePath,
                                                       const std::optional<QString> &imagesPath);

    // The snapshot's address book through private copies of its files. Names are a convenience:
    // a snapshot without an address book, or with one that cannot be read, gives no people and one
    // log line, never an error.
    [[nodiscard]] static QList<AddressBookPerson> load(BackupManifestService &manifest);
};

} // namespace quorlin
