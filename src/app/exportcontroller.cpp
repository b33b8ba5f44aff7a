/*
 * Runs the export of one open conversation. choose stores a format and asks for a folder (HTML) or
 * a file name; exportTo checks the answer and starts runExport. runExport waits, through the chat
 * source, for the filtered conversation, whose attachment copies may still be arriving, then
 * writes it on a background thread with ExportService. Worker progress reaches the main thread
 * through a shared ProgressRelay that queues at most one showProgress call at a time. conclude
 * clears the working state and reports through the error message, the banner, a note on missing
 * attachments and the revealRequested, closeRequested and finished signals.
 */
#include "app/exportcontroller.h"

#include "app/chatdetailviewmodel.h"
#include "app/exportformats.h"
#include "export/exportservice.h"
#include "snapshot/exportdestination.h"
#include "support/flowguard.h"
#include "support/preferences.h"
#include "support/quorlinerror.h"

#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QPointer>

namespace quorlin {

namespace {

bool isFileMissing(const Attachment &attachment)
{
    if (attachment.kind == Attachment::Kind::link)
        return false; // a link preview shows its address; its file is optional
    // An attachment that is not a link counts as missing when it has no path, or when its path is
    // not a regular file.
    return attachment.filePath.isEmpty() || !QFileInfo(attachment.filePath).isFile();
}

qsizetype missingAttachmentCount(const Chat &chat)
{
    // Counted over the chat that was exported, so the note matches the conversation as filtered.
    qsizetype missing = 0;
    for (const Message &message : chat.items)
        for (const Attachment &attachment : message.attachments)
            missing += isFileMissing(attachment) ? 1 : 0;
    return missing;
}

QString missingText(qsizetype missing)
{
    if (missing <= 0)
        return QString();
    return missing == 1 ? QStringLiteral("1 attachment was missing from the backup.")
                        : QStringLiteral("%1 attachments were missing from the backup.").arg(missing);
}

// A failure names where it happened, so that a full disk or a locked folder can be found.
QString failureAt(const QString &destination, const QString &description)
{
    // A description that already names the destination is kept as is, so the path is not shown
    // twice.
    if (description.contains(destination))
        return description;
    return QStringLiteral("Could not write “%1”: %2").arg(destination, description);
}

} // namespace

// Carries the workers' progress to the controller on the main thread, the latest step only. The
// controller lets go of it when it ends, so that a worker never posts to a deleted object.
struct ExportController::ProgressRelay {
    QMutex mutex;
    // The QPointer goes null if the controller is destroyed, and detach clears it explicitly, so
    // report stops posting in both cases.
    QPointer<ExportController> receiver;
    ExportProgress latest;
    // True while a showProgress call is queued. showProgress clears it after reading latest, so
    // reports made in between share one call.
    bool posted = false;

