#include "common/testregistration.h"

#include "app/bubblerichtext.h"
#include "app/bubblerow.h"
#include "model/chatstyle.h"
#include "support/designtokens.h"

#include <QColor>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace quorlin;

namespace {

// WCAG 2's relative luminance and contrast ratio.
double luminance(const QColor &colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour with its alpha laid over an opaque one.
QColor over(const QColor &top, const QColor &below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

struct Span {
    QColor background;
    QColor text;
};

// The highlight spans of a bubble's rich text, with the colours they declare.
QList<Span> highlightSpans(const QString &html)
{
    static const QRegularExpression span(
        QStringLiteral("<span style=\"background-color: ([^;\"]+)(?:; color: ([^;\"]+))?\">"));
    QList<Span> spans;
    for (auto it = span.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        spans.append({QColor(match.captured(1)), QColor(match.captured(2))});
    }
    return spans;
}

} // namespace

class HighlightContrastTest : public QObject {
    Q_OBJECT

private slots:
    // Every highlight, current or not, reads at WCAG AA in every bubble a conversation can have, in
    // the window's light and dark schemes.
    void highlightsReadInEveryBubble_data()
    {
        QTest::addColumn<QColor>("bubble");
        QTest::addColumn<QColor>("bubbleText");
        const ChatStyle imessage;
        ChatStyle whatsapp;
        whatsapp.type = ChatStyle::Type::whatsapp;
        ChatStyle custom;
        custom.type = ChatStyle::Type::custom;
        QTest::newRow("iMessage blue")
            << imessage.outgoingBubbleColor(Message::ServiceType::iMessage) << QColor(Qt::white);
        QTest::newRow("SMS green") << imessage.outgoingBubbleColor(Message::ServiceType::sms)
                                   << QColor(Qt::white);
        QTest::newRow("incoming grey") << imessage.incomingBubbleColor() << QColor(Qt::black);
        QTest::newRow("WhatsApp outgoing")
            << whatsapp.outgoingBubbleColor(Message::ServiceType::iMessage) << QColor(Qt::black);
        QTest::newRow("WhatsApp incoming") << whatsapp.incomingBubbleColor() << QColor(Qt::black);
        QTest::newRow("custom purple")
            << custom.outgoingBubbleColor(Message::ServiceType::iMessage) << QColor(Qt::white);
        QTest::newRow("ink saving white") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark: incoming grey")
            << imessage.incomingBubbleColor(Appearance::dark) << QColor(Qt::white);
        QTest::newRow("dark: WhatsApp incoming")
            << whatsapp.incomingBubbleColor(Appearance::dark) << QColor(Qt::white);
        QTest::newRow("dark: custom incoming")
            << custom.incomingBubbleColor(Appearance::dark) << QColor(Qt::white);
        QTest::newRow("dark: ink saving on the window")
            << hexColor(QString::fromLatin1(darkColours.background)) << QColor(Qt::white);
    }
    void highlightsReadInEveryBubble()
    {
        QFETCH(QColor, bubble);
        QFETCH(QColor, bubbleText);
        const QString html = bubbleRichText(QStringLiteral("one trail, two trails"),
                                            {TextRange{4, 5}, TextRange{15, 5}}, TextRange{15, 5});
        const QList<Span> spans = highlightSpans(html);
        QCOMPARE(spans.size(), 2);
        QVERIFY(spans[0].background != spans[1].background); // the current match stands out
        for (const Span &span : spans) {
            QVERIFY2(span.text.isValid(), qPrintable(html)); // never the bubble's own text colour
            const QColor shown = over(span.background, bubble);
            const double ratio = contrast(span.text, shown);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                  .arg(span.text.name(), shown.name())
                                                  .arg(ratio, 0, 'f', 2)));
        }
        // The bubble's own text keeps reading on its bubble where the style is the phone's.
        if (bubble.lightnessF() > 0.8 || bubble.lightnessF() < 0.3 ||
            bubble == ChatStyle{}.incomingBubbleColor())
            QVERIFY(contrast(bubbleText, bubble) >= 4.5);
    }

