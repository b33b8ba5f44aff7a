#pragma once

#include "export/exportprogress.h"
#include "snapshot/exportall.h"

#include <QElapsedTimer>
#include <QString>

namespace quorlin::cli {

// Shows an export's progress as one line redrawn in place on standard error, when standard error is
// a terminal; otherwise shows nothing, so scripts see only the result. Redraws at most ten times a
// second, and always when a phase starts or the last message is written.
class TerminalExportProgress {
public:
    TerminalExportProgress();
    ~TerminalExportProgress();

    [[nodiscard]] ExportProgressCallback callback();
    // For an export of every conversation: a bar over the conversations, then the current
    // conversation's title and its own progress.
    [[nodiscard]] ExportAllProgressCallback allCallback();
    // Ends the redrawn line, so that what follows starts on a line of its own.
    void finish();

private:
    void show(const ExportProgress &progress, const QString &prefix = QString());

    bool m_interactive = false;
    bool m_lineShown = false;
    QElapsedTimer m_sinceDrawn;
    QString m_lastLine;
    QString m_lastPrefix;
    bool m_lastPreparing = false;
};

} // namespace quorlin::cli
