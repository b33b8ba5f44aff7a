#include "common/testregistration.h"
#include "model/message.h"
#include "model/textformatting.h"

#include <QTest>

using namespace quorlin;

namespace {

using Ranges = QList<TextRun>;

TextRun range(qint32 start, qint32 length, TextStyles styles, qint32 effect = 0, const QString &mention = {})
{
    return TextRun{start, length, styles, effect, mention};
}

} // namespace

Q_DECLARE_METATYPE(Ranges)

class TextFormattingTest : public QObject {
    Q_OBJECT

private slots:
    void normalisedRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ranges>("ranges");
        QTest::addColumn<Ranges>("expected");
        const QString text = QStringLiteral("0123456789");
        QTest::newRow("none") << text << Ranges{} << Ranges{};
        QTest::newRow("plain ranges vanish") << text << Ranges{range(0, 5, {})} << Ranges{};
        QTest::newRow("overlap splits and combines")
            << text << Ranges{range(0, 6, TextStyle::bold), range(4, 6, TextStyle::italic)}
            << Ranges{range(0, 4, TextStyle::bold), range(4, 2, TextStyle::bold | TextStyle::italic),
                      range(6, 4, TextStyle::italic)};
        QTest::newRow("unordered input comes out in text order")
            << text << Ranges{range(6, 2, TextStyle::underline), range(1, 2, TextStyle::bold)}
            << Ranges{range(1, 2, TextStyle::bold), range(6, 2, TextStyle::underline)};
        QTest::newRow("neighbours alike merge")
            << text << Ranges{range(0, 3, TextStyle::bold), range(3, 3, TextStyle::bold)}
            << Ranges{range(0, 6, TextStyle::bold)};
        QTest::newRow("clipped to the text")
            << text
            << Ranges{range(-5, 7, TextStyle::strikethrough), range(8, 100, TextStyle::bold),
                      range(20, 3, TextStyle::bold), range(3, -2, TextStyle::bold)}
            << Ranges{range(0, 2, TextStyle::strikethrough), range(8, 2, TextStyle::bold)};
        QTest::newRow("later effect and mention win")
            << text
            << Ranges{range(0, 4, {}, 9, QStringLiteral("a")), range(2, 4, {}, 4, QStringLiteral("b"))}
            << Ranges{range(0, 2, {}, 9, QStringLiteral("a")), range(2, 4, {}, 4, QStringLiteral("b"))};
        QTest::newRow("no boundary inside a surrogate pair")
            << QStringLiteral("a\U0001F600b") << Ranges{range(0, 2, TextStyle::bold)}
            << Ranges{range(0, 3, TextStyle::bold)};
    }

    void normalisedRuns()
    {
        QFETCH(QString, text);
        QFETCH(Ranges, ranges);
        QFETCH(Ranges, expected);
        QCOMPARE(quorlin::normalisedRuns(ranges, text), expected);
    }

    void effects_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("cssClass");
        QTest::newRow("4") << 4 << "Sent with Ripple"
                           << "effect-ripple";
        QTest::newRow("5") << 5 << "Sent with Big"
                           << "effect-big";
        QTest::newRow("6") << 6 << "Sent with Bloom"
                           << "effect-bloom";
        QTest::newRow("8") << 8 << "Sent with Nod"
                           << "effect-nod";
        QTest::newRow("9") << 9 << "Sent with Shake"
                           << "effect-shake";
        QTest::newRow("10") << 10 << "Sent with Jitter"
                            << "effect-jitter";
        QTest::newRow("11") << 11 << "Sent with Small"
                            << "effect-small";
        QTest::newRow("12") << 12 << "Sent with Explode"
                            << "effect-explode";
        QTest::newRow("7") << 7 << "Sent with an effect"
                           << "effect-other";
        QTest::newRow("-1") << -1 << "Sent with an effect"
                            << "effect-other";
    }

    void effects()
    {
        QFETCH(int, number);
        QFETCH(QString, label);
        QFETCH(QString, cssClass);
        QCOMPARE(textEffectLabel(number), label);
        QCOMPARE(textEffectClass(number), cssClass);
        // The label joins the bubble's notes after a send effect's, once however many runs carry it.
        Message message;
        message.message = QStringLiteral("shaky text");
        message.sendEffectId = QStringLiteral("com.apple.messages.effect.CKEchoEffect");
        message.formatting = {range(0, 3, {}, number), range(6, 4, {}, number)};
        QCOMPARE(message.bubbleNotes(), (QStringList{QStringLiteral("Sent with Echo"), label}));
        QCOMPARE(message.effectNotes(), (QStringList{QStringLiteral("Sent with Echo"), label}));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TextFormattingTest)
#include "tst_textformatting.moc"
