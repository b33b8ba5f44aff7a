#pragma once

#include <QString>

#include <optional>

namespace quorlin::sample {

// Where the media the sample ships with are installed: <program folder>/../share/quorlin/sample.
[[nodiscard]] QString sampleResourcesFolder();

// The phone a sample snapshot claims to come from.
struct SamplePhone {
    QString udid = QStringLiteral("00008110-001C35E21E38801E");
    QString deviceName = QStringLiteral("Sample iPhone");
    // When set, the snapshot is encrypted with this password (with small round counts, so opening
    // it is quick).
    std::optional<QString> password;
};

// Writes one demonstration snapshot in the device-backup layout into backupsFolder, as
// <udid>/<yyyy-MM-dd_HH-mm-ss> (local time now), and returns its folder. Three conversations show
// every kind of content the reader and the exporters handle. Throws FileSystemError when a file
// cannot be written or a shipped media file is missing.
QString writeSampleSnapshot(const QString &backupsFolder,
                            const QString &resourcesFolder = sampleResourcesFolder(),
                            const SamplePhone &phone = {});

} // namespace quorlin::sample
