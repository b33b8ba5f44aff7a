#pragma once

#include <QStringView>

namespace quorlin {

// The number of user-perceived characters (1 to 3) of a text that is emoji only once trimmed of
// white space, or 0 when it is not. A character counts as emoji when its first scalar has the
// Emoji_Presentation property, or when it has two or more scalars of which one has the Emoji
// property.
[[nodiscard]] int emojiOnlyCharacterCount(QStringView text);

// The point size an emoji-only text is shown at: 48 for one character, 40 for two, 32 for three;
// 0 for any other count.
[[nodiscard]] int emojiOnlyPointSize(int characterCount);

} // namespace quorlin
