#pragma once

#include "export/exportoptions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorlin {

// The stored name of a format for the "defaultExportFormat" preference: "pdf", "csv", "txt", "html".
[[nodiscard]] QString exportFormatKey(ExportFormat format);
[[nodiscard]] std::optional<ExportFormat> exportFormatFromKey(const QString &key);

// The conversation title as a file or folder name: every "/" and ":" becomes "-". A title that
// leaves nothing usable gives "Conversation".
[[nodiscard]] QString proposedExportName(const QString &title);

// The extension the save dialog adds for a one-file format ("pdf", "csv", "txt"), from the MIME
// registry; empty for HTML, whose result is a folder.
[[nodiscard]] QString exportFileSuffix(ExportFormat format);
// The save dialog's filter for a one-file format, for example "PDF document (*.pdf)".
[[nodiscard]] QStringList exportNameFilters(ExportFormat format);

// The chosen file with the format's extension added unless the name ends with it.
[[nodiscard]] QString withExportSuffix(const QString &path, ExportFormat format);

// Creates a new, empty folder named `name` in `parent`; when that name is taken, "name (2)",
// "name (3)" and so on. Never reuses an existing folder. Returns its path; throws FileSystemError
// with the file system's description when the parent cannot take a new folder.
[[nodiscard]] QString claimNewFolder(const QString &parent, const QString &name);

} // namespace quorlin