    // The dark scheme changes only the neutral grey: a chosen colour and the outgoing colours stay.
    // Text on the grey reads in both schemes (the phone's own blue and green with white are kept
    // as the phone draws them).
    void bubbleRowsReadInBothSchemes_data()
    {
        QTest::addColumn<int>("styleType");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("changesInDark");
        for (const auto &[name, type] : {std::pair{"iMessage", ChatStyle::Type::imessage},
                                         std::pair{"WhatsApp", ChatStyle::Type::whatsapp},
                                         std::pair{"custom", ChatStyle::Type::custom}}) {
            QTest::addRow("%s incoming", name) << int(type) << false << true;
            QTest::addRow("%s outgoing", name) << int(type) << true << false;
        }
    }
    void bubbleRowsReadInBothSchemes()
    {
        QFETCH(int, styleType);
        QFETCH(bool, outgoing);
        QFETCH(bool, changesInDark);
        ChatStyle style;
        style.type = ChatStyle::Type(styleType);
        Message message;
        message.direction = outgoing ? Message::Direction::out : Message::Direction::in;
        message.message = QStringLiteral("See you there");
        const BubbleRow row = makeBubbleRow(message, style);
        QCOMPARE(row.darkBubbleColor != row.bubbleColor, changesInDark);
        if (changesInDark) {
            QVERIFY(contrast(QColor::fromRgb(row.textColor), QColor::fromRgb(row.bubbleColor)) >= 4.5);
            QVERIFY(contrast(QColor::fromRgb(row.darkTextColor), QColor::fromRgb(row.darkBubbleColor)) >=
                    4.5);
        } else {
            QCOMPARE(row.darkTextColor, row.textColor);
        }

        // A colour the user chose is kept in the dark as well.
        style.customIncomingColor = CodableColor{1.0, 0.9, 0.6};
        style.customIncomingTextColor = CodableColor{0.1, 0.1, 0.1};
        if (style.type == ChatStyle::Type::custom && !outgoing) {
            const BubbleRow chosen = makeBubbleRow(message, style);
            QCOMPARE(chosen.darkBubbleColor, chosen.bubbleColor);
            QCOMPARE(chosen.darkTextColor, chosen.textColor);
        }
    }

    // The window's text on its grounds, in both sets of colours.
    void windowTextReadsInBothSchemes_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("ground");
        for (const auto &[scheme, set] :
             {std::pair{"light", &lightColours}, std::pair{"dark", &darkColours}}) {
            const auto c = [](const char *hex) { return hexColor(QString::fromLatin1(hex)); };
            QTest::addRow("%s: text on background", scheme) << c(set->text) << c(set->background);
            QTest::addRow("%s: text on field", scheme) << c(set->text) << c(set->fieldBackground);
            QTest::addRow("%s: text on quiet fill", scheme) << c(set->text) << c(set->lightFill);
            QTest::addRow("%s: error on background", scheme) << c(set->errorText) << c(set->background);
            QTest::addRow("%s: error on field", scheme) << c(set->errorText) << c(set->fieldBackground);
            QTest::addRow("%s: incoming bubble", scheme) << c(set->incomingText) << c(set->incomingBubble);
            QTest::addRow("%s: captions", scheme) << c(set->secondary) << c(set->background);
            QTest::addRow("%s: captions on field", scheme) << c(set->secondary) << c(set->fieldBackground);
            QTest::addRow("%s: sender names", scheme) << c(set->nameLine) << c(set->background);
            QTest::addRow("%s: Not Delivered", scheme) << c(set->red) << c(set->background);
        }
    }
    void windowTextReadsInBothSchemes()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, ground);
        const double ratio = contrast(text, over(ground, Qt::white));
        QVERIFY2(ratio >= 4.5,
                 qPrintable(
                     QStringLiteral("%1 on %2: %3:1").arg(text.name(), ground.name()).arg(ratio, 0, 'f', 2)));
    }

    // The contrast measure itself, on pairs whose ratios are known.
    void contrastMatchesKnownPairs()
    {
        QCOMPARE(qRound(contrast(Qt::black, Qt::white) * 10), 210);
        QCOMPARE(qRound(contrast(QColor(0x77, 0x77, 0x77), Qt::white) * 100), 448);
        QCOMPARE(over(QColor(255, 214, 10, 128), QColor(0, 122, 255)).name(), QStringLiteral("#80a884"));
    }
};

QUORLIN_TEST_MAIN(HighlightContrastTest)
#include "tst_highlightcontrast.moc"
