#pragma once

#include <QCommandLineOption>
#include <QString>

#include <memory>

namespace quorlin {
class SnapshotSession;
}

namespace quorlin::cli {

// "--password-stdin": the option of every command that reads a snapshot.
[[nodiscard]] QCommandLineOption passwordStdinOption();

// Opens the snapshot folder for the command. An encrypted snapshot's password is read from standard
// input with `fromStdin` (one trailing line feed, or CR LF, removed), else asked for without echo
// when standard input is a terminal. Throws QuorlinError: the exact refusal when no password can be
// had, "Incorrect backup password." for a wrong one, and whatever opening the snapshot throws.
[[nodiscard]] std::shared_ptr<SnapshotSession> openSnapshot(const QString &snapshotFolder, bool fromStdin);

// What was read from standard input, less one trailing "\n" or "\r\n".
[[nodiscard]] QString passwordFromInput(QByteArray input);

} // namespace quorlin::cli
