/*
 * Builds manifest errors through named factories, each setting a kind and an optional detail, and
 * turns them into the text shown to the user. databaseOpen keeps only the underlying error's
 * description, so the original error type is not kept.
 */
#include "backup/backupmanifesterror.h"

namespace quorlin {

BackupManifestError BackupManifestError::manifestNotFound(const QString &manifestPath)
{
    return {Kind::manifestNotFound, manifestPath};
}

BackupManifestError BackupManifestError::databaseOpen(const QuorlinError &underlying)
{
    return {Kind::databaseOpen, underlying.description()};
}

BackupManifestError BackupManifestError::smsDbNotFound()
{
    return {Kind::smsDbNotFound, {}};
}

BackupManifestError BackupManifestError::encryptionNotYetSupported(const QString &detail)
{
    return {Kind::encryptionNotYetSupported, detail};
}

BackupManifestError BackupManifestError::wrongPassword()
{
    return {Kind::wrongPassword, {}};
}

QString BackupManifestError::description() const
{
    switch (m_kind) {
    case Kind::manifestNotFound:
        return QStringLiteral("Manifest.db not found at ") + m_detail;
    case Kind::databaseOpen:
        return QStringLiteral("Failed to open Manifest.db: ") + m_detail;
    case Kind::smsDbNotFound:
        return QStringLiteral("sms.db not found in this backup. Maybe Messages iCloud sync is enabled?");
    case Kind::encryptionNotYetSupported:
        // With no detail, the sentence ends without a colon.
        if (m_detail.isEmpty())
            return QStringLiteral("Quorlin cannot read the keys of this encrypted backup.");
        return QStringLiteral("Quorlin cannot read the keys of this encrypted backup: ") + m_detail;
    case Kind::wrongPassword:
        return QStringLiteral("Incorrect backup password.");
    }
    // Reached only when m_kind holds a value outside the enumerators.
    return {};
}

} // namespace quorlin
