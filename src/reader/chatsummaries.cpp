#include "reader/chatliststatements.h"
#include "reader/messagebody.h"
#include "reader/smsreaderservice.h"
#include "reader/textcaps.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <map>
#include <vector>

namespace quorlin {

namespace {

const QString &summaryStatement = chatliststatements::summary();
const QString &attachmentCountStatement = chatliststatements::attachmentCounts();
const QString &participantsStatementStart = chatliststatements::participantsStart();
const QString &previewStatementStart = chatliststatements::previewStart();
const QString &previewStatementEnd = chatliststatements::previewEnd();

constexpr int previewLength = 80; // user-perceived characters

// One row of the summary statement.
struct SummaryRow {
    qint64 chatId = 0;
    std::optional<QString> guid;
    std::optional<QString> chatIdentifier;
    std::optional<QString> displayName;
    std::optional<QString> roomName;
    std::optional<QString> serviceName;
    std::optional<qint64> messageCount;
    std::optional<qint64> firstDate;
    std::optional<qint64> lastDate;
};

// The summary rows of one conversation while they are merged.
struct Accumulator {
    std::vector<SummaryRow> rows;
    QList<qint64> chatIds;
    qint64 messageCount = 0;
    qint64 attachmentCount = 0;
    qint64 firstRawDate = 0;
    qint64 lastRawDate = 0;
    QSet<QString> services;
};

QString groupKey(const SummaryRow &row)
{
    if (row.roomName && !row.roomName->isEmpty())
        return QStringLiteral("room:") + *row.roomName;
    return QStringLiteral("id:") + row.chatIdentifier.value_or(QString());
}

// "?,?,?" for the ids, with the ids as arguments in the same order.
QString placeholders(const QList<qint64> &ids)
{
    QString text;
    text.reserve(ids.size() * 2);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QLatin1Char('?');
    }
    return text;
}

std::vector<QVariant> arguments(const QList<qint64> &ids)
{
    std::vector<QVariant> values;
    values.reserve(size_t(ids.size()));
    for (const qint64 id : ids)
        values.emplace_back(id);
    return values;
}

std::vector<SummaryRow> fetchSummaryRows(SqliteDatabase &db, const DatabaseColumns &columns)
{
    std::vector<SummaryRow> rows;
    SqliteStatement statement =
        db.prepare(columns.hasRecoverableMessages()
                       ? chatliststatements::withMessageLinks(summaryStatement, columns.messageLinks())
                       : summaryStatement);
    while (statement.next()) {
        SummaryRow row;
        constexpr qsizetype cap = textcaps::fieldCharacters;
        row.chatId = statement.requiredInt("chat_id");
        row.guid = textcaps::capped(statement.optionalText("guid"), cap);
        row.chatIdentifier = textcaps::capped(statement.optionalText("chat_identifier"), cap);
        row.displayName = textcaps::capped(statement.optionalText("display_name"), cap);
        row.roomName = textcaps::capped(statement.optionalText("room_name"), cap);
        row.serviceName = textcaps::capped(statement.optionalText("service_name"), cap);
        row.messageCount = statement.optionalInt("msg_count");
        row.firstDate = statement.optionalInt("first_date");
        row.lastDate = statement.optionalInt("last_date");
        rows.push_back(std::move(row));
    }
    return rows;
}

QHash<qint64, qint64> fetchAttachmentCounts(SqliteDatabase &db, const DatabaseColumns &columns)
{
    QHash<qint64, qint64> counts;
    SqliteStatement statement = db.prepare(
        columns.hasRecoverableMessages()
            ? chatliststatements::withMessageLinks(attachmentCountStatement, columns.messageLinks())
            : attachmentCountStatement);
    while (statement.next())
        counts.insert(statement.requiredInt("chat_id"), statement.requiredInt("att_count"));
    return counts;
}

QStringList fetchParticipants(SqliteDatabase &db, const QList<qint64> &chatIds)
{
    QStringList participants;
    if (chatIds.isEmpty())
        return participants;
    SqliteStatement statement = db.prepare(participantsStatementStart + placeholders(chatIds) +
                                           chatliststatements::participantsEnd());
    statement.bindAll(arguments(chatIds));
    while (statement.next()) {
        if (std::optional<QString> id = statement.optionalText("id"))
            participants.append(textcaps::capped(std::move(*id), textcaps::fieldCharacters));
    }
    return participants;
}

// The first `length` grapheme clusters, so that an emoji or a letter with its combining marks is
// never cut apart.
QString firstCharacters(const QString &text, int length)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < length) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++count;
    }
    return text.left(end);
}

