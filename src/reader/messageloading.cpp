#include "reader/smsreaderservice.h"

#include "reader/bytekey.h"
#include "reader/datetimetexts.h"
#include "reader/formattedbody.h"
#include "reader/idplaceholders.h"
#include "reader/messagebody.h"
#include "reader/messageguids.h"
#include "reader/pollpayload.h"
#include "reader/summaryinfo.h"
#include "reader/textcaps.h"
#include "support/displayformat.h"

#include <QStringList>
#include <QTimeZone>
#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quorlin {

namespace {

// The message statement up to the chat ids. Columns that later iOS versions added read as their
// neutral value where the database has none: no sticker, reaction, balloon, payload, reply or edit.
// The texts shown, the body and the sender's address, are cut in the statement (textcaps), so a
// huge value never reaches the program whole; identifiers are only compared and stay as they are.
QString messagesStatementHead(const DatabaseColumns &columns)
{
    const auto optional = [&columns](const char *column, const char *name, const char *neutral = "NULL") {
        return QStringLiteral("  ") +
               columns.messageColumn(QLatin1String(column), QLatin1String(name), QLatin1String(neutral)) +
               QStringLiteral(",\n");
    };
    return QStringLiteral("SELECT DISTINCT\n"
                          "  m.ROWID AS row_id,\n"
                          "  m.guid AS guid,\n  ") +
           textcaps::select(QStringLiteral("m.text"), QStringLiteral("text"), textcaps::bodyCharacters) +
           QStringLiteral(",\n"
                          "  m.attributedBody AS attributed_body,\n") +
           optional("payload_data", "payload_data") +
           QStringLiteral("  m.service AS service,\n"
                          "  m.date AS date,\n"
                          "  m.is_from_me AS is_from_me,\n"
                          "  m.error AS error,\n") +
           optional("associated_message_guid", "associated_message_guid") +
           optional("associated_message_type", "associated_message_type", "0") +
           optional("associated_message_emoji", "associated_message_emoji") +
           optional("schedule_type", "schedule_type", "0") + optional("is_sent", "is_sent", "1") +
           optional("balloon_bundle_id", "balloon_bundle_id") +
           // Only ever compared with known identifiers, but kept with the message: cut like a name.
           (columns.hasMessageColumn(QStringLiteral("expressive_send_style_id"))
                ? QStringLiteral("  ") +
                      textcaps::select(QStringLiteral("m.expressive_send_style_id"),
                                       QStringLiteral("send_effect"), textcaps::fieldCharacters) +
                      QStringLiteral(",\n")
                : QStringLiteral("  NULL AS send_effect,\n")) +
           optional("thread_originator_guid", "thread_originator_guid") +
           optional("date_edited", "date_edited", "0") + optional("message_summary_info", "summary_info") +
           optional("part_count", "part_count") +
           QStringLiteral(
               "  cmj.recently_deleted AS recently_deleted,\n  cmj.delete_date AS delete_date,\n  ") +
           textcaps::select(QStringLiteral("h.id"), QStringLiteral("handle_id"), textcaps::fieldCharacters) +
           QStringLiteral("\n"
                          "FROM message m\n"
                          "LEFT JOIN handle h ON m.handle_id = h.ROWID\n");
}

// The bounds and the order that end every message statement.
void appendDateBounds(SMSReaderService::Query &query, const SMSReaderService::LoadOptions &options)
{
    if (options.from) {
        query.sql += QStringLiteral(" AND m.date >= ?");
        query.arguments.emplace_back(SMSReaderService::nanosecondBound(*options.from));
    }
    if (options.to) {
        query.sql += QStringLiteral(" AND m.date <= ?");
        query.arguments.emplace_back(SMSReaderService::nanosecondBound(*options.to));
    }
    query.sql += QStringLiteral(" ORDER BY m.date ASC");
}

// Tapback codes: 2000 to 2005 add one of the classic six, 2006 an emoji and 2007 a sticker; the
// code 1000 higher removes one. A removal row is never a message. A removed emoji or sticker takes
// away its sender's earlier one; a removed classic tapback changes nothing, as the reader always did.
bool isAddedTapback(qint64 code)
{
    return code >= 2000 && code <= 2007;
}

bool isRemovedTapback(qint64 code)
{
    return code >= 3000 && code <= 3007;
}

bool cancelsEarlierTapback(qint64 code)
{
    return code == 3006 || code == 3007;
}

// A vote on a poll: never a message of its own, it is counted on the poll it names.
constexpr qint64 pollVoteCode = 4000;

// A long conversation's list spans tens of megabytes that are all written at once: backed by huge
// pages it costs a few page faults instead of thousands. Only a hint; ignored where unsupported.
void adviseHugePages(void *start, size_t bytes)
{
    constexpr uintptr_t huge = 2 * 1024 * 1024;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(huge - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

const DisplayFormat &sharedFormat()
{
    static const DisplayFormat format;
    return format;
}

QString tapbackSender(std::optional<qint64> isFromMe, const std::optional<QString> &handle)
{
    return isFromMe == 1 ? QStringLiteral("Me") : handle.value_or(QStringLiteral("Unknown"));
}

Reaction reactionFromRow(std::optional<qint64> isFromMe, const std::optional<QString> &handle,
                         std::optional<qint64> rawDate, qint64 code, std::optional<QString> emoji,
                         const QDateTime &loadTime)
{
    Reaction reaction;
    reaction.sender = tapbackSender(isFromMe, handle);
    reaction.type = *reactionTypeFromStoredValue(code);
    if (reaction.type == Reaction::Type::emoji && emoji)
        reaction.emoji = textcaps::capped(std::move(*emoji), textcaps::fieldCharacters);
    const std::optional<QDateTime> date = rawDate ? dateFromAppleTimestamp(*rawDate) : std::nullopt;
    reaction.date = date.value_or(loadTime);
    return reaction;
}

// The picture a sticker tapback lays on its message: the first picture among the tapback row's
// attachments.
std::optional<Attachment> stickerOfTapback(std::optional<qint64> rowId,
                                           const QHash<qint64, QList<Attachment>> &attachments)
{
    if (!rowId)
        return std::nullopt;
    const auto found = attachments.constFind(*rowId);
    if (found == attachments.constEnd())
        return std::nullopt;
    for (const Attachment &attachment : *found) {
        if (attachment.kind == Attachment::Kind::sticker || attachment.kind == Attachment::Kind::image)
            return attachment;
    }
    return std::nullopt;
}

// Takes away the latest tapback of the removal's kind that its sender laid on the same message.
template <typename Row, typename Columns, typename Handles>
void cancelTapback(const Row &rows, const Columns &columns, Handles &handles, qint64 addedCode,
                   QHash<ByteKey, QList<Reaction>> &reactions)
{
    const std::optional<QByteArrayView> target = rows.optionalUtf8At(columns.associatedMessageGuid);
    if (!target)
        return;
    const auto found = reactions.find(ByteKey::viewing(reactionTargetGuid(*target)));
    if (found == reactions.end())
        return;
    const QString sender = tapbackSender(rows.optionalIntAt(columns.isFromMe),
                                         handles.text(rows.optionalUtf8At(columns.handleId)));
    const Reaction::Type type = *reactionTypeFromStoredValue(addedCode);
    QList<Reaction> &list = *found;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).type == type && list.at(i).sender == sender) {
            list.removeAt(i);
            return;
        }
    }
}

