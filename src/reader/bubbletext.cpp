#include "reader/bubbletext.h"

#include "reader/linkdetector.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace quorlin {

namespace {

struct Range {
    qsizetype start = 0;
    qsizetype end = 0;
};

void appendEscaped(QString &out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        case u'\n':
            out += QStringLiteral("<br>");
            break;
        case u'\r':
            break;
        default:
            out += c;
        }
    }
}

QList<Range> highlightRanges(const QString &text, const QString &highlight)
{
    QList<Range> ranges;
    if (highlight.isEmpty())
        return ranges;
    for (qsizetype at = text.indexOf(highlight, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(highlight, at + highlight.size(), Qt::CaseInsensitive))
        ranges.append({at, at + highlight.size()});
    return ranges;
}

// Only addresses a reader opens safely become links: never "javascript:", "file:" or the like.
QList<DetectedLink> safeLinks(const QString &text)
{
    QList<DetectedLink> links;
    for (const DetectedLink &link : detectLinks(text)) {
        if (link.scheme == u"http" || link.scheme == u"https" || link.scheme == u"mailto")
            links.append(link);
    }
    return links;
}

} // namespace

QString bubbleRichText(const QString &text, const QString &highlight, const QString &highlightColor)
{
    const QList<DetectedLink> links = safeLinks(text);
    const QList<Range> highlights = highlightRanges(text, highlight);

    QList<qsizetype> cuts{0, text.size()};
    for (const DetectedLink &link : links)
        cuts << link.start << link.start + link.length;
    for (const Range &range : highlights)
        cuts << range.start << range.end;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    QString colour;
    appendEscaped(colour, highlightColor);
    QString out = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    std::optional<qsizetype> openLink;
    qsizetype nextLink = 0;
    qsizetype nextHighlight = 0;
    for (qsizetype k = 0; k + 1 < cuts.size(); ++k) {
        const qsizetype from = std::clamp<qsizetype>(cuts.at(k), 0, text.size());
        const qsizetype to = std::clamp<qsizetype>(cuts.at(k + 1), 0, text.size());
        if (from >= to)
            continue;
        while (nextLink < links.size() && links.at(nextLink).start + links.at(nextLink).length <= from)
            ++nextLink;
        std::optional<qsizetype> link;
        if (nextLink < links.size() && links.at(nextLink).start <= from)
            link = nextLink;
        if (link != openLink) {
            if (openLink)
                out += QStringLiteral("</a>");
            if (link) {
                out += QStringLiteral("<a href=\"");
                appendEscaped(out, links.at(*link).url);
                out += QStringLiteral("\">");
            }
            openLink = link;
        }
        while (nextHighlight < highlights.size() && highlights.at(nextHighlight).end <= from)
            ++nextHighlight;
        const bool highlighted =
            nextHighlight < highlights.size() && highlights.at(nextHighlight).start <= from;
        if (highlighted)
            out += QStringLiteral("<span style=\"background-color: ") + colour + QStringLiteral("\">");
        appendEscaped(out, QStringView(text).mid(from, to - from));
        if (highlighted)
            out += QStringLiteral("</span>");
    }
    if (openLink)
        out += QStringLiteral("</a>");
    out += QStringLiteral("</span>");
    return out;
}

} // namespace quorlin
