#include "app/bubblerichtext.h"

#include "reader/linkdetector.h"
#include "support/htmlescape.h"

#include <algorithm>
#include <vector>

namespace quorlin {

namespace {

enum class Highlight { none, match, current };

} // namespace

QString bubbleRichText(const QString &text, const QList<TextRange> &highlights,
                       std::optional<TextRange> current)
{
    const qsizetype size = text.size();
    // Each position's highlight; boundaries are where a highlight or a link starts or ends.
    std::vector<Highlight> marks;
    if (!highlights.isEmpty() || current) {
        marks.assign(size_t(size), Highlight::none);
        const auto mark = [&](const TextRange &range, Highlight kind) {
            const qsizetype start = std::clamp<qsizetype>(range.start, 0, size);
            const qsizetype end = std::clamp<qsizetype>(range.start + range.length, start, size);
            for (qsizetype i = start; i < end; ++i)
                if (marks[size_t(i)] != Highlight::current)
                    marks[size_t(i)] = kind;
        };
        for (const TextRange &range : highlights)
            mark(range, Highlight::match);
        if (current)
            mark(*current, Highlight::current);
    }
    const QList<DetectedLink> links = detectLinks(text);

    // Runs of spaces and tabs show as typed, not collapsed as HTML would.
    QString out = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    out.reserve(size + 80);
    qsizetype linkIndex = 0;
    qsizetype position = 0;
    while (position < size) {
        // A link, when one starts here or encloses this position, is written as one anchor whose
        // pieces may carry highlights.
        while (linkIndex < links.size() && links[linkIndex].start + links[linkIndex].length <= position)
            ++linkIndex;
        const bool inLink = linkIndex < links.size() && links[linkIndex].start <= position;
        const qsizetype segmentEnd = inLink ? links[linkIndex].start + links[linkIndex].length
                                            : (linkIndex < links.size() ? links[linkIndex].start : size);
        if (inLink)
            out += QLatin1String("<a href=\"") + htmlEscape(links[linkIndex].url) + QLatin1String("\">");
        qsizetype piece = position;
        while (piece < segmentEnd) {
            const Highlight kind = marks.empty() ? Highlight::none : marks[size_t(piece)];
            qsizetype pieceEnd = piece + 1;
            while (pieceEnd < segmentEnd && (marks.empty() || marks[size_t(pieceEnd)] == kind))
                ++pieceEnd;
            if (kind != Highlight::none)
                out += QLatin1String("<span style=\"background-color: ") +
                       QLatin1String(kind == Highlight::current ? currentHighlightColor : highlightColor) +
                       QLatin1String("; color: ") + QLatin1String(highlightTextColor) + QLatin1String("\">");
            appendHtmlEscaped(out, QStringView(text).mid(piece, pieceEnd - piece), HtmlLineBreaks::asBreaks);
            if (kind != Highlight::none)
                out += QLatin1String("</span>");
            piece = pieceEnd;
        }
        if (inLink)
            out += QLatin1String("</a>");
        position = segmentEnd;
    }
    out += QLatin1String("</span>");
    return out;
}

} // namespace quorlin
