#include "app/bubblerichtext.h"

#include "reader/linkdetector.h"
#include "support/htmlescape.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorlin {

namespace {

enum class Highlight { none, match, current };

// Opens the run's tags and returns the text that closes them, innermost first.
QString appendFormattingTags(QString &out, const TextRun &run, const QString &mentionColor)
{
    QString closing;
    if (!run.mention.isEmpty()) {
        out += mentionColor.isEmpty() ? QStringLiteral("<span style=\"font-weight: 600\">")
                                      : QStringLiteral("<span style=\"font-weight: 600; color: ") +
                                            htmlEscape(mentionColor) + QStringLiteral("\">");
        closing.prepend(QStringLiteral("</span>"));
    }
    return appendStyleTags(out, run.styles) + closing;
}

// Writes text[from, to) escaped, with each inline picture among it as an <img>; `next` walks the
// pictures, which are in text order.
void appendPiece(QString &out, const QString &text, qsizetype from, qsizetype to,
                 const QList<BubbleFormatting::InlinePicture> &pictures, qsizetype &next)
{
    while (next < pictures.size() && pictures[next].position < from)
        ++next;
    qsizetype at = from;
    while (next < pictures.size() && pictures[next].position < to) {
        const BubbleFormatting::InlinePicture &picture = pictures[next++];
        appendHtmlEscaped(out, QStringView(text).mid(at, picture.position - at), HtmlLineBreaks::asBreaks);
        if (picture.source.isEmpty()) {
            appendHtmlEscaped(out, picture.fallback, HtmlLineBreaks::asBreaks);
        } else {
            out += QStringLiteral("<img src=\"") + htmlEscape(picture.source) +
                   QStringLiteral("\" width=\"%1\" height=\"%1\" align=\"middle\" alt=\"")
                       .arg(inlinePictureSide) +
                   htmlEscape(picture.description) + QStringLiteral("\">");
        }
        at = picture.position + 1;
    }
    appendHtmlEscaped(out, QStringView(text).mid(at, to - at), HtmlLineBreaks::asBreaks);
}

} // namespace

QString bubbleRichText(const QString &text, const QList<TextRange> &highlights,
                       std::optional<TextRange> current)
{
    return bubbleRichText(text, highlights, current, BubbleFormatting());
}

QString bubbleRichText(const QString &text, const QList<TextRange> &highlights,
                       std::optional<TextRange> current, const BubbleFormatting &formatting)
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
    // Each position's run, +1 (0 for none); runs are normalised, so they never overlap.
    std::vector<qint32> runs;
    if (!formatting.runs.isEmpty()) {
        runs.assign(size_t(size), 0);
        for (qsizetype r = 0; r < formatting.runs.size(); ++r) {
            const TextRun &run = formatting.runs.at(r);
            const qsizetype start = std::clamp<qsizetype>(run.start, 0, size);
            const qsizetype end = std::clamp<qsizetype>(qsizetype(run.start) + run.length, start, size);
            for (qsizetype i = start; i < end; ++i)
                runs[size_t(i)] = qint32(r + 1);
        }
    }
    const auto runAt = [&](qsizetype i) { return runs.empty() ? 0 : runs[size_t(i)]; };
    const auto markAt = [&](qsizetype i) { return marks.empty() ? Highlight::none : marks[size_t(i)]; };
    const QList<DetectedLink> links = detectLinks(text);

    // Runs of spaces and tabs show as typed, not collapsed as HTML would.
    QString out = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    out.reserve(size + 80);
    qsizetype linkIndex = 0;
    qsizetype pictureIndex = 0;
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
            const Highlight kind = markAt(piece);
            const qint32 run = runAt(piece);
            qsizetype pieceEnd = piece + 1;
            while (pieceEnd < segmentEnd && markAt(pieceEnd) == kind && runAt(pieceEnd) == run)
                ++pieceEnd;
            QString closing;
            if (run != 0)
                closing = appendFormattingTags(out, formatting.runs.at(run - 1), formatting.mentionColor);
            if (kind != Highlight::none)
                out += QLatin1String("<span style=\"background-color: ") +
                       QLatin1String(kind == Highlight::current ? currentHighlightColor : highlightColor) +
                       QLatin1String("; color: ") + QLatin1String(highlightTextColor) + QLatin1String("\">");
            appendPiece(out, text, piece, pieceEnd, formatting.pictures, pictureIndex);
            if (kind != Highlight::none)
                out += QLatin1String("</span>");
            out += closing;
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
