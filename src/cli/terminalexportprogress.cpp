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

ExportAllProgressCallback TerminalExportProgress::allCallback()
{
    if (!m_interactive)
        return {};
    return [this](const ExportAllProgress &progress) {
        constexpr int width = 20;
        const int filled = progress.count > 0 ? progress.index * width / progress.count : 0;
        const QString prefix =
            QStringLiteral("[%1%2] %3/%4 %5: ")
                .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('-')))
                .arg(progress.index + 1)
                .arg(progress.count)
                .arg(terminalSafe(progress.title).left(40));
        if (prefix != m_lastPrefix)
            m_sinceDrawn.invalidate(); // a new conversation is always shown
        m_lastPrefix = prefix;
        show(progress.conversation, prefix);
    };
}

void TerminalExportProgress::finish()
{
    if (!m_lineShown)
        return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    m_lineShown = false;
}

void TerminalExportProgress::show(const ExportProgress &progress, const QString &prefix)
{
    const bool preparing = progress.attachmentsPrepared < progress.attachmentCount;
    const bool milestone = !m_sinceDrawn.isValid() || preparing != m_lastPreparing ||
                           progress.messagesWritten == progress.messageCount;
    if (!milestone && m_sinceDrawn.elapsed() < redrawInterval)
        return;
    const QString line = prefix + exportProgressText(progress);
    if (line == m_lastLine)
        return;
    m_lastLine = line;
    m_lastPreparing = preparing;
    m_sinceDrawn.start();
    redrawLine(stderr, line);
    m_lineShown = true;
}

} // namespace quorlin::cli
