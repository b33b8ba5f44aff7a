#include "export/pdftext.h"

#include "export/pdfemoji.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace quorlin {

namespace {

// Stands in for an emoji inside the layout: a wide glyph of the text font (U+2031), sized so its
// advance equals the emoji's, and never drawn itself.
const QChar emojiPlaceholder(0x2031);

struct PlacedEmoji {
    int position = 0;
    EmojiGlyph glyph;
};

// A stretch of the laid-out text drawn in the mention colour.
struct MentionRange {
    int start = 0;
    int end = 0;
};

// A laid-out text and how much of it fits its box.
struct LaidOutText {
    std::unique_ptr<QTextLayout> layout;
    QList<PlacedEmoji> emoji;
    QList<MentionRange> mentions;
    int visibleLines = 0;
    QSizeF size;
};

// QTextLayout breaks lines only at the Unicode line separator, so line breaks are mapped to it.
// `runAt` follows the text: each character's run (+1, 0 for none) when there are runs.
QString withLineSeparators(const QString &text, const QList<TextRun> &runs, std::vector<int> &runAt)
{
    std::vector<int> source;
    if (!runs.isEmpty()) {
        source.assign(size_t(text.size()), 0);
        for (qsizetype r = 0; r < runs.size(); ++r) {
            const qsizetype end = std::min<qsizetype>(qsizetype(runs[r].start) + runs[r].length, text.size());
            for (qsizetype i = std::max<qint32>(runs[r].start, 0); i < end; ++i)
                source[size_t(i)] = int(r + 1);
        }
    }
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int run = source.empty() ? 0 : source[size_t(i)];
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue; // "\r\n" is one break: the "\n" stands for both
        result += (c == QLatin1Char('\n') || c == QLatin1Char('\r')) ? QChar(QChar::LineSeparator) : c;
        if (!source.empty())
            runAt.push_back(run);
    }
    return result;
}

qreal singleLineWidth(const QString &text, const QFont &font, const QPaintDevice *device)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(unbounded);
    layout.endLayout();
    return line.naturalTextWidth();
}

// Formats `length` characters at `start` as the run says, extending the previous range when it is
// the same run's and ends there.
void addRunFormat(QList<QTextLayout::FormatRange> &formats, QList<MentionRange> &mentions, const TextRun &run,
                  int start, int length)
{
    QTextCharFormat format;
    if (run.styles.testFlag(TextStyle::bold) || !run.mention.isEmpty())
        format.setFontWeight(QFont::Bold);
    if (run.styles.testFlag(TextStyle::italic))
        format.setFontItalic(true);
    if (run.styles.testFlag(TextStyle::underline))
        format.setFontUnderline(true);
    if (run.styles.testFlag(TextStyle::strikethrough))
        format.setFontStrikeOut(true);
    if (!formats.isEmpty() && formats.last().start + formats.last().length == start &&
        formats.last().format == format)
        formats.last().length += length;
    else
        formats.append({start, length, format});
    if (!run.mention.isEmpty()) {
        if (!mentions.isEmpty() && mentions.last().end == start)
            mentions.last().end = start + length;
        else
            mentions.append({start, start + length});
    }
}

