#include "app/pollcard.h"

#include <QVariantList>

namespace quorlin {

namespace {

QVariantMap optionValues(const QString &text, const QStringList &voters, bool other,
                         const ContactsByHandle &contacts)
{
    const QString votes = voteCountText(voters.size());
    const QString names = voterNames(voters, contacts);
    return QVariantMap{
        {QStringLiteral("text"), text},
        {QStringLiteral("votes"), votes},
        {QStringLiteral("voters"), names},
        {QStringLiteral("other"), other},
        {QStringLiteral("accessibleName"),
         text + QStringLiteral(", ") + votes + (names.isEmpty() ? QString() : QStringLiteral(": ") + names)},
    };
}

} // namespace

QVariantMap pollCardValues(const Poll &poll, const ContactsByHandle &contacts)
{
    QVariantList options;
    for (const Poll::Option &option : poll.options)
        options.append(optionValues(option.text, option.voters, false, contacts));
    if (!poll.otherVoters.isEmpty())
        options.append(optionValues(QStringLiteral("Other votes"), poll.otherVoters, true, contacts));
    return QVariantMap{{QStringLiteral("title"), poll.title()}, {QStringLiteral("options"), options}};
}

} // namespace quorlin