// Gives each reply the sender and body of the message it answers, when that message was loaded.
void quoteOriginals(QList<Message> &messages, const MessageGuids &guids,
                    const QList<std::pair<qsizetype, QByteArray>> &replies)
{
    QHash<ByteKey, qsizetype> positions;
    positions.reserve(guids.size());
    for (qsizetype i = 0; i < guids.size(); ++i) {
        if (QByteArray guid = guids.at(i); !guid.isEmpty())
            positions.insert(ByteKey{guid}, i);
    }
    for (const auto &[index, originalGuid] : replies) {
        const auto found = positions.constFind(ByteKey{originalGuid});
        if (found == positions.constEnd() || *found == index)
            continue;
        const Message &original = messages.at(*found);
        Message &reply = messages[index];
        if (reply.isUnsent)
            continue;
        reply.replyToSender = original.direction == Message::Direction::out
                                  ? QStringLiteral("Me")
                                  : original.sender.value_or(QStringLiteral("Unknown"));
        reply.replyToText = original.exportBody();
    }
}

} // namespace

// A conversation has a handful of handles, each on thousands of rows: one shared text each. Rows
// of one sender tend to follow each other, so the last handle is compared before any lookup.
class SMSReaderService::HandleTexts {
public:
    [[nodiscard]] std::optional<QString> text(const std::optional<QByteArrayView> &utf8)
    {
        if (!utf8)
            return std::nullopt;
        if (m_last != m_texts.constEnd() && m_last.key().bytes == *utf8)
            return *m_last;
        m_last = m_texts.constFind(ByteKey::viewing(*utf8));
        if (m_last == m_texts.constEnd())
            m_last = m_texts.insert(ByteKey{utf8->toByteArray()},
                                    textcaps::capped(QString::fromUtf8(*utf8), textcaps::fieldCharacters));
        return *m_last;
    }

private:
    QHash<ByteKey, QString> m_texts;
    QHash<ByteKey, QString>::const_iterator m_last = m_texts.constEnd();
};

