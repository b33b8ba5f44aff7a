#pragma once

#include "export/exportoptions.h"
#include "export/exportprogress.h"
#include "reader/contactnaming.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quorlin {

class SnapshotSession;

// What one "export all" writes and how.
struct ExportAllSettings {
    ExportFormat format = ExportFormat::pdf;
    QString folder; // receives one file (HTML: one folder) per conversation
    ExportOptions options;
    std::optional<QDate> from; // whole local days; undated messages are always kept
    std::optional<QDate> to;
    ContactNames names = ContactNames::on;
};

// One conversation of the export folder.
struct ExportedConversation {
    QString key; // the conversation id as `chats` lists it
    QString title;
    QString path; // the file, or the HTML folder
    qint64 messages = 0;
    qint64 attachments = 0;
    int missingAttachments = 0;
    bool unchanged = false; // left as an earlier export wrote it

    friend bool operator==(const ExportedConversation &, const ExportedConversation &) = default;
};

// What a run did. Counts cover the conversations written by this run; `unchanged` counts those
// an earlier run wrote and that had not changed. `files` lists both kinds, `stale` the recorded
// files of conversations the snapshot no longer has, which are kept.
struct ExportSummary {
    int conversations = 0;
    qint64 messages = 0;
    qint64 attachments = 0;
    int missingAttachments = 0;
    int unchanged = 0;
    QList<ExportedConversation> files;
    QList<ExportedConversation> stale;
    bool cancelled = false;

    // Adds one written conversation.
    void addWritten(const ExportedConversation &file);
};

// The summary as one line, for example "Exported 3 conversations (86 messages, 11 attachments);
// 1 attachment missing; 0 unchanged."
[[nodiscard]] QString exportSummaryText(const ExportSummary &summary, const QLocale &locale = QLocale());

// Where a run is: conversation `index` (from 0) of `count`, and how far its own export has come.
struct ExportAllProgress {
    int index = 0;
    int count = 0;
    QString title;
    ExportProgress conversation;
};
using ExportAllProgressCallback = std::function<void(const ExportAllProgress &)>;

// Exports every conversation of an open snapshot into one folder, each under a name made from its
// title, and keeps a record there (".quorlin-export.json") so that a later run into the same
// folder rewrites only what changed and keeps each conversation's name. Files are never deleted
// and only whole files are left, also when the run is cancelled. Blocking: run it off the main
// thread. cancel() may be called from any thread; the run stops after the conversation it is
// writing.
class ExportAllRun {
public:
    ExportAllRun(std::shared_ptr<SnapshotSession> session, ExportAllSettings settings);

    void setProgressCallback(ExportAllProgressCallback callback) { m_progress = std::move(callback); }
    // Asked between conversations as well as cancel(): for a signal handler's flag, for example.
    void setCancelCheck(std::function<bool()> check) { m_cancelCheck = std::move(check); }
    void cancel() { m_cancelled = true; }

    // Throws FileSystemError when the folder cannot be written or is not for this snapshot's
    // phone, and the snapshot's errors; what was written before the error is recorded.
    [[nodiscard]] ExportSummary run();

    [[nodiscard]] static QString recordFileName(); // ".quorlin-export.json"

private:
    [[nodiscard]] bool isCancelled() const;

    std::shared_ptr<SnapshotSession> m_session;
    ExportAllSettings m_settings;
    ExportAllProgressCallback m_progress;
    std::function<bool()> m_cancelCheck;
    std::atomic<bool> m_cancelled = false;
};

} // namespace quorlin
