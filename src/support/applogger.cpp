/*
 * Writes the program's error and debug lines, each tagged with one of four categories, to the
 * systemd journal as structured fields. It falls back to stderr when the journal socket is absent
 * or the send fails. Each category wraps a Qt logging category used only as a filter, so Qt rules
 * decide whether a line is written at all. The echo setting decides whether a line the journal
 * accepted is also printed.
 */
#include "support/applogger.h"

#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace quorlin {

namespace {

// Atomic because setEcho and write may run on different threads.
std::atomic<AppLogger::Echo> echoSetting{AppLogger::Echo::none};

} // namespace

// Debug lines are off unless a rule or setDebugEnabled turns them on.
AppLogger::Category::Category(const char *name, const char *qtCategoryName)
    : m_name(name), m_logger(qtCategoryName, QtInfoMsg)
{
}

void AppLogger::setDebugEnabled(bool enabled)
{
    // Replaces rules from any earlier call; the wildcard covers all four categories, whose names
    // share the com.quorlin.mac prefix.
    QLoggingCategory::setFilterRules(enabled ? QStringLiteral("com.quorlin.mac.*.debug=true")
                                             : QStringLiteral("com.quorlin.mac.*.debug=false"));
}

void AppLogger::setEcho(Echo echo)
{
    echoSetting.store(echo);
}

// Function-local statics give the once-only creation under concurrent first use.
const AppLogger::Category &AppLogger::device()
{
    static const Category category("device", "com.quorlin.mac.device");
    return category;
}

const AppLogger::Category &AppLogger::backup()
{
    static const Category category("backup", "com.quorlin.mac.backup");
    return category;
}

const AppLogger::Category &AppLogger::sms()
{
    static const Category category("sms", "com.quorlin.mac.sms");
    return category;
}

const AppLogger::Category &AppLogger::exporting()
{
    static const Category category("export", "com.quorlin.mac.export");
    return category;
}

void AppLogger::error(const QString &message, const Category &category)
{
    if (category.logger().isCriticalEnabled())
        write(Level::error, message, category);
}

void AppLogger::debug(const QString &message, const Category &category)
{
    if (category.logger().isDebugEnabled())
        write(Level::debug, message, category);
}

void AppLogger::write(Level level, const QString &message, const Category &category)
{
    const QByteArray text = message.toUtf8();
    const int priority = level == Level::error ? LOG_ERR : LOG_DEBUG;
    // Tested once, at the first write; a journal socket that appears or vanishes later is not
    // noticed.
    static const bool journalReachable = QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"));
    if (journalReachable) {
        // sd_journal_sendv keeps the text exactly; the printf form would strip trailing spaces.
        const QByteArray fields[] = {
            "MESSAGE=" + text,
            "PRIORITY=" + QByteArray::number(priority),
            "SYSLOG_IDENTIFIER=quorlin",
            QByteArray("QUORLIN_SUBSYSTEM=") + subsystem,
            QByteArray("QUORLIN_CATEGORY=") + category.name(),
            QByteArray("QUORLIN_LEVEL=") + (level == Level::error ? "error" : "debug"),
        };
        iovec vector[std::size(fields)];
        // The const_cast is needed only because iovec's base pointer is non-const; fields stays
        // alive through the send.
        for (size_t i = 0; i < std::size(fields); ++i)
            vector[i] = iovec{const_cast<char *>(fields[i].constData()), size_t(fields[i].size())};
        if (sd_journal_sendv(vector, int(std::size(fields))) >= 0) {
            const Echo echo = echoSetting.load();
            // With echo set to errors, a debug line stops here and an error line goes on to
            // stderr; a failed send always reaches stderr.
            if (echo == Echo::none || (echo == Echo::errors && level != Level::error))
                return;
        }
    }
    std::fprintf(stderr, "[%s:%s] %s: %s\n", subsystem, category.name(),
                 level == Level::error ? "error" : "debug", text.constData());
}

} // namespace quorlin
