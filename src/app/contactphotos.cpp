/*
 * Keeps every photo in one process-wide table guarded by a mutex and keyed by the hex SHA-1 of its
 * bytes, so add() and photoBytes() may run on different threads.
 */
#include "app/contactphotos.h"

#include <QCryptographicHash>
#include <QMutexLocker>

namespace quorlin {

QMutex ContactPhotos::s_mutex;
QHash<QString, QByteArray> ContactPhotos::s_photos;

QString ContactPhotos::add(const QByteArray &photo)
{
    if (photo.isEmpty())
        return {};
    // Equal bytes give an equal key, so adding the same photo again only rewrites its entry.
    const QString key = QString::fromLatin1(QCryptographicHash::hash(photo, QCryptographicHash::Sha1).toHex());
    const QMutexLocker lock(&s_mutex);
    s_photos.insert(key, photo);
    return key;
}

QByteArray ContactPhotos::photoBytes(const QString &key)
{
    const QMutexLocker lock(&s_mutex);
    return s_photos.value(key);
}

} // namespace quorlin
