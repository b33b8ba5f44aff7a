/*
 * Sends JSON POST requests carrying a bearer token and turns every outcome into either the reply
 * body or an APIError. postData checks the URL, builds the request and awaits the reply under an
 * overall deadline. decodeObject then turns the body into a JSON object for post. errorMessage
 * pulls a server message out of a body that is not 2xx, for APIError::http.
 */
#include "service/apiclient.h"

#include "service/authtokenmanager.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace quorlin {

namespace {

// The message of an error reply: "detail" when present, else "error", else none.
std::optional<QString> errorMessage(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // "detail" wins over "error" when both are set; a missing or null key falls through to the
    // next one.
    for (const char *key : {"detail", "error"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return std::nullopt; // a body of the wrong shape carries no message
        return value.toString();
    }
    return std::nullopt;
}

} // namespace

APIClient::APIClient(QString baseURL, std::chrono::milliseconds timeout)
    : m_baseURL(std::move(baseURL)), m_timeout(timeout)
{
}

QJsonObject APIClient::decodeObject(const QByteArray &data)
{
    // A parse failure reports Qt's message and offset; valid JSON that is not an object is refused
    // separately below.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw APIError::decoding(QStringLiteral("The reply is not valid JSON (%1 at offset %2).")
                                     .arg(error.errorString())
                                     .arg(error.offset));
    if (!document.isObject())
        throw APIError::decoding(QStringLiteral("The reply is not a JSON object."));
    return document.object();
}

namespace {

// The request carries a token, an e-mail address and perhaps a log: only over HTTPS, except to
// this computer itself (a local test server).
bool isSecureEnough(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

QCoro::Task<QByteArray> APIClient::postData(QString path, QJsonObject body)
{
    // The path is appended to the base URL as text; a URL without a host is refused like an
    // invalid one.
    const QUrl url(m_baseURL + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw APIError::invalidURL();
    if (!isSecureEnough(url))
        throw APIError::insecureURL();

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The token is recomputed for every request.
    request.setRawHeader("Authorization", "Bearer " + AuthTokenManager::token().toLatin1());
    // The transfer timeout only aborts after a silent stretch; the deadline below bounds the whole
    // exchange.
    request.setTransferTimeout(int(m_timeout.count()));
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);

    // The reply is owned here and deleted when the coroutine returns or throws.
    std::unique_ptr<QNetworkReply> reply(m_session.post(request, payload));
    // The whole exchange, not only each silent stretch, is bounded by the timeout.
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    // The reply is the context object, so the connection ends with it; the lambda's references to
    // locals stay valid because the timer and flag outlive the await.
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::errorOccurred, reply.get(),
                     [&](QNetworkReply::NetworkError code) {
                         // A cancel while the reply is still running can only come from the
                         // deadline's abort, so it counts as a timeout.
                         if (code == QNetworkReply::OperationCanceledError && !reply->isFinished())
                             timedOut = true;
                     });
    deadline.start(m_timeout);
    // A reply that is already finished needs no await.
    if (!reply->isFinished())
        co_await reply.get();
    // Stopping the timer keeps it from aborting a reply that has already completed.
    deadline.stop();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status attribute no HTTP response arrived.
    if (!statusAttribute.isValid()) {
        // No HTTP reply at all: the transport failed.
        if (timedOut || reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError)
            throw APIError::transport(QStringLiteral("The request timed out."));
        throw APIError::transport(reply->errorString());
    }
    const int status = statusAttribute.toInt();
    const QByteArray data = reply->readAll();
    // Any 2xx body is returned as it is, even when empty.
    if (status >= 200 && status <= 299)
        co_return data;
    // Every other status, redirects included, throws with the server's message when errorMessage
    // finds one.
    throw APIError::http(status, errorMessage(data));
}

} // namespace quorlin
