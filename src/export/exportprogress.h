#pragma once

#include <QLocale>
#include <QMutex>
#include <QString>

#include <functional>

namespace quorlin {

// How far an export has come. Attachments are the pictures a PDF draws, or the files an HTML
// folder receives; the other formats have none.
struct ExportProgress {
    qsizetype messagesWritten = 0;
    qsizetype messageCount = 0;
    qsizetype attachmentsPrepared = 0;
    qsizetype attachmentCount = 0;

    friend bool operator==(const ExportProgress &, const ExportProgress &) = default;
};

// Receives each step of an export on the exporting thread or on a worker of the thread pool, never
// two calls at once. It must return quickly: the export waits for it.
using ExportProgressCallback = std::function<void(const ExportProgress &)>;

// Counts the steps of one export and passes each new state to the callback. Safe to call from the
// parallel picture workers. Without a callback it only counts.
class ExportProgressReporter {
public:
    explicit ExportProgressReporter(ExportProgressCallback callback = {}) : m_callback(std::move(callback)) {}

    // Totals become known one after the other: the messages at the start, the attachments once
    // the writer has collected them.
    void expectMessages(qsizetype count);
    void expectAttachments(qsizetype count);
    void attachmentPrepared();
    void messageWritten();
    // All messages written at once, for the formats that write their text in one go.
    void allMessagesWritten();

    [[nodiscard]] ExportProgress current() const;

private:
    void publish(); // with m_mutex held

    ExportProgressCallback m_callback;
    mutable QMutex m_mutex;
    ExportProgress m_progress;
};

// The line the working card and the terminal show: the attachments first, as they are prepared
// before the messages are written, for example "Preparing attachments: 12 of 300" or
// "Writing messages: 1,200 of 100,000".
[[nodiscard]] QString exportProgressText(const ExportProgress &progress, const QLocale &locale = QLocale());

} // namespace quorlin
