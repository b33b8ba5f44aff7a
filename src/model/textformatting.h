#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorlin {

// The styles the Messages app lets a sender put on part of a message.
enum class TextStyle : quint8 { bold = 0x1, italic = 0x2, underline = 0x4, strikethrough = 0x8 };
Q_DECLARE_FLAGS(TextStyles, TextStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TextStyles)

// A stretch of a message's text with its formatting, in UTF-16 units of the text. A message keeps
// its runs normalised: in text order, not overlapping, none empty and none without formatting, so
// text without any formatting has no runs at all.
struct TextRun {
    qint32 start = 0;
    qint32 length = 0;
    TextStyles styles;
    qint32 effect = 0; // the animated text effect's number; 0 for none
    QString mention;   // the handle of the person mentioned; empty for none

    [[nodiscard]] bool hasFormatting() const { return styles || effect != 0 || !mention.isEmpty(); }
    // The same formatting, wherever it is.
    [[nodiscard]] bool sameFormatting(const TextRun &other) const
    {
        return styles == other.styles && effect == other.effect && mention == other.mention;
    }
    friend bool operator==(const TextRun &, const TextRun &) = default;
};

// Ranges of formatting, possibly overlapping, unordered or reaching past the text, as the
// normalised runs of `text`: where ranges overlap the styles combine, and the later range's effect
// and mention win. Boundaries never split a surrogate pair; neighbours with the same formatting
// merge. At most `maxFormattingRanges` ranges are looked at.
[[nodiscard]] QList<TextRun> normalisedRuns(const QList<TextRun> &ranges, const QString &text);
inline constexpr qsizetype maxFormattingRanges = 1024;

// The name of an animated text effect, for example "Shake"; empty for a number this program does
// not know.
[[nodiscard]] QString textEffectName(qint32 effect);
// The note under a bubble whose text carries the effect: "Sent with Shake", or "Sent with an effect"
// for an unknown number.
[[nodiscard]] QString textEffectLabel(qint32 effect);
// Appends the HTML elements that draw the styles (<b>, <i>, <u>, <s>, in that order) and returns
// what closes them, innermost first.
QString appendStyleTags(QString &html, TextStyles styles);
// A style-sheet class for the effect: "effect-shake", or "effect-other" for an unknown number.
[[nodiscard]] QString textEffectClass(qint32 effect);
// The notes of every distinct effect in the runs, in the order the text first shows them.
[[nodiscard]] QStringList textEffectLabels(const QList<TextRun> &runs);

} // namespace quorlin

Q_DECLARE_TYPEINFO(quorlin::TextRun, Q_RELOCATABLE_TYPE);
