/*
 * Builds the sidebar's device sections from a flat list of backups. groupBackupsByDevice buckets
 * backups by udid in the order each device first appears, and sorts each bucket with
 * sortedNewestFirst. It names each group after its newest snapshot, then orders the groups by that
 * newest date. Both sorts are stable, so equal or invalid dates keep their listed order.
 */
#include "app/devicegroups.h"

#include <QHash>

#include <algorithm>

namespace quorlin {

QList<BackupInfo> sortedNewestFirst(QList<BackupInfo> backups)
{
    // An invalid date counts as the distant past.
    std::stable_sort(backups.begin(), backups.end(), [](const BackupInfo &a, const BackupInfo &b) {
        // Two invalid dates compare as equal here, so stable_sort leaves them where they were
        // listed.
        if (!b.backupDate.isValid())
            return a.backupDate.isValid();
        return a.backupDate.isValid() && a.backupDate > b.backupDate;
    });
    return backups;
}

QList<DeviceGroup> groupBackupsByDevice(const QList<BackupInfo> &backups)
{
    QList<DeviceGroup> groups;
    QHash<QString, qsizetype> indexOf;
    for (const BackupInfo &backup : backups) {
        auto found = indexOf.constFind(backup.udid);
        if (found == indexOf.constEnd()) {
            // The hash maps a udid to its group's position, so a device seen again, say at backups
            // 0 and 3, lands in the same group after one lookup.
            found = indexOf.insert(backup.udid, groups.size());
            groups.append(DeviceGroup{backup.udid, QString(), {}});
        }
        groups[*found].snapshots.append(backup);
    }
    for (DeviceGroup &group : groups) {
        group.snapshots = sortedNewestFirst(group.snapshots);
        group.deviceName =
            group.snapshots.isEmpty() ? QStringLiteral("iPhone") : group.snapshots.first().deviceName;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DeviceGroup &a, const DeviceGroup &b) {
        // A group's first snapshot is its newest only because the loop above has sorted it, so
        // this sort must come after that loop.
        const QDateTime newestA = a.snapshots.isEmpty() ? QDateTime() : a.snapshots.first().backupDate;
        const QDateTime newestB = b.snapshots.isEmpty() ? QDateTime() : b.snapshots.first().backupDate;
        if (!newestB.isValid())
            return newestA.isValid();
        return newestA.isValid() && newestA > newestB;
    });
    return groups;
}

} // namespace quorlin
