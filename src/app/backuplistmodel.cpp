#include "app/backuplistmodel.h"

#include "app/displaytexts.h"
#include "support/designtokens.h"

#include <QColor>

namespace quorlin {

namespace {
constexpr auto warningOrange = "#FF9500";
} // namespace

BackupListModel::BackupListModel(QObject *parent)
    : QAbstractListModel(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

int BackupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BackupListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return row.backup ? QStringLiteral("snapshot") : QStringLiteral("device");
    case UdidRole:
        return row.udid;
    case DeviceNameRole:
        return row.deviceName;
    }
    if (row.backup)
        return snapshotData(*row.backup, role);
    switch (role) {
    case Qt::DisplayRole:
    case TitleTextRole:
    case AccessibleNameRole:
        return row.deviceName;
    case LocationRole:
    case DetailTextRole:
    case DeleteMessageRole:
        return QString();
    case IsEncryptedRole:
    case IsDamagedRole:
    case IsReadOnlyRole:
    case IsSelectedRole:
        return false;
    case IconNameRole:
        return QStringLiteral("iphone");
    case IconColorRole:
        return hexColor(QString::fromLatin1(tokens::accent));
    }
    return QVariant();
}

QVariant BackupListModel::snapshotData(const BackupInfo &backup, int role) const
{
    switch (role) {
    case LocationRole:
        return backup.location;
    case Qt::DisplayRole:
    case TitleTextRole:
        return snapshotTitleText(backup);
    case DetailTextRole:
        return snapshotDetailText(backup, m_clock());
    case IsEncryptedRole:
        return backup.isEncrypted;
    case IsDamagedRole:
        return backup.isDamaged;
    case IsReadOnlyRole:
        return backup.source != BackupInfo::Source::appManaged;
    case IsSelectedRole:
        return !m_selectedLocation.isEmpty() && backup.location == m_selectedLocation;
    case IconNameRole:
        if (backup.isDamaged)
            return QStringLiteral("exclamationmark.triangle.fill");
        return backup.isEncrypted ? QStringLiteral("lock.fill") : QStringLiteral("bubble.left");
    case IconColorRole:
        if (backup.isDamaged)
            return hexColor(QString::fromLatin1(warningOrange));
        return hexColor(QString::fromLatin1(backup.isEncrypted ? tokens::lock : tokens::accent));
    case AccessibleNameRole: {
        QString name = backup.deviceName + QStringLiteral(", ") + snapshotTitleText(backup) +
                       QStringLiteral(", ") + snapshotDetailText(backup, m_clock());
        if (backup.isDamaged)
            name += QStringLiteral(", incomplete");
        else if (backup.isEncrypted)
            name += QStringLiteral(", encrypted");
        return name;
    }
    case DeleteMessageRole:
        return deleteConfirmationText(backup);
    }
    return QVariant();
}

QHash<int, QByteArray> BackupListModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {UdidRole, "udid"},
        {DeviceNameRole, "deviceName"},
        {LocationRole, "location"},
        {TitleTextRole, "titleText"},
        {DetailTextRole, "detailText"},
        {IsEncryptedRole, "isEncrypted"},
        {IsDamagedRole, "isDamaged"},
        {IsReadOnlyRole, "isReadOnly"},
        {IsSelectedRole, "isSelected"},
        {IconNameRole, "iconName"},
        {IconColorRole, "iconColor"},
        {AccessibleNameRole, "accessibleName"},
        {DeleteMessageRole, "deleteMessage"},
    };
}

void BackupListModel::setBackups(const QList<BackupInfo> &backups)
{
    QList<Row> rows;
    for (const DeviceGroup &group : groupBackupsByDevice(backups)) {
        rows.append(Row{group.udid, group.deviceName, std::nullopt});
        for (const BackupInfo &backup : group.snapshots)
            rows.append(Row{group.udid, group.deviceName, backup});
    }
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void BackupListModel::setSelectedLocation(const QString &location)
{
    if (location == m_selectedLocation)
        return;
    const int before = rowOfLocation(m_selectedLocation);
    m_selectedLocation = location;
    const int after = rowOfLocation(m_selectedLocation);
    for (const int row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {IsSelectedRole});
    }
}

void BackupListModel::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    refreshRelativeTimes();
}

void BackupListModel::refreshRelativeTimes()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {DetailTextRole, AccessibleNameRole});
}

std::optional<BackupInfo> BackupListModel::backupAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row).backup;
}

int BackupListModel::rowOfLocation(const QString &location) const
{
    if (location.isEmpty())
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).backup && m_rows.at(row).backup->location == location)
            return row;
    }
    return -1;
}

QString BackupListModel::locationAfter(int row, int direction) const
{
    if (direction == 0)
        return {};
    const int step = direction > 0 ? 1 : -1;
    for (row += step; row >= 0 && row < m_rows.size(); row += step) {
        if (m_rows.at(row).backup)
            return m_rows.at(row).backup->location;
    }
    return {};
}

} // namespace quorlin
