#include "app/bubblerichtext.h"
#include "app/emojibody.h"
#include "common/testregistration.h"
#include "support/textsearch.h"

#include <QColor>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using namespace quorlin;

Q_DECLARE_METATYPE(QList<quorlin::TextRange>)

namespace {

// The characters of a rich text's fragments that carry a background, with the background's alpha.
struct HighlightedPiece {
    QString text;
    QColor background;
    QColor foreground;
};

QList<HighlightedPiece> highlightedPieces(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QList<HighlightedPiece> pieces;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QBrush background = fragment.charFormat().background();
            if (background.style() != Qt::NoBrush)
                pieces.append(
                    {fragment.text(), background.color(), fragment.charFormat().foreground().color()});
        }
    }
    return pieces;
}

// Each fragment of a rich text with its look: "text[b i u s a h m]" (bold, italic, underline,
// strikethrough, link, highlight, mention colour), joined by " | ".
QString describedFragments(const QString &html, const QColor &mentionColor)
{
    QTextDocument document;
    document.setHtml(html);
    QStringList parts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            QStringList flags;
            if (format.fontWeight() >= QFont::Bold)
                flags << QStringLiteral("b");
            if (format.fontItalic())
                flags << QStringLiteral("i");
            if (format.fontUnderline() && !format.isAnchor())
                flags << QStringLiteral("u");
            if (format.fontStrikeOut())
                flags << QStringLiteral("s");
            if (format.isAnchor())
                flags << QStringLiteral("a");
            if (format.background().style() != Qt::NoBrush)
                flags << QStringLiteral("h");
            if (format.foreground().color() == mentionColor && format.fontWeight() >= QFont::DemiBold)
                flags << QStringLiteral("m");
            parts << it.fragment().text() + QLatin1Char('[') + flags.join(QLatin1Char(' ')) +
                         QLatin1Char(']');
        }
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

Q_DECLARE_METATYPE(QList<quorlin::TextRun>)

