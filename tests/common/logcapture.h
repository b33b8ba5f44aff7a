#pragma once

#include "support/logging.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace quorlin::testing {

// Collects the program's log lines while alive: its own message handler in place of QtTest's, and
// standard error, where the handler writes when no system journal is reachable.
class LogCapture {
public:
    LogCapture()
    {
        m_previousHandler = logging::install(logging::Echo::none);
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_savedError = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    ~LogCapture() { finish(); }

    // What was written so far; the capture ends with the first call.
    QByteArray finish()
    {
        if (m_capturing) {
            m_capturing = false;
            qInstallMessageHandler(m_previousHandler);
            if (m_savedError >= 0) {
                std::fflush(stderr);
                ::dup2(m_savedError, STDERR_FILENO);
                ::close(m_savedError);
                m_savedError = -1;
                m_file.seek(0);
                m_text = m_file.readAll();
            }
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    QtMessageHandler m_previousHandler = nullptr;
    int m_savedError = -1;
    bool m_capturing = true;
    QByteArray m_text;
};

} // namespace quorlin::testing
