#pragma once

#include "model/chat.h"
#include "model/contact.h"
#include "reader/addressbookperson.h"
#include "reader/chatsummary.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace quorlin {

class BackupManifestService;
class ContactMatcher;
class SMSReaderService;

// Whether a load puts names on handles: the "showContactNames" setting, or --numbers.
enum class ContactNames { off, on };

// Puts address-book names on the handles of a snapshot's conversations. A default-made naming
// names nobody, which is what turning names off means: every text then shows handles exactly as
// it would without an address book.
class ContactNaming {
public:
    ContactNaming();
    ~ContactNaming();
    ContactNaming(const ContactNaming &) = delete;
    ContactNaming &operator=(const ContactNaming &) = delete;
    ContactNaming(ContactNaming &&) noexcept;
    ContactNaming &operator=(ContactNaming &&) noexcept;

    // The snapshot's address book matched against its Messages handles. A snapshot without an
    // address book gives a naming that names nobody; database errors of sms.db pass through.
    [[nodiscard]] static ContactNaming load(BackupManifestService &manifest, const SMSReaderService &reader);
    // The same from people already read.
    [[nodiscard]] static ContactNaming fromPeople(const QList<AddressBookPerson> &people,
                                                  const SMSReaderService &reader);

    // Sets each summary's contacts to its named participants.
    void name(QList<ChatSummary> &summaries) const;
    // Sets the chat's contacts to every named handle it shows: participants, senders, reactions,
    // poll voters and quoted senders.
    void name(Chat &chat) const;

    [[nodiscard]] bool namesNobody() const { return !m_matcher; }
    // A digest of the names this naming gives the database's handles, so that a later export can
    // tell whether the names it wrote are still the names. Empty when it names nobody.
    [[nodiscard]] QString namesDigest() const;

private:
    [[nodiscard]] std::optional<Contact> contactFor(const QString &handle) const;

    std::unique_ptr<ContactMatcher> m_matcher;
    QHash<QString, QString> m_countries; // handle → its row's country
};

} // namespace quorlin
