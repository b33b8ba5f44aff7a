#pragma once

#include <QLoggingCategory>

namespace quorlin {

// Each subsystem's diagnostic lines, for support engineers, under the subsystem "com.quorlin.mac":
// qCWarning for what went wrong, qCDebug for what happened. Debug lines are off unless enabled,
// for example with the rule "com.quorlin.mac.sms.debug=true" or logging::setDebugEnabled.
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
Q_DECLARE_LOGGING_CATEGORY(lcBackup)
Q_DECLARE_LOGGING_CATEGORY(lcSms)
Q_DECLARE_LOGGING_CATEGORY(lcExport)

namespace logging {

inline constexpr const char *subsystem = "com.quorlin.mac";

// Which lines are also written to standard error when they went to the journal: none (the window
// program), the errors (the command line), or every line (the command line's --verbose).
enum class Echo { none, errors, everything };

// Sends every message of the process to the system journal, Qt's own warnings included, or to
// standard error when no journal is reachable. Quorlin's own lines carry the fields
// QUORLIN_SUBSYSTEM, QUORLIN_CATEGORY (device, backup, sms or export) and QUORLIN_LEVEL (error or
// debug). Returns the handler it replaced.
QtMessageHandler install(Echo echo);
void setEcho(Echo echo);

// Turns debug lines on or off in every category (off by default).
void setDebugEnabled(bool enabled);

} // namespace logging

} // namespace quorlin
