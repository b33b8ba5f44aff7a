#pragma once

#include "app/conversationdatefilter.h"
#include "app/conversationdisplay.h"
#include "app/conversationsearch.h"
#include "app/copyprogress.h"
#include "app/messagelistmodel.h"
#include "app/searchresult.h"
#include "model/backupinfo.h"
#include "model/chat.h"
#include "reader/chatsummary.h"
#include "snapshot/attachmentextraction.h"
#include "snapshot/conversationreading.h"
#include "support/flowguard.h"

#include <QCoroTask>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace quorlin {

class AppState;

// The state behind the conversation view: loads the selected conversation of the selected backup,
// narrows it to a date range, searches the visible messages and steps through the matches. Lives
// on the main thread; the reading and the attachment copies run on the thread pool.
//
// A load shows the messages as soon as they are read; their attachments are then copied out in
// the background and each row's files appear as they arrive. The last load requested wins: the
// result or error of a load that a newer one superseded is dropped, and its copying stopped.
class ChatDetailViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool hasChat READ hasChat NOTIFY chatChanged)
    Q_PROPERTY(QString chatTitle READ chatTitle NOTIFY chatChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY chatChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // The reason the last load failed, or empty.
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(quorlin::MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(quorlin::ConversationSearch *search READ search CONSTANT)
    Q_PROPERTY(quorlin::ConversationDateFilter *dateFilter READ dateFilter CONSTANT)
    Q_PROPERTY(quorlin::ConversationDisplay *display READ display CONSTANT)
    Q_PROPERTY(quorlin::CopyProgress *copies READ copies CONSTANT)

public:
    explicit ChatDetailViewModel(QObject *parent = nullptr);
    ~ChatDetailViewModel() override;

    // Tests read through a slower or failing reader; the default reads the snapshot.
    void setConversationReader(ConversationReader reader)
    {
        m_reader = std::move(reader);
        m_ownReader = true;
    }

    // Starts loading a conversation; none of either clears the view. Returns at once.
    void load(const std::optional<BackupInfo> &backup, const std::optional<ChatSummary> &summary);
    // The conversation view's wiring: loads the backup and conversation the application state has
    // selected (none clears the view).
    Q_INVOKABLE void loadSelection(quorlin::AppState *state);
    // Shows the message of that instant that holds the query: the conversation search is set to the
    // query with that message's first match current, and a date range that hides the message is
    // cleared. Waits for a conversation still loading; the next conversation shown takes it.
    Q_INVOKABLE void revealMessage(const QDateTime &date, const QString &query);
    // The same, finishing when the messages are shown (or the load failed or was superseded).
    QCoro::Task<> loadTask(std::optional<BackupInfo> backup, std::optional<ChatSummary> summary);

    [[nodiscard]] const std::optional<Chat> &chat() const { return m_chat; }
    [[nodiscard]] bool hasChat() const { return m_chat.has_value(); }
    [[nodiscard]] QString chatTitle() const { return m_chat ? m_chat->title : QString(); }
    [[nodiscard]] QString chatGuid() const { return m_chat ? m_chat->guid : QString(); }
    [[nodiscard]] bool isGroupChat() const;
    [[nodiscard]] int messageCount() const { return m_chat ? int(m_chat->items.size()) : 0; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] QString errorText() const { return m_error.value_or(QString()); }
    [[nodiscard]] bool hasError() const { return m_error.has_value(); }
    [[nodiscard]] const ChatStyle &style() const { return m_style; }
    [[nodiscard]] QString styleName() const { return toStoredValue(m_style.type); }

    // The messages inside the date range, and the conversation narrowed to them.
    [[nodiscard]] QList<Message> filteredMessages() const;
    [[nodiscard]] std::optional<Chat> filteredChat() const;
    // The narrowed conversation once every attachment copy has arrived, for an export; nothing when
    // no conversation is shown or another one was selected meanwhile.
    QCoro::Task<std::optional<Chat>> filteredChatWhenExtracted();

    [[nodiscard]] ConversationSearch *search() const { return m_search; }

    [[nodiscard]] MessageListModel *messages() const { return m_model; }

    [[nodiscard]] ConversationDateFilter *dateFilter() const { return m_dateFilter; }
    [[nodiscard]] ConversationDisplay *display() const { return m_display; }
    [[nodiscard]] CopyProgress *copies() const { return m_copies; }
    [[nodiscard]] bool isExtractingAttachments() const { return m_extraction != nullptr; }

signals:
    void chatChanged();
    void isLoadingChanged();
    void errorChanged();
    // Every attachment of the shown conversation has its outcome (or the copying was stopped).
    void extractionFinished();

private:
    void setChat(std::optional<Chat> chat);
    void setIsLoading(bool loading);
    void setError(std::optional<QString> error);
    void startExtraction(std::shared_ptr<BackupManifestService> manifest);
    QCoro::Task<> receiveExtraction(std::shared_ptr<ExtractionResults> results);
    void stopExtraction();
    void applyExtracted(const QList<ExtractedAttachment> &results);
    void finishExtraction();
    void endExtraction(); // releases whoever waits for the copies
    void applyPendingReveal();

    ConversationReader m_reader;
    bool m_ownReader = false;  // set by setConversationReader: kept whatever state loads
    FlowGeneration m_loadFlow; // the load that owns the view; a newer one supersedes it
    std::optional<Chat> m_chat;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    ChatStyle m_style;
    MessageListModel *m_model;
    ConversationSearch *m_search;
    ConversationDateFilter *m_dateFilter;
    ConversationDisplay *m_display;
    CopyProgress *m_copies;

    struct Reveal {
        QDateTime date;
        QString query;
    };
    std::optional<Reveal> m_pendingReveal;

    std::shared_ptr<ExtractionResults> m_extraction; // the running copies, their outcomes one by one
    std::optional<QPromise<void>> m_extractionEnded; // finished when the copies end or are stopped
};

} // namespace quorlin
