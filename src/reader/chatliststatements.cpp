#include "reader/chatliststatements.h"

namespace quorlin::chatliststatements {

const QString &summary()
{
    static const QString text = QStringLiteral("SELECT\n"
                                               "  chat.ROWID AS chat_id,\n"
                                               "  chat.guid AS guid,\n"
                                               "  chat.chat_identifier AS chat_identifier,\n"
                                               "  chat.display_name AS display_name,\n"
                                               "  chat.room_name AS room_name,\n"
                                               "  chat.service_name AS service_name,\n"
                                               "  COUNT(message.ROWID) AS msg_count,\n"
                                               "  MIN(NULLIF(message.date, 0)) AS first_date,\n"
                                               "  MAX(message.date) AS last_date\n"
                                               "FROM chat\n"
                                               "LEFT JOIN chat_message_join cmj ON cmj.chat_id = chat.ROWID\n"
                                               "LEFT JOIN message ON message.ROWID = cmj.message_id\n"
                                               "GROUP BY chat.ROWID\n"
                                               "ORDER BY last_date DESC");
    return text;
}

const QString &attachmentCounts()
{
    static const QString text = QStringLiteral("SELECT cmj.chat_id AS chat_id,\n"
                                               "       COUNT(DISTINCT maj.attachment_id) AS att_count\n"
                                               "FROM message_attachment_join maj\n"
                                               "JOIN chat_message_join cmj ON cmj.message_id = maj.message_id\n"
                                               "GROUP BY cmj.chat_id");
    return text;
}

const QString &participantsStart()
{
    static const QString text = QStringLiteral("SELECT DISTINCT h.id AS id FROM handle h\n"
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
    static const QString text = QStringLiteral("SELECT m.text AS text, m.attributedBody AS attributed_body\n"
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