// Replaces each emoji by a placeholder of the emoji's width, so that shaping never touches the
// colour emoji font, whose bitmaps are slow to read.
QString withEmojiPlaceholders(const QString &text, const QFont &font, const QPaintDevice *device,
                              QList<PlacedEmoji> &emoji, QList<QTextLayout::FormatRange> &formats,
                              const QList<TextRun> &runs, const std::vector<int> &runAt,
                              QList<MentionRange> &mentions)
{
    QString result;
    result.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    qreal placeholderWidth = -1;
    for (int end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(start, end - start);
        start = end;
        const int run = runAt.empty() ? 0 : runAt[size_t(start - cluster.size())];
        if (!isEmojiCluster(cluster)) {
            if (run != 0)
                addRunFormat(formats, mentions, runs.at(run - 1), int(result.size()), int(cluster.size()));
            result += cluster;
            continue;
        }
        const EmojiGlyph glyph = emojiGlyph(cluster.toString(), font, device);
        if (placeholderWidth < 0)
            placeholderWidth = singleLineWidth(QString(emojiPlaceholder), font, device);
        if (glyph.width <= 0 || placeholderWidth <= 0) {
            if (run != 0)
                addRunFormat(formats, mentions, runs.at(run - 1), int(result.size()), int(cluster.size()));
            result += cluster;
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = int(result.size());
        range.length = 1;
        QFont sized = font;
        sized.setPointSizeF(font.pointSizeF() * glyph.width / placeholderWidth);
        range.format.setFont(sized);
        formats.append(range);
        emoji.append({int(result.size()), glyph});
        result += emojiPlaceholder;
    }
    return result;
}

LaidOutText layOut(const QString &text, const QFont &font, qreal width, qreal maxHeight,
                   const QPaintDevice *device, const QList<TextRun> &runs = {})
{
    LaidOutText result;
    if (text.isEmpty())
        return result;
    QList<QTextLayout::FormatRange> formats;
    std::vector<int> runAt;
    const QString separated = withLineSeparators(text, runs, runAt);
    const QString prepared =
        withEmojiPlaceholders(separated, font, device, result.emoji, formats, runs, runAt, result.mentions);
    result.layout = std::make_unique<QTextLayout>(prepared, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    result.layout->setTextOption(option);
    result.layout->setFormats(formats);

    // A line of emoji alone holds only placeholders in a shrunk font; it still gets the text font's
    // line metrics, so its pictures sit on a real baseline and the line is as tall as a text line.
    const QFontMetricsF metrics(font, device);
    qreal y = 0;
    qreal widest = 0;
    bool wrapped = false;
    bool clipped = false;
    result.layout->beginLayout();
    for (QTextLine line = result.layout->createLine(); line.isValid(); line = result.layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        const qreal ascent = qMax(line.ascent(), metrics.ascent());
        const qreal descent = qMax(line.descent(), metrics.descent());
        const qreal height = qMax(line.height(), ascent + descent + qMax(qreal(0), metrics.leading()));
        line.setPosition(QPointF(0, y + ascent - line.ascent()));
        if (clipped || y + height > maxHeight + 0.001) {
            clipped = true;
            continue;
        }
        y += height;
        widest = qMax(widest, line.naturalTextWidth());
        ++result.visibleLines;
        const int end = line.textStart() + line.textLength();
        if (end < prepared.size() && prepared.at(end - 1) != QChar::LineSeparator)
            wrapped = true;
    }
    result.layout->endLayout();
    result.size = QSizeF((wrapped || clipped) ? width : widest, y);
    return result;
}

// Draws the glyphs of [from, from + length) with their underline and strike-through lines. The
// lines are drawn here, under and through each glyph run's own extent: QPainter draws a glyph run's
// lines from the start of its text line, so a styled word later in a line was marked at its start.
void drawGlyphs(QPainter &painter, const QPointF &origin, const QTextLine &line, int from, int length)
{
    if (length <= 0)
        return;
    for (QGlyphRun run : line.glyphRuns(from, length)) {
        const bool underline = run.underline();
        const bool strikeOut = run.strikeOut();
        run.setUnderline(false);
        run.setStrikeOut(false);
        painter.drawGlyphRun(origin, run);
        const QList<QPointF> positions = run.positions();
        if ((!underline && !strikeOut) || positions.isEmpty())
            continue;
        const QRawFont font = run.rawFont();
        const QList<QPointF> advances =
            font.advancesForGlyphIndexes(QList<quint32>{run.glyphIndexes().last()});
        const qreal left = origin.x() + positions.first().x();
        const qreal right =
            origin.x() + positions.last().x() + (advances.isEmpty() ? 0 : advances.first().x());
        const qreal baseline = origin.y() + positions.first().y();
        const qreal thickness = std::max<qreal>(font.lineThickness(), font.pixelSize() / 18.0);
        painter.save();
        painter.setPen(QPen(painter.pen().color(), thickness, Qt::SolidLine, Qt::FlatCap));
        if (underline) {
            const qreal y = baseline + std::max<qreal>(font.underlinePosition(), thickness);
            painter.drawLine(QPointF(left, y), QPointF(right, y));
        }
        if (strikeOut) {
            const qreal y = baseline - font.xHeight() / 2;
            painter.drawLine(QPointF(left, y), QPointF(right, y));
        }
        painter.restore();
    }
}

// Draws the glyphs of [from, from + length), the parts inside a mention in the mention colour.
void drawColouredGlyphs(QPainter &painter, const QPointF &origin, const QTextLine &line, int from, int length,
                        const QList<MentionRange> &mentions, const QColor &mentionColor)
{
    if (mentions.isEmpty() || !mentionColor.isValid()) {
        drawGlyphs(painter, origin, line, from, length);
        return;
    }
    const int end = from + length;
    int at = from;
    const QPen pen = painter.pen();
    for (const MentionRange &mention : mentions) {
        const int start = std::max(mention.start, at);
        const int stop = std::min(mention.end, end);
        if (start >= stop)
            continue;
        drawGlyphs(painter, origin, line, at, start - at);
        painter.setPen(mentionColor);
        drawGlyphs(painter, origin, line, start, stop - start);
        painter.setPen(pen);
        at = stop;
    }
    drawGlyphs(painter, origin, line, at, end - at);
}

// Draws one line: the text's own glyphs, and each emoji as its picture in its placeholder's room.
void drawLine(QPainter &painter, const QPointF &origin, const QTextLine &line,
              const QList<PlacedEmoji> &emoji, const QList<MentionRange> &mentions = {},
              const QColor &mentionColor = {})
{
    const int lineEnd = line.textStart() + line.textLength();
    int from = line.textStart();
    for (const PlacedEmoji &placed : emoji) {
        if (placed.position < line.textStart() || placed.position >= lineEnd)
            continue;
        drawColouredGlyphs(painter, origin, line, from, placed.position - from, mentions, mentionColor);
        from = placed.position + 1;
        if (placed.glyph.image.isNull())
            continue;
        const qreal x = line.cursorToX(placed.position);
        const qreal top = line.y() + line.ascent() - placed.glyph.ascent;
        painter.drawImage(QRectF(origin + QPointF(x, top),
                                 QSizeF(placed.glyph.width, placed.glyph.ascent + placed.glyph.descent)),
                          placed.glyph.image);
    }
    drawColouredGlyphs(painter, origin, line, from, lineEnd - from, mentions, mentionColor);
}

} // namespace

QFont pdfFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")});
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QSizeF measureText(const QString &text, const QFont &font, qreal width, qreal maxHeight,
                   const QPaintDevice *device, const QList<TextRun> &runs)
{
    return layOut(text, font, width, maxHeight, device, runs).size;
}

void drawText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
              const QColor &color, const QList<TextRun> &runs, const QColor &mentionColor)
{
    // The small allowance keeps a line whose measured width is exactly the box width from wrapping
    // again through rounding.
    const LaidOutText laid = layOut(text, font, rect.width() + 0.01, rect.height(), painter.device(), runs);
    if (!laid.layout)
        return;
    painter.save();
    painter.setPen(color);
    for (int i = 0; i < laid.visibleLines; ++i)
        drawLine(painter, rect.topLeft(), laid.layout->lineAt(i), laid.emoji, laid.mentions, mentionColor);
    painter.restore();
}

QSizeF naturalTextSize(const QString &text, const QFont &font, const QPaintDevice *device)
{
    return layOut(text, font, unbounded, unbounded, device).size;
}

void drawTextAt(QPainter &painter, const QPointF &point, const QString &text, const QFont &font,
                const QColor &color)
{
    drawText(painter, QRectF(point, QSizeF(unbounded, unbounded)), text, font, color);
}

} // namespace quorlin
