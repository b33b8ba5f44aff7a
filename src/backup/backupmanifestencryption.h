#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorlin {

// True when the property list at manifestPlistPath (XML or binary) is a dictionary whose
// "IsEncrypted" is the boolean true. Anything unreadable, unparsable or of another type is false.
[[nodiscard]] bool isBackupEncrypted(const QString &manifestPlistPath);

// The same test on property-list bytes already in memory.
[[nodiscard]] bool isEncryptedManifestPlist(const QByteArray &bytes);

// What Manifest.plist holds for opening an encrypted backup: its keybag and, since iOS 10.2, the
// protected key of Manifest.db.
struct BackupEncryptionMaterial {
    QByteArray keybag;
    std::optional<QByteArray> manifestKey;
};

// The keybag ("BackupKeyBag") and manifest key ("ManifestKey") of the Manifest.plist at that path;
// nothing when it cannot be read or has no keybag data.
[[nodiscard]] std::optional<BackupEncryptionMaterial>
readBackupEncryptionMaterial(const QString &manifestPlistPath);

} // namespace quorlin
