#include "terminalexportprogress.h"

#include "output.h"

#include <cstdio>
#include <unistd.h>

namespace quorlin::cli {

namespace {
constexpr qint64 redrawInterval = 100; // milliseconds
}

TerminalExportProgress::TerminalExportProgress() : m_interactive(::isatty(STDERR_FILENO) == 1)
{
}

TerminalExportProgress::~TerminalExportProgress()
{
    finish();
}

ExportProgressCallback TerminalExportProgress::callback()
{
    if (!m_interactive)
        return {};
    return [this](const ExportProgress &progress) { show(progress); };
}

void TerminalExportProgress::finish()
{
    if (!m_lineShown)
        return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    m_lineShown = false;
}

void TerminalExportProgress::show(const ExportProgress &progress)
{
    const bool preparing = progress.attachmentsPrepared < progress.attachmentCount;
    const bool milestone = !m_sinceDrawn.isValid() || preparing != m_lastPreparing ||
                           progress.messagesWritten == progress.messageCount;
    if (!milestone && m_sinceDrawn.elapsed() < redrawInterval)
        return;
    const QString line = exportProgressText(progress);
    if (line == m_lastLine)
        return;
    m_lastLine = line;
    m_lastPreparing = preparing;
    m_sinceDrawn.start();
    redrawLine(stderr, line);
    m_lineShown = true;
}

} // namespace quorlin::cli
