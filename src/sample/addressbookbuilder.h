#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace quorlin::sample {

class SnapshotBuilder;

// Collects address-book people and writes them as the phone's two address-book databases:
// names, numbers and e-mail addresses in one, thumbnails in the other. Record ids are handed out
// in insertion order from 1.
class AddressBookBuilder {
public:
    struct Person {
        QString first, last, nickname, organization;
        QStringList phones;
        QStringList emails;
        QByteArray photo; // stored as given; none when empty
    };

    // The table layouts written: older phones lack some person columns.
    enum class Layout {
        current,
        namesOnly, // ABPerson without Nickname and Organization
    };

    qint64 addPerson(const Person &person);

    // Creates (or replaces) real SQLite files at the two paths.
    void writeTo(const QString &databasePath, const QString &imagesPath,
                 Layout layout = Layout::current) const;

    // Writes the two databases and stores them in the snapshot as the phone keeps them, in
    // "HomeDomain"; without `withImages` the thumbnails database is left out. Throws
    // FileSystemError when a temporary folder cannot be made.
    void addTo(SnapshotBuilder &snapshot, Layout layout = Layout::current, bool withImages = true) const;

    // The snapshot's paths of the two files, in "HomeDomain".
    static QString databaseRelativePath();
    static QString imagesRelativePath();

private:
    std::vector<Person> m_people;
};

} // namespace quorlin::sample
