#pragma once

#include <QString>

namespace quorlin {

// The label shown under a message sent with a full-screen or bubble effect, from the message's
// `expressive_send_style_id`, for example "Sent with Slam". An identifier this program does not
// know still says an effect was used: "Sent with an effect".
[[nodiscard]] QString sendEffectLabel(const QString &identifier);

// Invisible Ink hides a message's text until it is touched; exports show the text, marked.
[[nodiscard]] bool isInvisibleInk(const QString &identifier);

} // namespace quorlin