std::optional<QString> fetchLastMessagePreview(SqliteDatabase &db, const QList<qint64> &chatIds)
{
    if (chatIds.isEmpty())
        return std::nullopt;
    SqliteStatement statement =
        db.prepare(previewStatementStart + placeholders(chatIds) + previewStatementEnd);
    statement.bindAll(arguments(chatIds));
    if (!statement.next())
        return std::nullopt;
    QString text = bodyText(textcaps::capped(statement.optionalText("text"), textcaps::bodyCharacters),
                            statement.optionalBlob("attributed_body"));
    // The character that places an attachment (a picture, a Genmoji, a poll's card) in its text
    // shows as a box in a one-line preview; the words around it are the preview.
    text.remove(QChar(0xFFFC));
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return firstCharacters(text, previewLength);
}

void merge(Accumulator &accumulator, SummaryRow row, const QHash<qint64, qint64> &attachmentCounts)
{
    accumulator.chatIds.append(row.chatId);
    accumulator.messageCount += row.messageCount.value_or(0);
    accumulator.attachmentCount += attachmentCounts.value(row.chatId, 0);
    if (row.firstDate && *row.firstDate > 0 &&
        (accumulator.firstRawDate == 0 || accumulator.firstRawDate > *row.firstDate))
        accumulator.firstRawDate = *row.firstDate;
    if (row.lastDate && *row.lastDate > accumulator.lastRawDate)
        accumulator.lastRawDate = *row.lastDate;
    if (row.serviceName && !row.serviceName->isEmpty())
        accumulator.services.insert(*row.serviceName);
    accumulator.rows.push_back(std::move(row));
}

ChatSummary summaryOf(SqliteDatabase &db, const Accumulator &accumulator)
{
    const SummaryRow &representative = accumulator.rows.front();
    ChatSummary summary;
    summary.id = accumulator.chatIds.isEmpty()
                     ? representative.chatId
                     : *std::min_element(accumulator.chatIds.cbegin(), accumulator.chatIds.cend());
    summary.chatIds = accumulator.chatIds;
    summary.guid = representative.guid.value_or(QString());
    summary.chatIdentifier = representative.chatIdentifier.value_or(QString());
    summary.displayName = representative.displayName;
    summary.roomName = representative.roomName;
    if (accumulator.services.size() == 1)
        summary.serviceName = *accumulator.services.cbegin();
    summary.messageCount = accumulator.messageCount;
    summary.attachmentCount = accumulator.attachmentCount;
    summary.firstMessageDate = dateFromAppleTimestamp(accumulator.firstRawDate);
    summary.lastMessageDate = dateFromAppleTimestamp(accumulator.lastRawDate);
    summary.participants = fetchParticipants(db, accumulator.chatIds);
    summary.lastMessagePreview = fetchLastMessagePreview(db, accumulator.chatIds);
    return summary;
}

// The instant of a raw database date in seconds since the reference date, at full precision, so
// that dates closer than a millisecond still sort apart.
std::optional<double> sortSeconds(qint64 raw)
{
    if (raw == 0)
        return std::nullopt;
    return raw > 1000000000000LL ? double(raw) / 1e9 : double(raw);
}

