#include "conversationloader.h"

#include "contactnamesoption.h"

#include "snapshot/snapshotsession.h"
#include "support/quorlinerror.h"

namespace quorlin::cli {

namespace {

class UnknownConversationError : public QuorlinError {
public:
    UnknownConversationError(qint64 chatId, QString folder) : m_chatId(chatId), m_folder(std::move(folder)) {}
    [[nodiscard]] QString description() const override
    {
        return QStringLiteral("No conversation with id %1 in the snapshot %2.").arg(m_chatId).arg(m_folder);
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

} // namespace quorlin::cli
