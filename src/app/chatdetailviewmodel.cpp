#include "app/chatdetailviewmodel.h"

#include "support/textsearch.h"

#include "app/appstate.h"

#include "support/logging.h"
#include "support/quorlinerror.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>

#include <variant>

namespace quorlin {

namespace {

// What the background read hands back: the conversation, or the description of its failure.
using ReadOutcome = std::variant<ReadConversation, QString>;

ReadOutcome readInBackground(const ConversationReader &reader, const ChatSummary &summary,
                             const BackupInfo &backup)
{
    try {
        return reader(summary, backup);
    } catch (const QuorlinError &error) {
        return error.description();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
}

} // namespace

ChatDetailViewModel::ChatDetailViewModel(QObject *parent)
    : QObject(parent), m_reader(readConversation), m_model(new MessageListModel(this)),
      m_search(new ConversationSearch(*m_model, this)),
      m_dateFilter(new ConversationDateFilter(*m_model, this)),
      m_display(new ConversationDisplay(*m_model, this)), m_copies(new CopyProgress(this))
{
    // A match's message index counts shown rows, so the matches are found again for other rows.
    connect(m_dateFilter, &ConversationDateFilter::applied, m_search, &ConversationSearch::rerun);
}

ChatDetailViewModel::~ChatDetailViewModel()
{
    // A load still reading, and an export waiting for the copies, find their flow superseded.
    m_loadFlow.advance();
    stopExtraction();
}

void ChatDetailViewModel::load(const std::optional<BackupInfo> &backup,
                               const std::optional<ChatSummary> &summary)
{
    loadTask(backup, summary);
}

void ChatDetailViewModel::loadSelection(AppState *state)
{
    if (!state) {
        load(std::nullopt, std::nullopt);
        return;
    }
    // Through the window's open snapshot, which the conversation list opened already.
    if (!m_ownReader)
        m_reader = sessionReader(state->snapshotSessions());
    load(state->selectedBackup(), state->selectedChat());
}

QCoro::Task<> ChatDetailViewModel::loadTask(std::optional<BackupInfo> backup,
                                            std::optional<ChatSummary> summary)
{
    FlowGuard<ChatDetailViewModel> guard(this, &ChatDetailViewModel::m_loadFlow);
    stopExtraction();
    if (!backup || !summary) {
        setChat(std::nullopt);
        setError(std::nullopt);
        setIsLoading(false); // an earlier load, now superseded, may have left it set
        co_return;
    }
    setIsLoading(true);
    setError(std::nullopt);
    setChat(std::nullopt);

    auto reading = inBackground([reader = m_reader, summary = *summary, backup = *backup] {
        return readInBackground(reader, summary, backup);
    });
    ReadOutcome outcome = co_await reading;
    if (!guard)
        co_return; // destroyed, or a newer load owns the view now

    if (auto *failure = std::get_if<QString>(&outcome)) {
        qCWarning(lcSms).noquote().nospace() << QStringLiteral("Load messages failed: ") + *failure;
        setError(*failure);
        setIsLoading(false);
        co_return;
    }
    ReadConversation read = std::move(std::get<ReadConversation>(outcome));
    setChat(std::move(read.chat));
    setIsLoading(false);
    applyPendingReveal();
    if (read.manifest)
        startExtraction(std::move(read.manifest));
}

void ChatDetailViewModel::setChat(std::optional<Chat> chat)
{
    if (!chat && !m_chat)
        return;
    // The model points into the stored conversation: it lets go before the value changes.
    m_model->setChat(nullptr);
    m_chat = std::move(chat);
    if (m_chat)
        m_model->setChat(&*m_chat);

    emit chatChanged();
    // The new conversation's own date range, which also finds the matches among its rows again.
    m_dateFilter->conversationShown();
}

void ChatDetailViewModel::revealMessage(const QDateTime &date, const QString &query)
{
    QString words = query;
    // The search over every conversation drops surrounding quotes; so does this one.
    if (words.size() >= 2 && words.startsWith(QLatin1Char('"')) && words.endsWith(QLatin1Char('"')))
        words = words.mid(1, words.size() - 2);
    m_pendingReveal = Reveal{date, words};
    applyPendingReveal();
}

void ChatDetailViewModel::applyPendingReveal()
{
    if (!m_pendingReveal || !m_chat || m_isLoading)
        return;
    const Reveal reveal = *std::exchange(m_pendingReveal, std::nullopt);
    const QString lowered = reveal.query.toLower();
    const auto holds = [&](const Message &message) {
        const bool sameInstant = reveal.date.isValid()
                                     ? message.rawDate && qAbs(message.rawDate->msecsTo(reveal.date)) < 1000
                                     : !message.rawDate;
        return sameInstant && !findMatches(message.message, lowered).isEmpty();
    };
    const auto rowOfMessage = [&]() -> int {
        const QList<int> &visible = m_model->visibleMessages();
        for (int row = 0; row < visible.size(); ++row)
            if (holds(m_chat->items[visible[row]]))
                return row;
        return -1;
    };
    if (rowOfMessage() < 0 && std::any_of(m_chat->items.cbegin(), m_chat->items.cend(), holds))
        m_dateFilter->reset(); // the range hid it
    m_search->search(reveal.query);
    if (const int row = rowOfMessage(); row >= 0)
        m_search->showFirstMatchIn(row);
}

void ChatDetailViewModel::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void ChatDetailViewModel::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

bool ChatDetailViewModel::isGroupChat() const
{
    return m_chat && MessageListModel::namesFor(*m_chat).isGroupChat;
}

QList<Message> ChatDetailViewModel::filteredMessages() const
{
    QList<Message> messages;
    if (!m_chat)
        return messages;
    const QList<int> &visible = m_model->visibleMessages();
    if (visible.size() == m_chat->items.size())
        return m_chat->items; // shares the list instead of copying every message
    messages.reserve(visible.size());
    for (int index : visible)
        messages.append(m_chat->items[index]);
    return messages;
}

std::optional<Chat> ChatDetailViewModel::filteredChat() const
{
    if (!m_chat)
        return std::nullopt;
    Chat chat = *m_chat;
    chat.items = filteredMessages();
    chat.messageCount = int(chat.items.size());
    return chat;
}

QCoro::Task<std::optional<Chat>> ChatDetailViewModel::filteredChatWhenExtracted()
{
    // Another load, or the end of this object, stops the copies and ends the wait with nothing.
    // The wait is on a future rather than on this object's signal, which dies with it.
    QPointer<ChatDetailViewModel> self(this);
    const quint64 load = m_loadFlow.value();
    while (m_extractionEnded) {
        QFuture<void> ended = m_extractionEnded->future();
        co_await ended;
        if (!self || m_loadFlow.value() != load)
            co_return std::nullopt;
    }
    co_return filteredChat();
}

void ChatDetailViewModel::startExtraction(std::shared_ptr<BackupManifestService> manifest)
{
    QList<ExtractionItem> items = extractionItems(m_chat->items);
    if (items.isEmpty())
        return;
    m_extractionEnded.emplace();
    m_extractionEnded->start();
    m_copies->start(int(items.size()));
    m_extraction = extractAttachmentsInBackground(std::move(manifest), m_chat->guid, std::move(items));
    receiveExtraction(m_extraction);
}

QCoro::Task<> ChatDetailViewModel::receiveExtraction(std::shared_ptr<ExtractionResults> results)
{
    QPointer<ChatDetailViewModel> self(this);
    // Each batch of outcomes is applied as it arrives, so pictures appear one by one.
    for (;;) {
        QFuture<void> ready = results->whenReady();
        co_await ready;
        // Stopped: another conversation, or the end of this object, owns the view now.
        if (!self || m_extraction != results)
            co_return;
        const bool finished = results->isFinished();
        applyExtracted(results->take());
        if (finished) {
            finishExtraction();
            co_return;
        }
    }
}

void ChatDetailViewModel::stopExtraction()
{
    // The copies of the conversation shown until now are over, running or finished.
    const bool wasExtracting = isExtractingAttachments();
    if (wasExtracting) {
        // The receiving flow sees that its results are no longer the running ones and drops them.
        m_extraction->cancel();
        m_extraction.reset();
        endExtraction();
    }
    m_copies->clear();
    if (wasExtracting)
        emit extractionFinished();
}

void ChatDetailViewModel::applyExtracted(const QList<ExtractedAttachment> &results)
{
    if (!m_chat || results.isEmpty())
        return;
    QList<int> changedMessages;
    for (const ExtractedAttachment &result : results) {
        if (!result.filePath || result.messageIndex < 0 || result.messageIndex >= m_chat->items.size())
            continue;
        Message &message = m_chat->items[result.messageIndex];
        if (result.attachmentIndex < 0 || result.attachmentIndex >= message.fileCount())
            continue;
        message.file(result.attachmentIndex).filePath = *result.filePath;
        changedMessages.append(result.messageIndex);
    }
    m_model->attachmentsChanged(changedMessages);
    m_copies->add(int(results.size()));
}

void ChatDetailViewModel::endExtraction()
{
    if (!m_extractionEnded)
        return;
    m_extractionEnded->finish();
    m_extractionEnded.reset();
}

void ChatDetailViewModel::finishExtraction()
{
    m_extraction.reset();
    endExtraction();
    m_copies->finish();
    emit extractionFinished();
}

} // namespace quorlin
