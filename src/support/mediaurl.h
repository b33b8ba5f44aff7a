#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quorlin {

// The image URLs through which the window asks the attachment image provider for a file (QML
// images and pictures inside a bubble's rich text):
// image://attachment/<kind>/<corner radius in pixels>/<file path, base64url of UTF-8>.
// The path is encoded whole, so no character of a file name can change what is asked for.
struct MediaRequest {
    enum class Kind { picture, poster, preview };

    Kind kind = Kind::picture;
    QString location;
    int cornerRadius = 0;

    [[nodiscard]] QUrl url() const;
    // The part of the URL the provider receives; nothing when it is not one of ours.
    [[nodiscard]] static std::optional<MediaRequest> fromId(const QString &id);
};

inline constexpr auto attachmentProviderName = "attachment";

} // namespace quorlin
