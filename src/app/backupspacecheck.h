#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "support/flowguard.h"

#include <QCoroTask>

class QQmlEngine;
class QJSEngine;

namespace quorlin {

class MobileDeviceService;

// Checks, while the user picks a phone, whether the backups folder has room for its backup, and
// offers the warning text for the picker screen. The user may start the backup regardless.
class BackupSpaceCheck : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString warning READ warning NOTIFY warningChanged)
    Q_PROPERTY(QString udid READ udid WRITE check NOTIFY udidChanged)

public:
    BackupSpaceCheck(MobileDeviceService &service, QString backupsFolder, QObject *parent = nullptr);

    // The program's own object (HandedInstance), for QML.
    static BackupSpaceCheck *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QString warning() const { return m_warning; }
    [[nodiscard]] QString udid() const { return m_udid; }

    // Checks for the phone with this identifier; an empty one clears the warning. A check that a
    // newer one overtook drops its result.
    Q_INVOKABLE void check(const QString &udid);

signals:
    void warningChanged();
    void udidChanged();
    // One check has ended, its result applied (for tests and for anyone waiting on it).
    void checked();

private:
    QCoro::Task<> run(QString udid);
    void setWarning(const QString &warning);

    MobileDeviceService *m_service;
    QString m_backupsFolder;
    QString m_udid;
    QString m_warning;
    FlowGeneration m_checks;
};

} // namespace quorlin
