#include "reader/chatliststatements.h"

#include "reader/textcaps.h"

namespace quorlin::chatliststatements {

namespace {

// "  substr(chat.<column>, ...) AS <column>,\n": texts are cut in the statement (textcaps).
QString chatText(const char *column)
{
    return QStringLiteral("  ") +
           textcaps::select(QStringLiteral("chat.") + QLatin1String(column), QLatin1String(column),
                            textcaps::fieldCharacters) +
           QStringLiteral(",\n");
}

} // namespace

const QString &summary()
{
    static const QString text = QStringLiteral("SELECT\n"
                                               "  chat.ROWID AS chat_id,\n") +
                                chatText("guid") + chatText("chat_identifier") + chatText("display_name") +
                                chatText("room_name") + chatText("service_name") +
                                QStringLiteral("  COUNT(message.ROWID) AS msg_count,\n"
                                               "  MIN(NULLIF(message.date, 0)) AS first_date,\n"
                                               "  MAX(message.date) AS last_date\n"
                                               "FROM chat\n"
                                               "LEFT JOIN chat_message_join cmj ON cmj.chat_id = chat.ROWID\n"
                                               "LEFT JOIN message ON message.ROWID = cmj.message_id\n"
                                               "GROUP BY chat.ROWID\n"
                                               "ORDER BY last_date DESC");
    return text;
}

QString withMessageLinks(const QString &statement, const QString &links)
{
    QString text = statement;
    return text.replace(QStringLiteral("JOIN chat_message_join cmj"),
                        QStringLiteral("JOIN ") + links + QStringLiteral(" cmj"));
}

const QString &attachmentCounts()
{
    static const QString text =
        QStringLiteral("SELECT cmj.chat_id AS chat_id,\n"
                       "       COUNT(DISTINCT maj.attachment_id) AS att_count\n"
                       "FROM message_attachment_join maj\n"
                       "JOIN chat_message_join cmj ON cmj.message_id = maj.message_id\n"
                       "GROUP BY cmj.chat_id");
    return text;
}

const QString &participantsStart()
{
    static const QString text =
        QStringLiteral("SELECT DISTINCT ") +
        textcaps::select(QStringLiteral("h.id"), QStringLiteral("id"), textcaps::fieldCharacters) +
        QStringLiteral(" FROM handle h\n"
                       "JOIN chat_handle_join chj ON chj.handle_id = h.ROWID\n"
                       "WHERE chj.chat_id IN (");
    return text;
}

const QString &participantsEnd()
{
    static const QString text = QStringLiteral(")");
    return text;
}

const QString &previewStart()
{
    static const QString text =
        QStringLiteral("SELECT ") +
        textcaps::select(QStringLiteral("m.text"), QStringLiteral("text"), textcaps::bodyCharacters) +
        QStringLiteral(", m.attributedBody AS attributed_body\n"
                       "FROM message m\n"
                       "JOIN chat_message_join cmj ON m.ROWID = cmj.message_id\n"
                       "WHERE cmj.chat_id IN (");
    return text;
}

const QString &previewEnd()
{
    static const QString text = QStringLiteral(")\nORDER BY m.date DESC\nLIMIT 1");
    return text;
}

} // namespace quorlin::chatliststatements