struct SMSReaderService::MessageColumns {
    explicit MessageColumns(const SqliteStatement &row)
        : rowId(row.requireColumn("row_id")), guid(row.requireColumn("guid")),
          text(row.requireColumn("text")), attributedBody(row.requireColumn("attributed_body")),
          payloadData(row.requireColumn("payload_data")), service(row.requireColumn("service")),
          date(row.requireColumn("date")), isFromMe(row.requireColumn("is_from_me")),
          error(row.requireColumn("error")),
          associatedMessageGuid(row.requireColumn("associated_message_guid")),
          associatedMessageType(row.requireColumn("associated_message_type")),
          associatedMessageEmoji(row.requireColumn("associated_message_emoji")),
          scheduleType(row.requireColumn("schedule_type")), isSent(row.requireColumn("is_sent")),
          balloonBundleId(row.requireColumn("balloon_bundle_id")),
          sendEffect(row.requireColumn("send_effect")),
          threadOriginatorGuid(row.requireColumn("thread_originator_guid")),
          dateEdited(row.requireColumn("date_edited")), summaryInfo(row.requireColumn("summary_info")),
          partCount(row.requireColumn("part_count")), handleId(row.requireColumn("handle_id")),
          recentlyDeleted(row.requireColumn("recently_deleted")), deleteDate(row.requireColumn("delete_date"))
    {
    }

    int rowId, guid, text, attributedBody, payloadData, service, date, isFromMe, error, associatedMessageGuid,
        associatedMessageType, associatedMessageEmoji, scheduleType, isSent, balloonBundleId, sendEffect,
        threadOriginatorGuid, dateEdited, summaryInfo, partCount, handleId, recentlyDeleted, deleteDate;
};

qint64 SMSReaderService::nanosecondBound(const QDateTime &instant)
{
    static const qint64 referenceMs = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 ms = instant.toMSecsSinceEpoch() - referenceMs;
    // Instants centuries away do not fit in nanoseconds; saturate so the bound still means
    // "everything" or "nothing" instead of wrapping around.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1'000'000;
    if (ms > limit)
        return std::numeric_limits<qint64>::max();
    if (ms < -limit)
        return std::numeric_limits<qint64>::min();
    return ms * 1'000'000;
}

qint64 SMSReaderService::joinedRowCount(const QList<qint64> &chatIds) const
{
    SqliteStatement count =
        m_db->prepare(QStringLiteral("SELECT COUNT(*) AS n FROM chat_message_join WHERE chat_id IN (") +
                      idPlaceholders(chatIds.size()) + QLatin1Char(')'));
    count.bindAll(idArguments(chatIds));
    // An upper bound of the messages: reactions and messages joined to two of the chats count too.
    // A damaged table may name far more messages than exist, so the reservation stays modest and a
    // longer conversation grows past it.
    constexpr qint64 largestReservation = 500'000;
    return count.next() ? std::clamp<qint64>(count.optionalIntAt(0).value_or(0), 0, largestReservation) : 0;
}

