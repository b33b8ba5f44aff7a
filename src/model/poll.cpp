#include "model/poll.h"

#include <QHash>

#include <algorithm>

namespace quorlin {

bool isPollBalloon(const QString &balloonBundleId)
{
    return balloonBundleId == QLatin1String("com.apple.messages.Polls");
}

QString Poll::title() const
{
    const QString trimmed = question.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Poll") : QStringLiteral("Poll: ") + trimmed;
}

QString voteCountText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 vote") : QStringLiteral("%1 votes").arg(count);
}

QString voterNames(const QStringList &voters, const ContactsByHandle &contacts)
{
    QStringList names;
    names.reserve(voters.size());
    for (const QString &voter : voters)
        names.append(nameForHandle(contacts, voter));
    return names.join(QStringLiteral(", "));
}

QStringList Poll::optionLines(const ContactsByHandle &contacts) const
{
    const auto line = [&contacts](const QString &label, const QStringList &voters) {
        QString text = label + QStringLiteral(": ") + voteCountText(voters.size());
        if (!voters.isEmpty())
            text += QStringLiteral(" (") + voterNames(voters, contacts) + QLatin1Char(')');
        return text;
    };
    QStringList lines;
    lines.reserve(options.size() + 1);
    for (const Option &option : options)
        lines.append(line(option.text, option.voters));
    if (!otherVoters.isEmpty())
        lines.append(line(QStringLiteral("Other votes"), otherVoters));
    return lines;
}

namespace {

void addChoices(Poll &poll, const QList<PollPayload::Choice> &choices)
{
    for (const PollPayload::Choice &choice : choices) {
        const bool known =
            !choice.identifier.isEmpty() &&
            std::any_of(poll.options.cbegin(), poll.options.cend(),
                        [&choice](const Poll::Option &o) { return o.identifier == choice.identifier; });
        if (!known)
            poll.options.append({choice.identifier, choice.text, {}});
    }
}

Poll::Option *optionWhere(Poll &poll, const auto &matches)
{
    for (Poll::Option &option : poll.options) {
        if (matches(option))
            return &option;
    }
    return nullptr;
}

void countFor(Poll &poll, Poll::Option *option, const QString &voter)
{
    if (!option)
        poll.otherVoters.append(voter);
    else if (!option->voters.contains(voter))
        option->voters.append(voter);
}

} // namespace

Poll tallyPoll(const std::optional<PollPayload> &creation, const QList<PollBallot> &ballots)
{
    Poll poll;
    if (creation) {
        poll.question = creation->question;
        addChoices(poll, creation->choices);
    }
    for (const PollBallot &ballot : ballots) {
        if (ballot.payload)
            addChoices(poll, ballot.payload->choices);
    }

    QHash<QString, qsizetype> latest; // each voter's last ballot
    for (qsizetype i = 0; i < ballots.size(); ++i)
        latest.insert(ballots.at(i).voter, i);
    for (qsizetype i = 0; i < ballots.size(); ++i) {
        const PollBallot &ballot = ballots.at(i);
        if (latest.value(ballot.voter) != i)
            continue;
        if (ballot.payload && ballot.payload->votedIds) {
            // An empty list is a voter who took every vote back.
            for (const QString &id : *ballot.payload->votedIds) {
                countFor(
                    poll,
                    optionWhere(poll,
                                [&id](const Poll::Option &o) { return !id.isEmpty() && o.identifier == id; }),
                    ballot.voter);
            }
            continue;
        }
        const QString text = ballot.text.trimmed();
        countFor(
            poll,
            optionWhere(poll, [&text](const Poll::Option &o) { return !text.isEmpty() && o.text == text; }),
            ballot.voter);
    }
    return poll;
}

} // namespace quorlin
