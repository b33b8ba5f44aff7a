#pragma once

#include "model/contact.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace quorlin {

// The balloon bundle of the Messages Polls app (iOS 26 and later).
[[nodiscard]] bool isPollBalloon(const QString &balloonBundleId);

// What one Polls payload says: a poll's question and choices, or one sender's votes. Either part
// may be missing; a vote's payload may also carry choices added after the poll was made.
struct PollPayload {
    struct Choice {
        QString identifier; // stable across the poll's messages; votes name it
        QString text;
        friend bool operator==(const Choice &, const Choice &) = default;
    };
    QString question;                    // empty when the payload names none
    QList<Choice> choices;               // in the order the poll shows them
    std::optional<QStringList> votedIds; // the choices a vote payload marks; absent when none says

    friend bool operator==(const PollPayload &, const PollPayload &) = default;
};

// One vote message of a poll, in the order they were sent. Each states every choice its sender
// holds at that moment, so a later one replaces the earlier.
struct PollBallot {
    QString voter;                      // as a reaction's sender: "Me", a handle, or "Unknown"
    std::optional<PollPayload> payload; // absent when the vote's payload could not be read
    QString text; // the vote row's own text: the choice, where the payload is unreadable
};

struct Poll {
    struct Option {
        QString identifier;
        QString text;
        QStringList voters; // handles, as reactions' senders, in the order they voted
        friend bool operator==(const Option &, const Option &) = default;
    };
    QString question; // empty when the payload gave none
    QList<Option> options;
    QStringList otherVoters; // one entry per vote that names no known choice

    // "Poll: <question>", or "Poll" when there is no question.
    [[nodiscard]] QString title() const;
    // One line per option, then one for the other votes when there are any, for example
    // "Pizza: 2 votes (Ana, Me)" and "Other votes: 1 (Bo)"; voters named from `contacts`.
    [[nodiscard]] QStringList optionLines(const ContactsByHandle &contacts) const;

    friend bool operator==(const Poll &, const Poll &) = default;
};

// "1 vote", "2 votes", "No votes".
[[nodiscard]] QString voteCountText(qsizetype count);
// The voters' names joined by ", ".
[[nodiscard]] QString voterNames(const QStringList &voters, const ContactsByHandle &contacts);

// Counts the ballots for the poll that `creation` describes (absent when its payload could not be
// read). Choices that ballots add are appended once. A ballot replaces its voter's earlier one; a
// readable ballot counts for each choice it names, and one naming an unknown choice counts as an
// other vote; an unreadable ballot counts for the choice whose text equals its row's text, or as an
// other vote. A poll always results, with its question alone when nothing else could be read.
[[nodiscard]] Poll tallyPoll(const std::optional<PollPayload> &creation, const QList<PollBallot> &ballots);

// A poll kept behind one shared pointer: few messages are polls, and every message stays small.
// Compared by content.
class PollRef {
public:
    PollRef() = default;
    explicit PollRef(Poll poll) : m_shared(new Shared(std::move(poll))) {}

    [[nodiscard]] const Poll *get() const { return m_shared ? &m_shared->poll : nullptr; }
    [[nodiscard]] const Poll &operator*() const { return m_shared->poll; }
    [[nodiscard]] const Poll *operator->() const { return &m_shared->poll; }
    explicit operator bool() const { return bool(m_shared); }

    friend bool operator==(const PollRef &a, const PollRef &b)
    {
        return a.m_shared == b.m_shared || (a.m_shared && b.m_shared && a.m_shared->poll == b.m_shared->poll);
    }

private:
    struct Shared : QSharedData {
        explicit Shared(Poll value) : poll(std::move(value)) {}
        Poll poll;
    };
    QExplicitlySharedDataPointer<const Shared> m_shared;
};

} // namespace quorlin
