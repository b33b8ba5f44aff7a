/*
 * Makes the bearer token: whole Unix seconds and the device ID are joined, signed with HMAC-SHA256
 * under signingKey, and the signed text is Base64-encoded.
 */
#include "service/authtokenmanager.h"

#include "service/useridentitymanager.h"

#include <QMessageAuthenticationCode>

namespace quorlin {

QString AuthTokenManager::token()
{
    return token(QDateTime::currentDateTimeUtc(), UserIdentityManager().deviceID());
}

QString AuthTokenManager::token(const QDateTime &now, const QString &deviceID)
{
    // Whole seconds, rounded toward zero even before 1970.
    const qint64 milliseconds = now.toMSecsSinceEpoch();
    // Integer division truncates toward zero, so -1500 ms gives -1 s, not -2.
    const qint64 seconds = milliseconds / 1000;
    const QByteArray payload = QByteArray::number(seconds) + ':' + deviceID.toUtf8();
    const QByteArray mac =
        QMessageAuthenticationCode::hash(payload, QByteArray(signingKey), QCryptographicHash::Sha256);
    // The MAC is Base64 inside the text, such as "42:ABC:<mac>", and then the whole text is
    // Base64-encoded again.
    const QByteArray text = payload + ':' + mac.toBase64();
    return QString::fromLatin1(text.toBase64());
}

} // namespace quorlin
