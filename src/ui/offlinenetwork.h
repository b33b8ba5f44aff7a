#pragma once

#include <QQmlNetworkAccessManagerFactory>

namespace quorlin::ui {

// The QML engine's network access: none. Views show data from backups, devices and the address
// book, and no address hidden in it may be fetched; every request the engine makes fails at once.
// Quorlin's own two requests (the update check and feedback) go through their own managers.
class OfflineNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override;
};

} // namespace quorlin::ui
