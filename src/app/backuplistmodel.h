#pragma once

#include "app/devicegroups.h"
#include "model/backupinfo.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quorlin {

// The sidebar's list: for each device group (newest first) a header row, then one row per
// snapshot. Every value a row shows is a role, computed here.
class BackupListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The backup list belongs to AppState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "device" for a header row, "snapshot" for a backup
        UdidRole,
        DeviceNameRole,
        LocationRole, // empty on header rows
        TitleTextRole,
        DetailTextRole,
        IsEncryptedRole,
        IsDamagedRole,
        IsReadOnlyRole, // a folder Quorlin did not make: never pruned or deleted
        IsSelectedRole,
        IconNameRole, // a symbol name of the icon table
        IconColorRole,
        AccessibleNameRole,
        DeleteMessageRole,
    };
    Q_ENUM(Role)

    explicit BackupListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void setBackups(const QList<BackupInfo> &backups);
    void setSelectedLocation(const QString &location);
    // The clock the relative times are measured against; tests fix it.
    void setClock(std::function<QDateTime()> clock);

    // Recomputes the "… ago" texts against the clock, for a view that stays open for long.
    Q_INVOKABLE void refreshRelativeTimes();
    // The snapshot of a row; nothing for a header row or an invalid row.
    [[nodiscard]] std::optional<BackupInfo> backupAt(int row) const;
    // The row of the snapshot at that folder, -1 when it is not listed.
    Q_INVOKABLE int rowOfLocation(const QString &location) const;
    // The folder of the next snapshot from a row up (-1) or down (+1), over the device headers;
    // empty at either end. From -1 down is the first snapshot.
    Q_INVOKABLE [[nodiscard]] QString locationAfter(int row, int direction) const;

signals:
    void countChanged();

private:
    struct Row {
        QString udid;
        QString deviceName;
        std::optional<BackupInfo> backup; // none on a header row
    };

    [[nodiscard]] QVariant snapshotData(const BackupInfo &backup, int role) const;

    QList<Row> m_rows;
    QString m_selectedLocation;
    std::function<QDateTime()> m_clock;
};

} // namespace quorlin
