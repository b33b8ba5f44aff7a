#pragma once

#include "model/backupinfo.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorlin {

// The password sheet of an encrypted snapshot: whether it shows, for which snapshot, whether an
// unlock is being checked, and the last unlock failure. AppState drives it; the sheet reads it.
class UnlockPrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The password sheet's state belongs to AppState")

    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
    Q_PROPERTY(QVariant pendingBackup READ pendingBackupValue NOTIFY pendingBackupChanged)
    Q_PROPERTY(bool isUnlocking READ isUnlocking NOTIFY isUnlockingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    using QObject::QObject;

    [[nodiscard]] bool isVisible() const { return m_visible; }
    [[nodiscard]] const std::optional<BackupInfo> &pendingBackup() const { return m_pendingBackup; }
    [[nodiscard]] bool isUnlocking() const { return m_isUnlocking; }
    [[nodiscard]] QString error() const { return m_error; }

    void setVisible(bool visible);
    void setPendingBackup(const std::optional<BackupInfo> &backup);
    void setUnlocking(bool unlocking);
    void setError(const QString &error);

signals:
    void visibleChanged();
    void pendingBackupChanged();
    void isUnlockingChanged();
    void errorChanged();

private:
    [[nodiscard]] QVariant pendingBackupValue() const;

    bool m_visible = false;
    std::optional<BackupInfo> m_pendingBackup;
    bool m_isUnlocking = false;
    QString m_error;
};

} // namespace quorlin
