#pragma once

#include "support/flowguard.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

// Allocated size of a folder and everything in it, as display text ("0 bytes" when it cannot be read).
[[nodiscard]] QString folderSize(const QString &folder);

// The storage figures and actions behind the settings window's Storage tab. The size walks and the
// clearing run on the thread pool; the figures are published on the main thread.
class StorageSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The storage figures belong to the settings")
    Q_PROPERTY(QString backupsSize READ backupsSize NOTIFY sizesChanged)
    Q_PROPERTY(QString cacheSize READ cacheSize NOTIFY sizesChanged)

public:
    explicit StorageSettings(QObject *parent = nullptr);

    [[nodiscard]] QString backupsSize() const { return m_backupsSize; }
    [[nodiscard]] QString cacheSize() const { return m_cacheSize; }

    Q_INVOKABLE void refreshStorageSizes() { refreshTask(); }
    // Removes the cache folder, creates it again empty and refreshes both figures.
    Q_INVOKABLE void clearCache() { clearCacheTask(); }
    // Opens the file manager on the support root.
    Q_INVOKABLE void revealSupportFolder() const;

    QCoro::Task<> refreshTask();
    QCoro::Task<> clearCacheTask();

signals:
    void sizesChanged();

private:
    QString m_backupsSize = QStringLiteral("calculating...");
    QString m_cacheSize = QStringLiteral("calculating...");
    // A newer walk wins over one still running.
    FlowGeneration m_refreshGeneration;
};

} // namespace quorlin