    void report(const ExportProgress &progress)
    {
        QMutexLocker lock(&mutex);
        latest = progress;
        if (posted || !receiver)
            return; // the main thread has not shown the last step yet: it will show this one
        posted = true;
        // Queued while the lock is held, so posted and the queued call stay in step; the call runs
        // on the receiver's thread.
        QMetaObject::invokeMethod(receiver.data(), &ExportController::showProgress, Qt::QueuedConnection);
    }
    void detach()
    {
        QMutexLocker lock(&mutex);
        receiver = nullptr;
    }
};

namespace {

QCoro::Task<std::optional<Chat>> conversationOf(QPointer<ChatDetailViewModel> source)
{
    // A deleted view model yields no conversation, which runExport reports as nothing to export.
    if (!source)
        co_return std::nullopt;
    co_return co_await source->filteredChatWhenExtracted();
}

} // namespace

// What the worker hands back: the written location, the count of missing attachments and, on
// failure, a message that conclude checks first.
struct ExportController::Outcome {
    QString location;
    qsizetype missing = 0;
    std::optional<QString> error;
};

ExportController::ExportController(QObject *parent) : QObject(parent), m_banner(new ResultBanner(this))
{
    // An unknown or empty stored key falls back to PDF.
    const QString stored = preferences::defaultExportFormat();
    m_highlightedFormat = exportFormatFromKey(stored) ? stored : exportFormatKey(ExportFormat::pdf);
}

ExportController::~ExportController()
{
    // Detaching stops a worker that is still running from posting progress to this destroyed
    // object.
    if (m_relay)
        m_relay->detach();
}

void ExportController::useConversation(ChatDetailViewModel *viewModel)
{
    QPointer<ChatDetailViewModel> source(viewModel);
    // The source captures a QPointer, so a view model deleted later yields nullopt when asked.
    setChatSource([source] { return conversationOf(source); });
    // A null view model still replaces the chat source, while m_conversation keeps its earlier
    // value.
    if (!viewModel)
        return;
    m_conversation = viewModel;
    // While an export waits for the copies, their count is its progress.
    connect(viewModel->copies(), &CopyProgress::changed, this, [this] {
        if (m_waitingFor)
            emit progressChanged();
    });
}

QVariantList ExportController::formats() const
{
    return exportFormatCards(ExportScope::conversation);
}

void ExportController::setFolderName(const QString &name)
{
    if (name == m_folderName)
        return;
    m_folderName = name;
    emit folderNameChanged();
}

void ExportController::setSheetOpen(bool open)
{
    if (open == m_sheetOpen)
        return;
    m_sheetOpen = open;
    emit sheetOpenChanged();
}

QString ExportController::workingFormat() const
{
    return m_workingFormat ? exportFormatKey(*m_workingFormat) : QString();
}

QString ExportController::progressText() const
{
    if (!m_workingFormat)
        return QString();
    if (m_waitingFor) {
        // While runExport waits on the copies, their counts, in locale format, take the place of
        // the writing progress.
        return QStringLiteral("Copying attachments from the backup: %1 of %2")
            .arg(QLocale().toString(m_waitingFor->copies()->copied()),
                 QLocale().toString(m_waitingFor->copies()->total()));
    }
    // runExport resets the counts to zero, so they stay zero until the first report arrives.
    if (m_progress.messageCount == 0 && m_progress.attachmentCount == 0)
        return QStringLiteral("Preparing…");
    return exportProgressText(m_progress);
}

double ExportController::progressFraction() const
{
    const qsizetype total = m_progress.messageCount + m_progress.attachmentCount;
    if (!m_workingFormat || total == 0)
        return 0;
    // Messages and attachments weigh the same: 30 of 100 messages and 10 of 20 attachments give 40
    // / 120, about 0.33.
    return double(m_progress.messagesWritten + m_progress.attachmentsPrepared) / double(total);
}

QString ExportController::feedbackMessage() const
{
    return m_errorMessage.isEmpty() ? QString() : QStringLiteral("Export failed: ") + m_errorMessage;
}

void ExportController::prepare(const QString &title)
{
    m_title = title;
    setFolderName(proposedExportName(title));
    const QString stored = preferences::defaultExportFormat();
    // Read again on every prepare, so a default changed elsewhere is highlighted the next time the
    // sheet opens.
    const QString highlighted = exportFormatFromKey(stored) ? stored : exportFormatKey(ExportFormat::pdf);
    if (highlighted != m_highlightedFormat) {
        m_highlightedFormat = highlighted;
        emit highlightedFormatChanged();
    }
    // A running export keeps its error and note visible; otherwise the last outcome is cleared.
    if (!isWorking()) {
        setErrorMessage(QString());
        setNoteText(QString());
    }
}

void ExportController::choose(const QString &formatKey)
{
    const std::optional<ExportFormat> format = exportFormatFromKey(formatKey);
    // A pending choice blocks a new one until exportTo or cancelChoice clears it.
    if (!format || isWorking() || m_pendingFormat)
        return;
    setErrorMessage(QString());
    setNoteText(QString());
    m_pendingFormat = *format;
    // HTML goes into a folder; every other format is one file, offered with a proposed name,
    // filters and suffix.
    if (*format == ExportFormat::html)
        emit folderWanted();
    else
        emit saveFileWanted(proposedExportName(m_title), exportNameFilters(*format),
                            exportFileSuffix(*format));
}

void ExportController::exportTo(const QUrl &location)
{
    // Taken and cleared before any check, so a rejected answer still frees choose for the next
    // pick.
    const std::optional<ExportFormat> format = std::exchange(m_pendingFormat, std::nullopt);
    if (!format || isWorking())
        return;
    // A dialog can hand back nothing or a remote place; say so rather than write nothing unseen.
    if (!location.isLocalFile() || location.toLocalFile().isEmpty()) {
        setErrorMessage(QStringLiteral("Choose a file or folder on this computer to export to."));
        emit finished(false);
        return;
    }
    const QString path = location.toLocalFile();
    // File destinations pass through withExportSuffix for the format; a folder is used as chosen.
    runExport(*format, *format == ExportFormat::html ? path : withExportSuffix(path, *format));
}

void ExportController::cancelChoice()
{
    m_pendingFormat.reset();
}

void ExportController::revealBannerResult()
{
    // An empty banner path, as after a failure, reveals nothing.
    if (!m_banner->path().isEmpty())
        emit revealRequested(m_banner->path());
}

QCoro::Task<> ExportController::runExport(ExportFormat format, QString destination)
{
    // Created before the first await and tested after each one, so the coroutine leaves the
    // controller alone once the guard no longer holds.
    FlowGuard<ExportController> guard(this);
    // Progress is reset before setWorking emits, so progressText shows "Preparing…" instead of the
    // previous run's counts.
    m_progress = ExportProgress{};
    setWorking(format);
    // An options source, when set, takes precedence over the stored preferences.
    const ExportOptions options = m_optionsSource ? m_optionsSource() : storedExportOptions();
    if (!m_chatSource) {
        conclude(Outcome{QString(), 0, QStringLiteral("There is no conversation to export.")});
        co_return;
    }
    // The copies may still be arriving: the export waits for the last one, or for another conversation.
    if (m_conversation && m_conversation->isExtractingAttachments()) {
        m_waitingFor = m_conversation;
        emit progressChanged();
    }
    auto delivering = m_chatSource();
    const std::optional<Chat> chat = co_await delivering;
    if (!guard)
        co_return;
    // Cleared once the chat has arrived, so progress switches from copy counts to writing counts.
    m_waitingFor = nullptr;
    if (!chat) {
        conclude(Outcome{QString(), 0, QStringLiteral("There is no conversation to export.")});
        co_return;
    }

    // Each run gets a fresh relay. The callback holds it by shared pointer, so it lives as long as
    // the worker needs it, even after the controller lets go.
    auto relay = std::make_shared<ProgressRelay>();
    relay->receiver = this;
    m_relay = relay;
    const ExportProgressCallback report = [relay](const ExportProgress &progress) {
        relay->report(progress);
    };
    // Copied so that the worker reads its own value and not a controller member from another
    // thread.
    const QString folderName = m_folderName;
    // The chat, format, paths, options and callback are captured by value, so the worker owns
    // everything it reads.
    auto writing = inBackground([chat = *chat, format, destination, folderName, options, report] {
        Outcome outcome;
        try {
            // For HTML, the location comes from claimNewFolder, given the chosen folder and the
            // folder name; other formats write to the chosen file.
            const QString location =
                format == ExportFormat::html ? claimNewFolder(destination, folderName) : destination;
            outcome.location = ExportService().exportChat(chat, format, location, options, report).location;
            outcome.missing = missingAttachmentCount(chat);
        } catch (const QuorlinError &error) {
            outcome.error = failureAt(destination, error.description());
        } catch (const std::exception &error) {
            outcome.error = failureAt(destination, QString::fromLocal8Bit(error.what()));
        }
        return outcome;
    });
    const Outcome outcome = co_await writing;
    // Detached before the guard check, so even a run whose controller has moved on posts nothing
    // more.
    relay->detach();
    if (!guard)
        co_return;
    // Dropping the relay makes any showProgress call still queued return at once.
    m_relay.reset();
    conclude(outcome);
}

void ExportController::conclude(const Outcome &outcome)
{
    setWorking(std::nullopt);
    if (outcome.error) {
        setErrorMessage(*outcome.error);
        // With the sheet closed the failure would go unseen, so the banner shows it as well.
        if (!m_sheetOpen)
            m_banner->show(QStringLiteral("Export failed: ") + *outcome.error, true, QString());
        emit finished(false);
        return;
    }
    // Reveal is requested on every success, before the banner and the sheet are updated.
    emit revealRequested(outcome.location);
    const QString note = missingText(outcome.missing);
    // The banner confirms every export, so that one whose sheet closed at once is not left unsaid.
    QString text = QStringLiteral("Exported “%1”.").arg(QFileInfo(outcome.location).fileName());
    if (!note.isEmpty())
        text += QLatin1Char(' ') + note;
    m_banner->show(text, false, outcome.location);
    // An export with nothing missing closes the sheet; one with missing attachments keeps it open
    // with a note.
    if (m_sheetOpen) {
        if (note.isEmpty())
            emit closeRequested();
        else
            setNoteText(QStringLiteral("Exported. ") + note);
    }
    emit finished(true);
}

void ExportController::setWorking(std::optional<ExportFormat> format)
{
    // Each change emits both signals, since isWorking, workingFormat and the progress texts all
    // depend on the working format.
    if (format == m_workingFormat)
        return;
    m_workingFormat = format;
    emit workingChanged();
    emit progressChanged();
}

void ExportController::setErrorMessage(const QString &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void ExportController::setNoteText(const QString &text)
{
    if (text == m_noteText)
        return;
    m_noteText = text;
    emit noteTextChanged();
}

void ExportController::showProgress()
{
    // Without a relay the run has ended, so a late queued call does nothing.
    if (!m_relay)
        return;
    {
        QMutexLocker lock(&m_relay->mutex);
        m_progress = m_relay->latest;
        // Clearing posted under the lock lets the next report queue another call; reports made
        // before this read are folded into it.
        m_relay->posted = false;
    }
    emit progressChanged();
}

} // namespace quorlin