// One entry per handle for the messages that no chat links to, newest first, the one without a
// handle ("Unknown sender") last. Their ids are negative, so they never meet a chat's.
QList<ChatSummary> fetchOrphanSummaries(SqliteDatabase &db, const DatabaseColumns &columns)
{
    QHash<qint64, qint64> attachmentCounts;
    SqliteStatement attachments = db.prepare(
        QStringLiteral(
            "SELECT COALESCE(h.ROWID, 0) AS handle_rowid, COUNT(DISTINCT maj.attachment_id) AS att_count "
            "FROM message m JOIN message_attachment_join maj ON maj.message_id = m.ROWID "
            "LEFT JOIN handle h ON h.ROWID = m.handle_id WHERE %1 GROUP BY handle_rowid")
            .arg(columns.orphanCondition()));
    while (attachments.next())
        attachmentCounts.insert(attachments.requiredInt("handle_rowid"),
                                attachments.requiredInt("att_count"));

    QList<ChatSummary> summaries;
    std::optional<ChatSummary> unknown;
    SqliteStatement rows = db.prepare(
        QStringLiteral(
            "SELECT COALESCE(h.ROWID, 0) AS handle_rowid, substr(h.id, 1, %1) AS address, "
            "COUNT(*) AS msg_count, MIN(NULLIF(m.date, 0)) AS first_date, MAX(m.date) AS last_date "
            "FROM message m LEFT JOIN handle h ON h.ROWID = m.handle_id WHERE %2 "
            "GROUP BY handle_rowid ORDER BY last_date DESC")
            .arg(textcaps::fieldCharacters)
            .arg(columns.orphanCondition()));
    while (rows.next()) {
        ChatSummary summary;
        const qint64 handle = rows.requiredInt("handle_rowid");
        summary.orphanedHandle = handle;
        summary.id = -handle - 1;
        summary.guid = summary.key();
        summary.messageCount = rows.optionalInt("msg_count").value_or(0);
        summary.attachmentCount = attachmentCounts.value(handle, 0);
        summary.firstMessageDate = dateFromAppleTimestamp(rows.optionalInt("first_date").value_or(0));
        summary.lastMessageDate = dateFromAppleTimestamp(rows.optionalInt("last_date").value_or(0));
        if (handle == 0) {
            summary.displayName = QStringLiteral("Unknown sender");
            unknown = std::move(summary);
            continue;
        }
        const QString address = rows.optionalText("address").value_or(QString());
        summary.chatIdentifier = address;
        summary.participants = {address};
        summaries.append(std::move(summary));
    }
    if (unknown)
        summaries.append(std::move(*unknown));
    return summaries;
}

// A chat's part of its conversation's change mark.
struct ChatMark {
    QString key; // groupKey
    QString identity;
    qint64 messages = 0;
    qint64 lastMessageId = 0;
    qint64 deleted = 0;
    QStringList participants;
};

} // namespace

SMSReaderService::ConversationChanges SMSReaderService::fetchConversationChanges(qint64 editedSince) const
{
    ConversationChanges changes;
    changes.editedUpTo = editedSince;
    read([this, &changes, editedSince](SqliteDatabase &db) {
        std::map<qint64, ChatMark> chats; // by chat row id, so every mark lists its chats in one order
        const qint64 cap = textcaps::fieldCharacters;
        SqliteStatement chatRows = db.prepare(
            QStringLiteral(
                "SELECT ROWID AS chat_id, substr(chat_identifier, 1, %1) AS chat_identifier, "
                "substr(display_name, 1, %1) AS display_name, substr(room_name, 1, %1) AS room_name "
                "FROM chat")
                .arg(cap));
        while (chatRows.next()) {
            SummaryRow row;
            row.chatIdentifier = chatRows.optionalText("chat_identifier");
            row.roomName = chatRows.optionalText("room_name");
            ChatMark &mark = chats[chatRows.requiredInt("chat_id")];
            mark.key = groupKey(row);
            mark.identity = chatRows.optionalText("display_name").value_or(QStringLiteral("\x01"));
        }
        // Recently deleted messages count too, apart: deleting one, or recovering it, changes the mark.
        SqliteStatement counts =
            db.prepare(QStringLiteral("SELECT chat_id, COUNT(*) AS messages, MAX(message_id) AS last_id, "
                                      "SUM(recently_deleted) AS deleted FROM %1 GROUP BY chat_id")
                           .arg(m_columns->messageLinks()));
        while (counts.next()) {
            const auto found = chats.find(counts.requiredInt("chat_id"));
            if (found == chats.end())
                continue;
            found->second.messages = counts.optionalInt("messages").value_or(0);
            found->second.lastMessageId = counts.optionalInt("last_id").value_or(0);
            found->second.deleted = counts.optionalInt("deleted").value_or(0);
        }
        SqliteStatement handles = db.prepare(
            QStringLiteral(
                "SELECT chj.chat_id AS chat_id, substr(h.id, 1, %1) AS id FROM chat_handle_join chj "
                "JOIN handle h ON h.ROWID = chj.handle_id ORDER BY chj.chat_id, h.id")
                .arg(cap));
        while (handles.next()) {
            const auto found = chats.find(handles.requiredInt("chat_id"));
            if (found != chats.end())
                found->second.participants.append(handles.optionalText("id").value_or(QString()));
        }

        QHash<QString, qint64> conversationOfKey;
        for (const auto &[chatId, mark] : chats) {
            // Visited in ascending row id: the first chat of a key is the conversation's id.
            const qint64 conversation = conversationOfKey.value(mark.key, chatId);
            conversationOfKey.insert(mark.key, conversation);
            QString &text = changes.marks[conversation];
            text += QStringLiteral("%1|%2|%3|%4|%5|%6\n")
                        .arg(chatId)
                        .arg(mark.messages)
                        .arg(mark.lastMessageId)
                        .arg(mark.deleted)
                        .arg(mark.identity, mark.participants.join(QLatin1Char(',')));
        }

        // The messages outside any chat, one entry per handle as in the list.
        SqliteStatement orphans = db.prepare(
            QStringLiteral("SELECT COALESCE(h.ROWID, 0) AS handle_rowid, substr(h.id, 1, %1) AS address, "
                           "COUNT(*) AS messages, MAX(m.ROWID) AS last_id FROM message m "
                           "LEFT JOIN handle h ON h.ROWID = m.handle_id WHERE %2 GROUP BY handle_rowid")
                .arg(cap)
                .arg(m_columns->orphanCondition()));
        while (orphans.next()) {
            changes.marks[-orphans.requiredInt("handle_rowid") - 1] =
                QStringLiteral("orphaned|%1|%2|%3\n")
                    .arg(orphans.optionalInt("messages").value_or(0))
                    .arg(orphans.optionalInt("last_id").value_or(0))
                    .arg(orphans.optionalText("address").value_or(QString()));
        }

        // Edits and unsending change a message in place; only the message rows tell.
        const bool edits = m_columns->hasMessageColumn(QStringLiteral("date_edited"));
        const bool retractions = m_columns->hasMessageColumn(QStringLiteral("date_retracted"));
        if (!edits && !retractions)
            return;
        const QString edited = edits ? QStringLiteral("COALESCE(m.date_edited, 0)") : QStringLiteral("0");
        const QString retracted =
            retractions ? QStringLiteral("COALESCE(m.date_retracted, 0)") : QStringLiteral("0");
        SqliteStatement changed = db.prepare(
            QStringLiteral("SELECT cmj.chat_id AS chat_id, MAX(MAX(%1, %2)) AS changed FROM message m "
                           "JOIN chat_message_join cmj ON cmj.message_id = m.ROWID "
                           "WHERE %1 > ? OR %2 > ? GROUP BY cmj.chat_id")
                .arg(edited, retracted));
        changed.bindAll({editedSince, editedSince});
        while (changed.next()) {
            const auto found = chats.find(changed.requiredInt("chat_id"));
            if (found != chats.end())
                changes.edited.insert(conversationOfKey.value(found->second.key));
            changes.editedUpTo = std::max(changes.editedUpTo, changed.optionalInt("changed").value_or(0));
        }
    });
    return changes;
}

