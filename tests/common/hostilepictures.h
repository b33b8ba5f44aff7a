#pragma once

// Files that arrive as attachment pictures or contact photos but must not be decoded as such: a
// vector drawing that pulls in a local file, and a picture that claims an enormous size.

#include "sample/tiledheic.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QString>

#include <optional>

namespace quorlin::testing {

// The side of the oversized HEIC: 256 megapixels, far over the limit, in a few kilobytes.
inline constexpr int oversizedPictureSide = 16000;

// A picture of one colour in a format Qt writes ("png", "webp", "bmp", ...); empty when Qt has no
// writer for it.
inline QByteArray solidPicture(const QSize &size, const QColor &colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

// An SVG drawing whose whole area is the local picture at `localPicture`, referenced by path the
// way a hostile sender would point at a file on the receiver's disk.
inline QByteArray svgShowingLocalFile(const QString &localPicture, const QSize &size = QSize(200, 150))
{
    const QString width = QString::number(size.width());
    const QString height = QString::number(size.height());
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"%1\" height=\"%2\">\n"
                          "  <image x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" xlink:href=\"%3\"/>\n"
                          "</svg>\n")
        .arg(width, height, localPicture.toHtmlEscaped())
        .toUtf8();
}

// A real 16000 x 16000 HEIC (a grid of one repeated tile); nothing without an HEVC encoder.
inline std::optional<QByteArray> oversizedHEIC()
{
    return sample::tiledHEIC({QSize(oversizedPictureSide, oversizedPictureSide), Qt::red, std::nullopt});
}

} // namespace quorlin::testing
