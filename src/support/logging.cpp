#include "support/logging.h"

#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace quorlin {

// Debug lines are off unless a rule or setDebugEnabled turns them on.
Q_LOGGING_CATEGORY(lcDevice, "com.quorlin.mac.device", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBackup, "com.quorlin.mac.backup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSms, "com.quorlin.mac.sms", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExport, "com.quorlin.mac.export", QtInfoMsg)

namespace logging {

namespace {

std::atomic<Echo> echoSetting{Echo::none};

// Quorlin's own category names begin with the subsystem; "com.quorlin.mac.sms" -> "sms".
QByteArray ownCategory(const char *category)
{
    const QByteArray name(category ? category : "");
    const QByteArray prefix = QByteArray(subsystem) + '.';
    return name.startsWith(prefix) ? name.mid(prefix.size()) : QByteArray();
}

int priorityOf(QtMsgType type, bool own)
{
    switch (type) {
    case QtDebugMsg:
        return LOG_DEBUG;
    case QtInfoMsg:
        return LOG_INFO;
    case QtWarningMsg:
        // Quorlin warns only of what failed; Qt's warnings are warnings.
        return own ? LOG_ERR : LOG_WARNING;
    case QtCriticalMsg:
        return LOG_ERR;
    case QtFatalMsg:
        return LOG_CRIT;
    }
    return LOG_ERR;
}

bool sendToJournal(const QByteArray &text, int priority, const QByteArray &own, bool error,
                   const char *qtCategory)
{
    static const bool journalReachable = QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"));
    if (!journalReachable)
        return false;
    // sd_journal_sendv keeps the text exactly; the printf form would strip trailing spaces.
    QByteArrayList fields{"MESSAGE=" + text, "PRIORITY=" + QByteArray::number(priority),
                          "SYSLOG_IDENTIFIER=quorlin"};
    if (!own.isEmpty()) {
        fields << QByteArray("QUORLIN_SUBSYSTEM=") + subsystem << "QUORLIN_CATEGORY=" + own
               << QByteArray("QUORLIN_LEVEL=") + (error ? "error" : "debug");
    } else if (qtCategory && *qtCategory) {
        fields << QByteArray("QT_CATEGORY=") + qtCategory;
    }
    std::vector<iovec> vector;
    vector.reserve(size_t(fields.size()));
    for (const QByteArray &field : std::as_const(fields))
        vector.push_back(iovec{const_cast<char *>(field.constData()), size_t(field.size())});
    return sd_journal_sendv(vector.data(), int(vector.size())) >= 0;
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray own = ownCategory(context.category);
    const bool error = type != QtDebugMsg && type != QtInfoMsg;
    const QByteArray text = message.toUtf8();
    if (sendToJournal(text, priorityOf(type, !own.isEmpty()), own, error, context.category)) {
        const Echo echo = echoSetting.load();
        if (echo == Echo::none || (echo == Echo::errors && !error))
            return;
    }
    if (!own.isEmpty()) {
        std::fprintf(stderr, "[%s:%s] %s: %s\n", subsystem, own.constData(), error ? "error" : "debug",
                     text.constData());
    } else {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }
}

} // namespace

QtMessageHandler install(Echo echo)
{
    setEcho(echo);
    return qInstallMessageHandler(handle);
}

void setEcho(Echo echo)
{
    echoSetting.store(echo);
}

void setDebugEnabled(bool enabled)
{
    QLoggingCategory::setFilterRules(enabled ? QStringLiteral("com.quorlin.mac.*.debug=true")
                                             : QStringLiteral("com.quorlin.mac.*.debug=false"));
}

} // namespace logging

} // namespace quorlin