SMSReaderService::Query SMSReaderService::messagesQuery(const DatabaseColumns &columns,
                                                        const QList<qint64> &chatIds,
                                                        const LoadOptions &options)
{
    Query query;
    query.sql = messagesStatementHead(columns) + QStringLiteral("JOIN ") + columns.messageLinks() +
                QStringLiteral(" cmj ON m.ROWID = cmj.message_id\nWHERE cmj.chat_id IN (") +
                idPlaceholders(chatIds.size()) + QLatin1Char(')');
    query.arguments = idArguments(chatIds);
    appendDateBounds(query, options);
    return query;
}

SMSReaderService::Query SMSReaderService::orphanedMessagesQuery(const DatabaseColumns &columns, qint64 handle,
                                                                const LoadOptions &options)
{
    Query query;
    // No chat links these rows, so none of them is recently deleted either.
    query.sql = messagesStatementHead(columns) +
                QStringLiteral("CROSS JOIN (SELECT 0 AS recently_deleted, NULL AS delete_date) cmj\nWHERE ") +
                columns.orphanCondition() + QStringLiteral(" AND COALESCE(h.ROWID, 0) = ?");
    query.arguments = {QVariant(handle)};
    appendDateBounds(query, options);
    return query;
}

std::pair<std::optional<QString>, std::optional<QString>>
SMSReaderService::formatDateAndTime(const std::optional<QDateTime> &instant)
{
    if (!instant)
        return {};
    const DisplayFormat &format = sharedFormat();
    return {format.shortDate(*instant), format.shortTime(*instant)};
}

QList<Message> SMSReaderService::fetchMessages(const QList<qint64> &chatIds, const LoadOptions &options) const
{
    if (chatIds.isEmpty())
        return {};
    QList<Message> messages;
    read([&](SqliteDatabase &) {
        // A bounded load may be a small part of its conversation, so only a whole one is reserved.
        const qint64 expected = options.from || options.to ? 0 : joinedRowCount(chatIds);
        messages = loadMessages(messagesQuery(*m_columns, chatIds, options),
                                attachmentsQuery(*m_columns, chatIds), expected);
    });
    return messages;
}

QList<Message> SMSReaderService::fetchOrphanedMessages(qint64 handle, const LoadOptions &options) const
{
    QList<Message> messages;
    read([&](SqliteDatabase &) {
        messages = loadMessages(orphanedMessagesQuery(*m_columns, handle, options),
                                orphanedAttachmentsQuery(*m_columns, handle), 0);
    });
    return messages;
}

