#pragma once

#include "model/backupinfo.h"

#include <QList>
#include <QString>

namespace quorlin {

// The sidebar's section of one device: its snapshots, newest first.
struct DeviceGroup {
    QString udid;
    QString deviceName; // the newest snapshot's device name, "iPhone" for an empty group
    QList<BackupInfo> snapshots;

    friend bool operator==(const DeviceGroup &, const DeviceGroup &) = default;
};

// Groups backups by device identifier. Snapshots are sorted newest first within a group, and
// groups by their newest snapshot, newest first; equal dates keep the order they were listed in.
[[nodiscard]] QList<DeviceGroup> groupBackupsByDevice(const QList<BackupInfo> &backups);

// Sorts backups newest first, keeping the listed order for equal dates.
[[nodiscard]] QList<BackupInfo> sortedNewestFirst(QList<BackupInfo> backups);

} // namespace quorlin
