#pragma once

#include <QColor>
#include <QStringView>

namespace quorlin {

// Reads a colour written as hex text: 8 digits are ARGB, 6 are RGB, 3 are RGB with each digit
// doubled; punctuation around the digits is ignored and any other length gives opaque black.
[[nodiscard]] QColor hexColor(QStringView text);

namespace tokens {
inline constexpr auto black = "#000000";
inline constexpr auto secondaryGrey = "#8E8E93";
inline constexpr auto fieldOutline = "#C7C7CC";
inline constexpr auto success = "#34C759";
inline constexpr auto accent = "#32ADE6";
inline constexpr auto lock = "#FFD60A";
inline constexpr auto errorText = "#92400E";
inline constexpr auto lightFill = "#E5E5EA";
inline constexpr auto fieldBackground = "#F2F2F7";
} // namespace tokens

// The window's colours in one scheme. Exports never use these: a PDF or HTML page stays light.
struct ColourSet {
    const char *background; // the window, cards and sheets
    const char *text;       // body text on the background
    const char *secondary;  // captions, dates, inactive glyphs
    const char *fieldOutline;
    const char *fieldBackground; // fields, grouped panels, reaction chips
    const char *lightFill;       // hovered days, quiet fills
    const char *separator;       // hairlines, with alpha
    const char *accent;
    const char *success;
    const char *lock;
    const char *orange;
    const char *red;
    const char *errorText;
    const char *nameLine;       // a sender's name above a group bubble
    const char *incomingBubble; // the other side's neutral grey
    const char *incomingText;
};

// Captions, sender names and "Not Delivered" take the deeper greys, blue and red that the phone
// uses with Increase Contrast: its usual ones read below 4.5:1 on white.
inline constexpr ColourSet lightColours{"#FFFFFF",
                                        "#000000",
                                        "#6C6C70",
                                        tokens::fieldOutline,
                                        tokens::fieldBackground,
                                        tokens::lightFill,
                                        "#1F000000",
                                        tokens::accent,
                                        tokens::success,
                                        tokens::lock,
                                        "#FF9500",
                                        "#D70015",
                                        tokens::errorText,
                                        "#0066CC",
                                        "#E9E9EB",
                                        "#000000"};

// The same meanings on a dark ground: greys lift, tints brighten so they read on it.
inline constexpr ColourSet darkColours{"#1C1C1E",   "#FFFFFF", "#98989D", "#545458",    "#2C2C2E", "#3A3A3C",
                                       "#26FFFFFF", tokens::accent, "#30D158", tokens::lock, "#FF9F0A", "#FF453A",
                                       "#FDBA74",   "#409CFF", "#3A3A3C", "#FFFFFF"};

} // namespace quorlin