QList<Message> SMSReaderService::loadMessages(const Query &query, const Query &attachmentQuery,
                                              qint64 expectedRows) const
{
    QList<Message> messages;
    {
        // The attachment rows are read first so that each message row can be mapped as the cursor
        // reaches it, and its payload read only when it has a link preview. Reactions may follow
        // their target, so they are attached once every row has been seen.
        const QHash<qint64, QList<Attachment>> attachments = attachmentsByMessage(attachmentQuery);

        SqliteStatement rows = m_db->prepare(query.sql);
        rows.bindAll(query.arguments);
        // A whole conversation is reserved at once: growing the list step by step moves every
        // message again and touches fresh memory each time.
        if (expectedRows > 0) {
            messages.reserve(qsizetype(expectedRows));
            adviseHugePages(messages.data(), size_t(messages.capacity()) * sizeof(Message));
        }

        const QDateTime loadTime = QDateTime::currentDateTimeUtc();    // the date of an undated reaction
        QHash<ByteKey, QList<Reaction>> reactions;                     // by the target's guid
        QHash<ByteKey, QList<PollBallot>> ballots;                     // by the poll's guid
        QList<std::pair<qsizetype, std::optional<PollPayload>>> polls; // message index, its payload
        DateTimeTexts texts;
        HandleTexts handles;
        MessageGuids guids;
        guids.reserve(messages.capacity());
        QList<std::pair<qsizetype, QByteArray>> replies; // message index, original's guid
        const MessageColumns columns(rows);
        while (rows.next()) {
            const std::optional<qint64> code = rows.optionalIntAt(columns.associatedMessageType);
            if (code && isAddedTapback(*code)) {
                if (const std::optional<QByteArrayView> target =
                        rows.optionalUtf8At(columns.associatedMessageGuid)) {
                    Reaction &reaction =
                        reactions[ByteKey{reactionTargetGuid(*target).toByteArray()}].emplaceBack(
                            reactionFromRow(rows.optionalIntAt(columns.isFromMe),
                                            handles.text(rows.optionalUtf8At(columns.handleId)),
                                            rows.optionalIntAt(columns.date), *code,
                                            rows.optionalTextAt(columns.associatedMessageEmoji), loadTime));
                    if (reaction.type == Reaction::Type::sticker)
                        reaction.sticker = stickerOfTapback(rows.optionalIntAt(columns.rowId), attachments);
                    continue;
                }
            }
            if (code == pollVoteCode) {
                if (const std::optional<QByteArrayView> target =
                        rows.optionalUtf8At(columns.associatedMessageGuid)) {
                    ballots[ByteKey{reactionTargetGuid(*target).toByteArray()}].append(
                        {tapbackSender(rows.optionalIntAt(columns.isFromMe),
                                       handles.text(rows.optionalUtf8At(columns.handleId))),
                         readPollPayload(rows.optionalBlobAt(columns.payloadData)),
                         textcaps::capped(rows.optionalTextAt(columns.text), textcaps::fieldCharacters)
                             .value_or(QString())});
                    continue;
                }
            }
            if (code && isRemovedTapback(*code)) {
                if (cancelsEarlierTapback(*code))
                    cancelTapback(rows, columns, handles, *code - 1000, reactions);
                continue;
            }
            guids.append(rows.optionalUtf8At(columns.guid).value_or(QByteArrayView()));
            if (const std::optional<QByteArrayView> original =
                    rows.optionalUtf8At(columns.threadOriginatorGuid);
                original && !original->isEmpty())
                replies.emplace_back(messages.size(), original->toByteArray());
            // Filled where it stays: a message is large, and moving each one costs more than mapping it.
            Message &message = messages.emplaceBack();
            mapRow(rows, columns, attachments, texts, handles, message);
            if (message.balloonBundleId && isPollBalloon(*message.balloonBundleId))
                polls.emplace_back(messages.size() - 1,
                                   readPollPayload(rows.optionalBlobAt(columns.payloadData)));
        }
        // A poll is counted once every vote has been seen; one whose payload cannot be read still
        // shows, as "Poll".
        for (const auto &[index, payload] : std::as_const(polls))
            messages[index].poll = PollRef(tallyPoll(payload, ballots.value(ByteKey{guids.at(index)})));
        if (!replies.isEmpty())
            quoteOriginals(messages, guids, replies);

        if (!reactions.isEmpty()) {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                const auto found = reactions.constFind(ByteKey{guids.at(i)});
                // Reactions to a withdrawn message went with it.
                if (found != reactions.constEnd() && !messages.at(i).isUnsent)
                    messages[i].reactions = *found;
            }
        }
    }
    return messages;
}

