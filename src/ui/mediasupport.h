#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quorlin::ui {

struct PictureCaches;

// What the picture and video views ask of C++: the image addresses of a file, the layout size
// remembered for it, and the box a picture is drawn in.
class Media : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // `caches` are the image provider's, which must outlive this object.
    explicit Media(PictureCaches &caches, QObject *parent = nullptr);

    // The program's own object (HandedInstance), for QML.
    static Media *create(QQmlEngine *, QJSEngine *);

    // A file is given as a path or a file: URL; anything else gives an empty address.
    Q_INVOKABLE [[nodiscard]] static QUrl pictureUrl(const QString &file, int cornerRadiusPixels = 0);
    Q_INVOKABLE [[nodiscard]] static QUrl posterUrl(const QString &file, int cornerRadiusPixels = 0);
    Q_INVOKABLE [[nodiscard]] static QUrl previewUrl(const QString &file);

    // The layout size of a picture decoded before (empty when none is known yet).
    Q_INVOKABLE [[nodiscard]] QSizeF knownLayoutSize(const QString &file) const;
    // Whether the picture is still in the decoded-image cache (shown at once, no spinner).
    Q_INVOKABLE [[nodiscard]] bool isDecoded(const QString &file) const;

    // A size of that aspect ratio fitted into maxSide × maxSide; an empty size counts as square.
    Q_INVOKABLE [[nodiscard]] static QSizeF fitInBox(const QSizeF &size, qreal maxSide);

    // The file: URL of a file given as a path or a file: URL; empty for any other URL.
    Q_INVOKABLE [[nodiscard]] static QUrl fileUrl(const QString &file);
    // The local path of a file given as a path or a file: URL; empty for any other URL.
    [[nodiscard]] static QString localPath(const QString &file);

private:
    PictureCaches &m_caches;
};

} // namespace quorlin::ui
