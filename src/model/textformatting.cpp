#include "model/textformatting.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace quorlin {

namespace {

// The numbers the Messages app stores for its animated text effects.
constexpr std::array<std::pair<qint32, const char *>, 8> effectNames{{
    {4, "Ripple"},
    {5, "Big"},
    {6, "Bloom"},
    {8, "Nod"},
    {9, "Shake"},
    {10, "Jitter"},
    {11, "Small"},
    {12, "Explode"},
}};

// Moves a boundary that would fall between the halves of a surrogate pair to after the pair.
qsizetype wholeCharacterBoundary(const QString &text, qsizetype at)
{
    if (at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate())
        return at + 1;
    return at;
}

} // namespace

QList<TextRun> normalisedRuns(const QList<TextRun> &ranges, const QString &text)
{
    const qsizetype size = text.size();
    const qsizetype count = std::min(ranges.size(), maxFormattingRanges);
    struct Clipped {
        qsizetype start;
        qsizetype end;
        const TextRun *range;
    };
    std::vector<Clipped> clipped;
    std::vector<qsizetype> boundaries;
    for (qsizetype i = 0; i < count; ++i) {
        const TextRun &range = ranges.at(i);
        if (!range.hasFormatting() || range.length <= 0)
            continue;
        const qsizetype start = wholeCharacterBoundary(text, std::clamp<qsizetype>(range.start, 0, size));
        const qsizetype end = wholeCharacterBoundary(
            text, std::clamp<qsizetype>(qsizetype(range.start) + range.length, 0, size));
        if (start >= end)
            continue;
        clipped.push_back({start, end, &range});
        boundaries.push_back(start);
        boundaries.push_back(end);
    }
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    QList<TextRun> runs;
    for (size_t b = 0; b + 1 < boundaries.size(); ++b) {
        TextRun run;
        run.start = qint32(boundaries[b]);
        run.length = qint32(boundaries[b + 1] - boundaries[b]);
        for (const Clipped &range : clipped) {
            if (range.start > boundaries[b] || range.end < boundaries[b + 1])
                continue;
            run.styles |= range.range->styles;
            if (range.range->effect != 0)
                run.effect = range.range->effect;
            if (!range.range->mention.isEmpty())
                run.mention = range.range->mention;
        }
        if (!run.hasFormatting())
            continue;
        if (!runs.isEmpty() && runs.last().start + runs.last().length == run.start &&
            runs.last().sameFormatting(run))
            runs.last().length += run.length;
        else
            runs.append(std::move(run));
    }
    return runs;
}

QString textEffectName(qint32 effect)
{
    for (const auto &[number, name] : effectNames) {
        if (number == effect)
            return QString::fromLatin1(name);
    }
    return {};
}

QString textEffectLabel(qint32 effect)
{
    const QString name = textEffectName(effect);
    return name.isEmpty() ? QStringLiteral("Sent with an effect") : QStringLiteral("Sent with ") + name;
}

QString textEffectClass(qint32 effect)
{
    const QString name = textEffectName(effect);
    return QStringLiteral("effect-") + (name.isEmpty() ? QStringLiteral("other") : name.toLower());
}

QStringList textEffectLabels(const QList<TextRun> &runs)
{
    QStringList labels;
    for (const TextRun &run : runs) {
        if (run.effect == 0)
            continue;
        const QString label = textEffectLabel(run.effect);
        if (!labels.contains(label))
            labels.append(label);
    }
    return labels;
}

QString appendStyleTags(QString &html, TextStyles styles)
{
    static const std::pair<TextStyle, const char *> tags[] = {{TextStyle::bold, "b"},
                                                              {TextStyle::italic, "i"},
                                                              {TextStyle::underline, "u"},
                                                              {TextStyle::strikethrough, "s"}};
    QString closing;
    for (const auto &[style, tag] : tags) {
        if (!styles.testFlag(style))
            continue;
        html += QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>');
        closing.prepend(QLatin1String("</") + QLatin1String(tag) + QLatin1Char('>'));
    }
    return closing;
}

} // namespace quorlin
