#pragma once

#include <QCommandLineOption>
#include <QString>

namespace quorlin::cli {

// "--password-stdin": the option of every command that reads a snapshot.
[[nodiscard]] QCommandLineOption passwordStdinOption();

// Unlocks an encrypted snapshot for the rest of the run, so the command's later opens of its
// manifest find the keys; does nothing for a plain one. The password is read from standard input
// with `fromStdin` (one trailing line feed, or CR LF, removed), else asked for without echo when
// standard input is a terminal. Throws QuorlinError: the exact refusal when no password can be had,
// "Incorrect backup password." for a wrong one.
void unlockSnapshot(const QString &snapshotFolder, bool fromStdin);

// What was read from standard input, less one trailing "\n" or "\r\n".
[[nodiscard]] QString passwordFromInput(QByteArray input);

} // namespace quorlin::cli