class BubbleTextTest : public QObject {
    Q_OBJECT

private slots:
    void emojiOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pointSize");
        QTest::newRow("one emoji") << QStringLiteral("😀") << 1 << 48;
        QTest::newRow("two emoji") << QStringLiteral("😀🎉") << 2 << 40;
        QTest::newRow("three emoji, trimmed") << QStringLiteral("  😀🎉👍\n") << 3 << 32;
        QTest::newRow("four emoji are a bubble") << QStringLiteral("😀🎉👍🙂") << 0 << 0;
        QTest::newRow("family is one character") << QStringLiteral("👨‍👩‍👧‍👦") << 1 << 48;
        QTest::newRow("flag is one character") << QStringLiteral("🇫🇷") << 1 << 48;
        QTest::newRow("skin tone") << QStringLiteral("👍🏽") << 1 << 48;
        QTest::newRow("heart with selector") << QStringLiteral("❤️") << 1 << 48;
        QTest::newRow("heart without selector") << QStringLiteral("❤") << 0 << 0;
        QTest::newRow("keycap") << QStringLiteral("1️⃣") << 1 << 48;
        QTest::newRow("plain digit") << QStringLiteral("1") << 0 << 0;
        QTest::newRow("text and emoji") << QStringLiteral("ok 👍") << 0 << 0;
        QTest::newRow("letters") << QStringLiteral("abc") << 0 << 0;
        QTest::newRow("accented letter") << QStringLiteral("e\u0301") << 0 << 0;
        QTest::newRow("empty") << QString() << 0 << 0;
        QTest::newRow("white space") << QStringLiteral(" \n ") << 0 << 0;
        QTest::newRow("long text") << QStringLiteral("😀").repeated(5000) << 0 << 0;
    }
    void emojiOnly()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(int, pointSize);
        QCOMPARE(emojiOnlyCharacterCount(text), count);
        QCOMPARE(emojiOnlyPointSize(count), pointSize);
    }

    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<TextRange>>("expected");
        QTest::newRow("two-letter query twice")
            << QStringLiteral("abab") << QStringLiteral("ab") << QList<TextRange>{{0, 2}, {2, 2}};
        QTest::newRow("no overlap") << QStringLiteral("aaa") << QStringLiteral("aa")
                                    << QList<TextRange>{{0, 2}};
        QTest::newRow("capital initial") << QStringLiteral("Hello hello HELLO") << QStringLiteral("hello")
                                         << QList<TextRange>{{0, 5}, {6, 5}, {12, 5}};
        QTest::newRow("no match") << QStringLiteral("abc") << QStringLiteral("x") << QList<TextRange>{};
        QTest::newRow("no diacritic folding")
            << QStringLiteral("café cafe") << QStringLiteral("cafe") << QList<TextRange>{{5, 4}};
        // U+0130 lowers to two characters: the ranges still point into the unchanged text.
        QTest::newRow("length-changing lower case")
            << QStringLiteral("\u0130stanbul istanbul") << QStringLiteral("stanbul")
            << QList<TextRange>{{1, 7}, {10, 7}};
        QTest::newRow("match inside expanded character")
            << QStringLiteral("a\u0130b") << QStringLiteral("i") << QList<TextRange>{{1, 1}};
    }
    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QList<TextRange>, expected);
        const QList<TextRange> found = findMatches(text, query);
        QCOMPARE(found, expected);
        for (const TextRange &range : found)
            QVERIFY(range.start >= 0 && range.end() <= text.size());
    }

    void richTextEscapesEveryMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("tags") << QStringLiteral(
            "<b>bold</b> <i>it</i> <h1>big</h1> <table><tr><td>x</td></tr></table>");
        QTest::newRow("active content")
            << QStringLiteral("<img src=x onerror=alert(1)><script>alert(2)</script>"
                              "<a href=\"javascript:alert(3)\">click</a><style>*{display:none}</style>");
        QTest::newRow("local file and script")
            << QStringLiteral("<b>bold</b> <img src=\"file:///etc/passwd\"> &amp; <a "
                              "href='javascript:x'>x</a>\n<script>1</script>");
        QTest::newRow("entities") << QStringLiteral("&amp; &lt;b&gt; &#65; &nbsp; & < > \" '");
        QTest::newRow("lines and spaces") << QStringLiteral("first  line\nsecond\tline\n\nfourth");
        QTest::newRow("comment and CDATA") << QStringLiteral("<!-- hidden --><![CDATA[x]]>");
    }

    void richTextEscapesEveryMarkup()
    {
        QFETCH(QString, text);
        const QString html = bubbleRichText(text, {}, std::nullopt);
        for (const auto markup : {"<b>", "<img", "<script", "<style", "<h1", "<table", "href='javascript",
                                  "href=\"javascript", "<!--"})
            QVERIFY2(!html.contains(QLatin1String(markup)), markup);
        QTextDocument document;
        document.setHtml(html);
        // Shown exactly as written, line breaks and runs of spaces kept.
        QCOMPARE(document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')), text);
        QVERIFY(document.toHtml().indexOf(QLatin1String("<img")) < 0);
    }

    void richTextLinksAndHighlights()
    {
        const QString text = QStringLiteral("see www.example.com/a?b=1&c=2 or mail");
        const QString html = bubbleRichText(text, {TextRange{0, 3}, TextRange{8, 7}}, TextRange{8, 7});
        QVERIFY2(html.contains(QLatin1String("<a href=\"http://www.example.com/a?b=1&amp;c=2\">")),
                 qPrintable(html));
        QTextDocument document;
        document.setHtml(html);
        QCOMPARE(document.toPlainText(), text);
        const auto pieces = highlightedPieces(html);
        QCOMPARE(pieces.size(), 2);
        QCOMPARE(pieces[0].text, QStringLiteral("see"));
        QCOMPARE(pieces[0].background, QColor(QLatin1String(highlightColor)));
        QCOMPARE(pieces[1].text, QStringLiteral("example"));
        QCOMPARE(pieces[1].background, QColor(QLatin1String(currentHighlightColor)));
        // Highlighted text is dark in every bubble, the white of an outgoing one included.
        for (const HighlightedPiece &piece : pieces)
            QCOMPARE(piece.foreground, QColor(QLatin1String(highlightTextColor)));
    }

    void richTextFormatting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TextRun>>("runs");
        QTest::addColumn<QList<TextRange>>("highlights");
        QTest::addColumn<QString>("expected");
        const auto run = [](qint32 start, qint32 length, TextStyles styles, const QString &mention = {}) {
            return TextRun{start, length, styles, 0, mention};
        };
        QTest::newRow("bold and italic")
            << QStringLiteral("Bold and italic")
            << QList<TextRun>{run(0, 4, TextStyle::bold), run(9, 6, TextStyle::italic)} << QList<TextRange>{}
            << "Bold[b] |  and [] | italic[i]";
        QTest::newRow("overlapping ranges, normalised")
            << QStringLiteral("0123456789")
            << normalisedRuns({run(0, 7, TextStyle::bold), run(5, 5, TextStyle::italic)},
                              QStringLiteral("0123456789"))
            << QList<TextRange>{} << "01234[b] | 56[b i] | 789[i]";
        QTest::newRow("underline and strikethrough")
            << QStringLiteral("under struck")
            << QList<TextRun>{run(0, 5, TextStyle::underline), run(6, 6, TextStyle::strikethrough)}
            << QList<TextRange>{} << "under[u] |  [] | struck[s]";
        QTest::newRow("markup inside a run stays text")
            << QStringLiteral("<b>x</b>") << QList<TextRun>{run(0, 8, TextStyle::underline)}
            << QList<TextRange>{} << "<b>x</b>[u]";
        QTest::newRow("link inside struck text")
            << QStringLiteral("see www.example.com now")
            << QList<TextRun>{run(0, 23, TextStyle::strikethrough)} << QList<TextRange>{}
            << "see [s] | www.example.com[s a] |  now[s]";
        QTest::newRow("search highlight inside italic")
            << QStringLiteral("find me here") << QList<TextRun>{run(0, 12, TextStyle::italic)}
            << QList<TextRange>{TextRange{5, 2}} << "find [i] | me[i h] |  here[i]";
        QTest::newRow("mention in the accent colour")
            << QStringLiteral("Hi Anna") << QList<TextRun>{run(3, 4, {}, QStringLiteral("anna@example.com"))}
            << QList<TextRange>{} << "Hi [] | Anna[m]";
        QTest::newRow("runs after an emoji")
            << QStringLiteral("\U0001F600 ok") << QList<TextRun>{run(3, 2, TextStyle::bold)}
            << QList<TextRange>{} << QStringLiteral("\U0001F600 [] | ok[b]");
    }

    void richTextFormatting()
    {
        QFETCH(QString, text);
        QFETCH(QList<TextRun>, runs);
        QFETCH(QList<TextRange>, highlights);
        QFETCH(QString, expected);
        const QColor accent(0x34, 0xC7, 0x59);
        const QString html =
            bubbleRichText(text, highlights, std::nullopt, BubbleFormatting{runs, accent.name(), {}});
        QCOMPARE(describedFragments(html, accent), expected);
        QTextDocument document;
        document.setHtml(html);
        QCOMPARE(document.toPlainText(), text);
        // Without runs, the same text as before formatting existed.
        QCOMPARE(bubbleRichText(text, highlights, std::nullopt, BubbleFormatting{}),
                 bubbleRichText(text, highlights, std::nullopt));
    }

    void richTextClipsStaleRanges()
    {
        const QString html =
            bubbleRichText(QStringLiteral("short"), {TextRange{3, 50}, TextRange{-4, 2}}, TextRange{100, 3});
        QTextDocument document;
        document.setHtml(html);
        QCOMPARE(document.toPlainText(), QStringLiteral("short"));
        QCOMPARE(highlightedPieces(html).size(), 1);
    }
};

QUORLIN_TEST_MAIN(BubbleTextTest)
#include "tst_bubbletext.moc"
