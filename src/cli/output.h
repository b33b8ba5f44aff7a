#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <cstdio>

#include <QCommandLineParser>
#include <QStringList>

#include "support/textsearch.h"

#include <optional>

namespace quorlin::cli {

// ISO 8601 in UTC with milliseconds, for example "2024-03-02T15:04:05.000Z".
[[nodiscard]] QString isoDate(const QDateTime &instant);
[[nodiscard]] QJsonValue jsonDate(const std::optional<QDateTime> &instant);
[[nodiscard]] QJsonValue jsonText(const std::optional<QString> &text);

// Parses a command's arguments; returns the exit status when the command should stop at once
// (2 after a usage error, 0 after printing --help).
[[nodiscard]] std::optional<int> parseArguments(QCommandLineParser &parser, const QStringList &arguments);

// A folder named on the command line, resolved against the working directory once, as it is read:
// everything later compares and joins absolute paths.
[[nodiscard]] QString folderArgument(const QString &argument);

// Text from a backup, made harmless for a terminal: a sender's control characters could retitle it,
// move the cursor or overwrite lines, and bidi overrides reorder what is shown. C0 controls other
// than line feed and tab become "\x1b"-style escapes; DEL, C1 controls and the bidi embeddings,
// overrides and isolates become "\u202e"-style escapes, which JSON reads as the same characters.
[[nodiscard]] QString terminalSafe(const QString &text);

// Both print terminalSafe(text): JSON texts stay valid, since their strings hold no raw C0 controls.
void printOut(const QString &text);   // standard output, UTF-8, with a line feed
void printError(const QString &text); // standard error, UTF-8, with a line feed
// printOut() for a text with parts to mark (positions in `text`): on a terminal they are shown in
// bold and underlined; elsewhere the text is printed as it is. Each part is made terminalSafe on
// its own, so no mark can be forged or undone by the text.
void printOutMarked(const QString &text, const QList<TextRange> &marks);
// Replaces the terminal's current line with `text` (a progress line), with no line feed.
void redrawLine(std::FILE *stream, const QString &text);

} // namespace quorlin::cli
