#include "ui/offlinenetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace quorlin::ui {

namespace {

class OfflineNetworkAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        // A request without an address fails at once with "Protocol "" is unknown", before any
        // connection or name lookup.
        QNetworkRequest refused(request);
        refused.setUrl(QUrl());
        return QNetworkAccessManager::createRequest(operation, refused, data);
    }
};

} // namespace

QNetworkAccessManager *OfflineNetworkFactory::create(QObject *parent)
{
    return new OfflineNetworkAccessManager(parent);
}

} // namespace quorlin::ui
