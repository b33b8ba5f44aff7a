#pragma once

#include <QQuickImageProvider>

namespace quorlin::ui {

inline constexpr auto contactPhotoProviderName = "contactphoto";

// Serves address-book photos ("image://contactphoto/<key>") cut to a circle at the requested
// size. Thumbnails are small, so they decode on the engine's own image thread.
class ContactPhotoProvider : public QQuickImageProvider {
public:
    ContactPhotoProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// The photo of `bytes` as a round picture `side` pixels across; null when it does not decode.
[[nodiscard]] QImage roundContactPhoto(const QByteArray &bytes, int side);

} // namespace quorlin::ui
