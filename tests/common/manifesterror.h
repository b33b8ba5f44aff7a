#pragma once

#include "backup/backupmanifesterror.h"

#include <QMetaType>

#include <optional>

Q_DECLARE_METATYPE(quorlin::BackupManifestError::Kind)

namespace quorlin::testing {

// The kind of BackupManifestError the operation throws; nothing when it completes.
template <typename Operation> std::optional<BackupManifestError::Kind> manifestErrorOf(Operation operation)
{
    try {
        operation();
    } catch (const BackupManifestError &error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace quorlin::testing
