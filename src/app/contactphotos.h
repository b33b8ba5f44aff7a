#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

namespace quorlin {

// The address-book photos the window shows, by a key made from their bytes, so that a list row can
// name its photo in an image address and the image provider can find the bytes on its own thread.
// A photo stays for the rest of the run: a few kilobytes each, and the same people come back.
class ContactPhotos {
public:
    // The key of the photo ("3f2a…"), remembered for photoBytes(); empty for no photo.
    static QString add(const QByteArray &photo);
    // The bytes of a key add() gave; empty when unknown.
    static QByteArray photoBytes(const QString &key);

private:
    static QMutex s_mutex;
    static QHash<QString, QByteArray> s_photos;
};

} // namespace quorlin
