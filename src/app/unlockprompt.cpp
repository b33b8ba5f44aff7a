/*
 * Holds the password sheet's state. Each setter stores its value and emits its change signal only
 * when the value differs, so repeated writes from AppState cause no QML updates.
 */
#include "app/unlockprompt.h"

#include "app/recordvalues.h"

namespace quorlin {

void UnlockPrompt::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

void UnlockPrompt::setPendingBackup(const std::optional<BackupInfo> &backup)
{
    if (backup == m_pendingBackup)
        return;
    m_pendingBackup = backup;
    emit pendingBackupChanged();
}

void UnlockPrompt::setUnlocking(bool unlocking)
{
    if (unlocking == m_isUnlocking)
        return;
    m_isUnlocking = unlocking;
    emit isUnlockingChanged();
}

void UnlockPrompt::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

QVariant UnlockPrompt::pendingBackupValue() const
{
    // With no pending snapshot, QML reads an invalid QVariant, which it sees as undefined.
    return m_pendingBackup ? QVariant(toVariantMap(*m_pendingBackup)) : QVariant();
}

} // namespace quorlin
