#include "reader/contactnaming.h"

#include "reader/addressbook.h"
#include "reader/contactmatcher.h"
#include "reader/smsreaderservice.h"

#include <QCryptographicHash>
#include <QSet>

namespace quorlin {

ContactNaming::ContactNaming() = default;
ContactNaming::~ContactNaming() = default;
ContactNaming::ContactNaming(ContactNaming &&) noexcept = default;
ContactNaming &ContactNaming::operator=(ContactNaming &&) noexcept = default;

ContactNaming ContactNaming::load(BackupManifestService &manifest, const SMSReaderService &reader)
{
    return fromPeople(AddressBook::load(manifest), reader);
}

ContactNaming ContactNaming::fromPeople(const QList<AddressBookPerson> &people,
                                        const SMSReaderService &reader)
{
    ContactNaming naming;
    if (people.isEmpty())
        return naming;
    naming.m_matcher = std::make_unique<ContactMatcher>(people, ContactMatcher::systemRegion());
    naming.m_countries = reader.fetchHandleCountries();
    return naming;
}

QString ContactNaming::namesDigest() const
{
    if (!m_matcher)
        return QString();
    QStringList handles = m_countries.keys();
    handles.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &handle : std::as_const(handles)) {
        if (const std::optional<Contact> contact = contactFor(handle)) {
            hash.addData((handle + QLatin1Char('\x1f') + contact->displayName + QLatin1Char('\x1f') +
                          contact->firstName + QLatin1Char('\n'))
                             .toUtf8());
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<Contact> ContactNaming::contactFor(const QString &handle) const
{
    if (!m_matcher || handle.isEmpty())
        return std::nullopt;
    return m_matcher->match(handle, m_countries.value(handle));
}

void ContactNaming::name(QList<ChatSummary> &summaries) const
{
    if (!m_matcher)
        return;
    // A handle is in many conversations of a long list: match each once.
    const ContactsByHandle everyone = m_matcher->matchAll(m_countries);
    for (ChatSummary &summary : summaries) {
        summary.contacts.clear();
        for (const QString &participant : std::as_const(summary.participants)) {
            const auto contact = everyone.constFind(participant);
            if (contact != everyone.cend())
                summary.contacts.insert(participant, *contact);
        }
    }
}

void ContactNaming::name(Chat &chat) const
{
    if (!m_matcher)
        return;
    QSet<QString> handles(chat.participants.cbegin(), chat.participants.cend());
    for (const Message &message : std::as_const(chat.items)) {
        if (message.sender)
            handles.insert(*message.sender);
        if (message.replyToSender)
            handles.insert(*message.replyToSender);
        for (const Reaction &reaction : message.reactions)
            handles.insert(reaction.sender);
        for (const TextRun &run : message.formatting) {
            if (!run.mention.isEmpty())
                handles.insert(run.mention); // a mention is named as the people who speak are
        }
        if (message.poll) {
            for (const Poll::Option &option : message.poll->options)
                handles.unite(QSet<QString>(option.voters.cbegin(), option.voters.cend()));
            handles.unite(
                QSet<QString>(message.poll->otherVoters.cbegin(), message.poll->otherVoters.cend()));
        }
    }
    // What the reader writes for your own reactions and for a missing handle names nobody.
    handles.remove(QStringLiteral("Me"));
    handles.remove(QStringLiteral("Unknown"));
    chat.contacts.clear();
    for (const QString &handle : std::as_const(handles)) {
        if (std::optional<Contact> contact = contactFor(handle))
            chat.contacts.insert(handle, std::move(*contact));
    }
    chat.title = conversationTitle(chat.displayName, chat.participants, chat.chatIdentifier, chat.contacts);
}

} // namespace quorlin
