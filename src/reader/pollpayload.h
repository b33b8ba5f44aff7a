#pragma once

#include "model/poll.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorlin {

// Reads the payload_data of a Polls message: a poll, or a vote on one. The payload is a keyed
// archive of the message app's balloon; the balloon's URL carries the poll as base64-encoded JSON,
// in a "data:" address after its comma, or as the value (or the whole) of its query, or its
// fragment. The JSON's object, or the object under its "item", holds:
//   "title" (or "question")                     the question;
//   "orderedPollOptions" (or "options")         the choices, each {"optionIdentifier", "text"};
//   "votes"                                     a vote's choices, each {"voteOptionIdentifier"}
//                                               (or "optionIdentifier"), or the identifier alone.
// Absent when the payload is missing, too large, not such an archive, or its JSON names none of
// these. Texts are cut like names, and no more than a few hundred choices or votes are taken.
[[nodiscard]] std::optional<PollPayload> readPollPayload(const std::optional<QByteArray> &payloadData);

// The same reading from the balloon's address alone.
[[nodiscard]] std::optional<PollPayload> readPollURL(const QString &address);

} // namespace quorlin