void SMSReaderService::mapRow(const SqliteStatement &row, const MessageColumns &columns,
                              const QHash<qint64, QList<Attachment>> &attachments, DateTimeTexts &texts,
                              HandleTexts &handles, Message &message)
{
    const std::optional<qint64> rowId = row.optionalIntAt(columns.rowId);
    if (!rowId)
        throw DatabaseError(SQLITE_MISMATCH, QStringLiteral("unexpected NULL in column row_id"));
    const std::optional<qint64> rawDate = row.optionalIntAt(columns.date);
    if (rawDate && *rawDate != 0)
        message.rawDate = dateFromAppleTimestamp(*rawDate);
    const bool fromMe = row.optionalIntAt(columns.isFromMe) == 1;
    const std::optional<QByteArrayView> service = row.optionalUtf8At(columns.service);
    message.serviceType = service ? serviceTypeOfDatabaseValue(*service) : Message::ServiceType::sms;

    // The archived body is only decoded when the plain text is missing, so it is only read then.
    std::optional<QString> text =
        textcaps::capped(row.optionalTextAt(columns.text), textcaps::bodyCharacters);
    // Formatting is read from the archive only when its bytes name a text attribute at all.
    if (text && !text->isEmpty()) {
        message.message = std::move(*text);
        if (const std::optional<QByteArrayView> body = row.optionalBlobViewAt(columns.attributedBody);
            body && mayCarryFormatting(*body))
            message.formatting = formattingFor(message.message, body->toByteArray());
    } else {
        const std::optional<QByteArray> body = row.optionalBlobAt(columns.attributedBody);
        message.message = bodyText(text, body);
        message.formatting = formattingFor(message.message, body);
    }

    auto [date, time] = texts.texts(message.rawDate);
    message.date = std::move(date);
    message.time = std::move(time);
    message.direction = fromMe ? Message::Direction::out : Message::Direction::in;
    if (!fromMe)
        message.sender = handles.text(row.optionalUtf8At(columns.handleId));

    const auto found = attachments.constFind(*rowId);
    if (found != attachments.constEnd()) {
        message.attachments = *found;
        const auto isLink = [](const Attachment &a) { return a.kind == Attachment::Kind::link; };
        if (std::any_of(message.attachments.cbegin(), message.attachments.cend(), isLink)) {
            if (const std::optional<QString> address =
                    extractLinkURL(row.optionalBlobAt(columns.payloadData))) {
                for (Attachment &attachment : message.attachments) {
                    if (isLink(attachment) && !attachment.linkURL)
                        attachment.linkURL = address;
                }
            }
        }
    }

    std::optional<QString> balloon = row.optionalTextAt(columns.balloonBundleId);
    if (balloon && !balloon->isEmpty())
        message.balloonBundleId = std::move(balloon);
    if (std::optional<QString> effect = row.optionalTextAt(columns.sendEffect); effect && !effect->isEmpty())
        message.sendEffectId = textcaps::capped(std::move(*effect), textcaps::fieldCharacters);
    message.associatedMessageType = row.optionalIntAt(columns.associatedMessageType).value_or(0);
    const std::optional<qint64> error = row.optionalIntAt(columns.error);
    message.isNotDelivered = fromMe && error && *error != 0;
    // Send Later: the schedule state has no public meaning, so whether it went is told by is_sent.
    if (row.optionalIntAt(columns.scheduleType) == 2) {
        const bool sent = row.optionalIntAt(columns.isSent).value_or(0) != 0;
        message.isScheduled = !sent;
        message.wasSentLater = sent;
    }
    if (row.optionalIntAt(columns.recentlyDeleted) == 1) {
        message.isRecentlyDeleted = true;
        if (const std::optional<qint64> deleted = row.optionalIntAt(columns.deleteDate);
            deleted && *deleted != 0)
            message.deletedDate = dateFromAppleTimestamp(*deleted);
    }
    applySummary(row, columns, message);
}

void SMSReaderService::applySummary(const SqliteStatement &row, const MessageColumns &columns,
                                    Message &message)
{
    // Most rows have no summary, and then nothing is copied.
    const std::optional<QByteArray> summary = row.optionalBlobAt(columns.summaryInfo);
    if (!summary || summary->isEmpty())
        return;
    const std::optional<SummaryInfo> info = parseSummaryInfo(*summary);
    if (!info)
        return;

    const qint64 partCount = std::max<qint64>(1, row.optionalIntAt(columns.partCount).value_or(1));
    const bool nothingLeft =
        message.message.trimmed().isEmpty() && message.attachments.isEmpty() && !message.balloonBundleId;
    if (info->hasRetractedParts && (info->retractsAllOf(partCount) || nothingLeft)) {
        // What the author withdrew is not shown in any form, earlier versions included.
        message.direction = Message::Direction::system;
        message.message = QStringLiteral("This message was unsent.");
        message.attachments.clear();
        message.balloonBundleId.reset();
        message.sendEffectId.reset();
        message.formatting.clear();
        message.isNotDelivered = false;
        message.isScheduled = false;
        message.wasSentLater = false;
        message.isUnsent = true;
        return;
    }

    const std::optional<qint64> dateEdited = row.optionalIntAt(columns.dateEdited);
    if (dateEdited && *dateEdited != 0 && !info->earlierVersions.isEmpty()) {
        message.isEdited = true;
        message.editHistory = info->earlierVersions;
    }
    if (!info->retractedParts.isEmpty()) {
        const QString note = QStringLiteral("(part of this message was unsent)");
        message.message = message.message.isEmpty() ? note : message.message + QLatin1Char(' ') + note;
    }
}

} // namespace quorlin