QList<ChatSummary> SMSReaderService::fetchChatSummaries() const
{
    struct Sortable {
        std::optional<double> lastSeconds;
        ChatSummary summary;
    };
    std::vector<Sortable> sortable;
    QList<ChatSummary> orphans;
    read([this, &sortable, &orphans](SqliteDatabase &db) {
        orphans = fetchOrphanSummaries(db, *m_columns);
        std::vector<SummaryRow> rows = fetchSummaryRows(db, *m_columns);
        const QHash<qint64, qint64> attachmentCounts = fetchAttachmentCounts(db, *m_columns);

        QHash<QString, Accumulator> accumulators;
        QStringList keys;
        for (SummaryRow &row : rows) {
            const QString key = groupKey(row);
            auto found = accumulators.find(key);
            if (found == accumulators.end()) {
                found = accumulators.insert(key, Accumulator());
                keys.append(key);
            }
            merge(*found, std::move(row), attachmentCounts);
        }

        sortable.reserve(size_t(keys.size()));
        for (const QString &key : keys) {
            const Accumulator &accumulator = *accumulators.constFind(key);
            sortable.push_back({sortSeconds(accumulator.lastRawDate), summaryOf(db, accumulator)});
        }
    });

    // Newest first; rows without a date go last. Stable, so ties keep the order they were first seen.
    std::stable_sort(sortable.begin(), sortable.end(), [](const Sortable &a, const Sortable &b) {
        if (!b.lastSeconds)
            return a.lastSeconds.has_value();
        if (!a.lastSeconds)
            return false;
        return *a.lastSeconds > *b.lastSeconds;
    });
    QList<ChatSummary> summaries;
    summaries.reserve(qsizetype(sortable.size()));
    for (Sortable &entry : sortable)
        summaries.append(std::move(entry.summary));
    // After the conversations, as the list shows them.
    summaries.append(orphans);
    return summaries;
}

} // namespace quorlin
