#include "conversationloader.h"

#include "contactnamesoption.h"

#include "snapshot/snapshotsession.h"
#include "support/quorlinerror.h"

#include <limits>

namespace quorlin::cli {

namespace {

class UnknownConversationError : public QuorlinError {
public:
    UnknownConversationError(qint64 chatId, QString folder) : m_chatId(chatId), m_folder(std::move(folder)) {}
    [[nodiscard]] QString description() const override
    {
        const QString id =
            m_chatId < 0 ? QStringLiteral("orphaned-%1").arg(-m_chatId - 1) : QString::number(m_chatId);
        return QStringLiteral("No conversation with id %1 in the snapshot %2.").arg(id, m_folder);
    }

private:
    qint64 m_chatId;
    QString m_folder;
};

} // namespace

Chat loadConversation(SnapshotSession &snapshot, qint64 chatId)
{
    const std::optional<ChatSummary> found = snapshot.findConversation(chatId);
    if (!found)
        throw UnknownConversationError(chatId, snapshot.backup().location);
    return snapshot.assembleConversation(*found, contactNames());
}

std::optional<qint64> conversationIdArgument(const QString &argument)
{
    bool isNumber = false;
    if (argument.startsWith(QLatin1String("orphaned-"))) {
        const qint64 handle = argument.mid(9).toLongLong(&isNumber);
        if (!isNumber || handle < 0 || handle == std::numeric_limits<qint64>::max())
            return std::nullopt;
        return -handle - 1;
    }
    const qint64 id = argument.toLongLong(&isNumber);
    if (!isNumber || id < 0)
        return std::nullopt;
    return id;
}

} // namespace quorlin::cli
