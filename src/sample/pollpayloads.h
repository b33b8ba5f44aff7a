#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorlin::sample {

// Polls messages as the phone stores them (iOS 26): a keyed archive of the Polls balloon whose
// "URL" is an NSURL; the URL carries the poll as base64-encoded JSON.

struct PollChoiceRow {
    QString identifier; // a UUID on the phone
    QString text;
};

// The JSON of a poll: {"item": {"title", "orderedPollOptions": [{"optionIdentifier", "text",
// "creatorHandle"}]}}.
[[nodiscard]] QByteArray pollJson(const QString &question, const QList<PollChoiceRow> &choices);
// The JSON of a vote that holds the given choices: {"item": {"votes": [{"voteOptionIdentifier",
// "participantHandle"}]}}; an empty list takes every vote back.
[[nodiscard]] QByteArray pollVoteJson(const QStringList &choiceIdentifiers, const QString &voter = {});

// The balloon's address for JSON: "data:,<base64>".
[[nodiscard]] QString pollDataURL(const QByteArray &json);

// A message app's payload_data: a keyed archive whose root's "URL" is an NSURL holding `url`.
[[nodiscard]] QByteArray messageAppPayloadData(const QString &url);

// The payload_data of a poll, and of a vote on one.
[[nodiscard]] QByteArray pollPayloadData(const QString &question, const QList<PollChoiceRow> &choices);
[[nodiscard]] QByteArray pollVotePayloadData(const QStringList &choiceIdentifiers, const QString &voter = {});

} // namespace quorlin::sample
