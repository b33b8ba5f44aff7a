#include "common/testregistration.h"
#include "reader/formattedbody.h"
#include "reader/messagebody.h"
#include "reader/smsreaderservice.h"
#include "reader/typedstreamreader.h"
#include "sample/archivedbodies.h"
#include "sample/smsdatabasebuilder.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace quorlin::sample;

namespace {

using Ranges = QList<TextRun>;

// Runs as short text, so a table states them and a failure shows them: "0+4 b i e9 @h".
QString describe(const QList<TextRun> &runs)
{
    QStringList parts;
    for (const TextRun &run : runs) {
        QString part = QStringLiteral("%1+%2").arg(run.start).arg(run.length);
        if (run.styles.testFlag(TextStyle::bold))
            part += QStringLiteral(" b");
        if (run.styles.testFlag(TextStyle::italic))
            part += QStringLiteral(" i");
        if (run.styles.testFlag(TextStyle::underline))
            part += QStringLiteral(" u");
        if (run.styles.testFlag(TextStyle::strikethrough))
            part += QStringLiteral(" s");
        if (run.effect != 0)
            part += QStringLiteral(" e%1").arg(run.effect);
        if (!run.mention.isEmpty())
            part += QStringLiteral(" @") + run.mention;
        parts << part;
    }
    return parts.join(QStringLiteral(" | "));
}

TextRun styled(qint32 start, qint32 length, TextStyles styles, qint32 effect = 0, const QString &mention = {})
{
    return TextRun{start, length, styles, effect, mention};
}

QByteArray bodyOf(bool keyed, const QString &text, const Ranges &ranges)
{
    return keyed ? formattedKeyedArchiveBody(text, ranges) : formattedTypedStreamBody(text, ranges);
}

} // namespace

Q_DECLARE_METATYPE(Ranges)

class FormattedBodyTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void runsOfBothForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ranges>("ranges");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("effects");

        const QString hello = QStringLiteral("Hello brave world");
        QTest::newRow("plain") << hello << Ranges{} << QString() << QStringList{};
        QTest::newRow("bold") << hello << Ranges{styled(0, 5, TextStyle::bold)} << "0+5 b" << QStringList{};
        QTest::newRow("italic") << hello << Ranges{styled(6, 5, TextStyle::italic)} << "6+5 i"
                                << QStringList{};
        QTest::newRow("underline") << hello << Ranges{styled(12, 5, TextStyle::underline)} << "12+5 u"
                                   << QStringList{};
        QTest::newRow("strikethrough")
            << hello << Ranges{styled(0, 17, TextStyle::strikethrough)} << "0+17 s" << QStringList{};
        QTest::newRow("overlapping bold and italic")
            << hello << Ranges{styled(0, 11, TextStyle::bold), styled(6, 11, TextStyle::italic)}
            << "0+6 b | 6+5 b i | 11+6 i" << QStringList{};
        QTest::newRow("every style at once")
            << hello
            << Ranges{styled(0, 5,
                             TextStyle::bold | TextStyle::italic | TextStyle::underline |
                                 TextStyle::strikethrough)}
            << "0+5 b i u s" << QStringList{};
        QTest::newRow("two runs formatted alike share a dictionary")
            << hello << Ranges{styled(0, 5, TextStyle::bold), styled(12, 5, TextStyle::bold)}
            << "0+5 b | 12+5 b" << QStringList{};
        const std::pair<int, const char *> effects[] = {{4, "Ripple"}, {5, "Big"},     {6, "Bloom"},
                                                        {8, "Nod"},    {9, "Shake"},   {10, "Jitter"},
                                                        {11, "Small"}, {12, "Explode"}};
        for (const auto &[number, name] : effects)
            QTest::addRow("effect %s", name)
                << hello << Ranges{styled(6, 5, {}, number)} << QStringLiteral("6+5 e%1").arg(number)
                << QStringList{QStringLiteral("Sent with ") + QLatin1String(name)};
        QTest::newRow("unknown effect")
            << hello << Ranges{styled(0, 5, {}, 7)} << "0+5 e7" << QStringList{"Sent with an effect"};
        QTest::newRow("large unknown effect")
            << hello << Ranges{styled(0, 5, {}, 40000)} << "0+5 e40000" << QStringList{"Sent with an effect"};
        QTest::newRow("effect with bold")
            << hello << Ranges{styled(0, 11, TextStyle::bold), styled(6, 11, {}, 9)}
            << "0+6 b | 6+5 b e9 | 11+6 e9" << QStringList{"Sent with Shake"};
        QTest::newRow("mention") << QStringLiteral("Hi Anna, lunch?")
                                 << Ranges{styled(3, 4, {}, 0, QStringLiteral("anna@example.com"))}
                                 << "3+4 @anna@example.com" << QStringList{};
        QTest::newRow("emoji before bold counts UTF-16 units")
            << QStringLiteral("\U0001F600 big news") << Ranges{styled(3, 3, TextStyle::bold)} << "3+3 b"
            << QStringList{};
        QTest::newRow("long text with 16-bit lengths")
            << QString(300, QLatin1Char('x')) << Ranges{styled(10, 200, TextStyle::italic)} << "10+200 i"
            << QStringList{};
    }

    void runsOfBothForms()
    {
        QFETCH(QString, text);
        QFETCH(Ranges, ranges);
        QFETCH(QString, expected);
        QFETCH(QStringList, effects);
        for (const bool keyed : {false, true}) {
            const QByteArray body = bodyOf(keyed, text, ranges);
            const std::optional<FormattedBody> read = readFormattedBody(body);
            QVERIFY2(read, keyed ? "keyed archive" : "typedstream");
            QCOMPARE(read->text, text);
            QCOMPARE(describe(read->formatting), expected);
            QCOMPARE(textEffectLabels(read->formatting), effects);
            // The plain text is what it always was.
            QCOMPARE(decodeAttributedBody(body), text);
            QCOMPARE(formattingFor(text, body), read->formatting);
            QVERIFY(formattingFor(text + QLatin1Char('!'), body).isEmpty());
        }
    }

    // The existing single-run fixture is the Messages app's layout; the formatted writer reproduces
    // it byte for byte, and the reader finds its one run and attribute.
    void readsTheSingleRunLayout()
    {
        for (const QString &text :
             {QStringLiteral("Hi"), QString(200, QLatin1Char('a')), QStringLiteral("é😀")}) {
            const QByteArray body = typedStreamAttributedBody(text);
            QCOMPARE(formattedTypedStreamBody(text, {}), body);
            const std::optional<ArchivedAttributedString> archived = readTypedStreamAttributedString(body);
            QVERIFY(archived);
            QCOMPARE(archived->text, text);
            QCOMPARE(archived->runs.size(), 1);
            QCOMPARE(archived->runs.first().length, text.size());
            QCOMPARE(archived->runs.first().attributes.size(), 1);
            QCOMPARE(archived->runs.first().attributes.first().first,
                     QStringLiteral("__kIMMessagePartAttributeName"));
            QCOMPARE(archived->runs.first().attributes.first().second, QVariant(qint64(0)));
            QVERIFY(!mayCarryFormatting(body));
        }
        // One-character texts are read too, which the string scan skips.
        QCOMPARE(readTypedStreamAttributedString(typedStreamAttributedBody(QStringLiteral("k")))->text,
                 QStringLiteral("k"));
    }

    void hostileBytes_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray header("\x04\x0bstreamtyped\x81\xe8\x03", 16);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header only") << header;
        QTest::newRow("big-endian signature") << QByteArray("\x04\x0btypedstream\x81\xe8\x03\x84\x01@", 19);
        QTest::newRow("reference before any string") << header + "\x92";
        QTest::newRow("reference past the table") << header + "\x84\x01@\x84\x84\x84\x08NSString\x01\xa0";
        QTest::newRow("nested arrays") << header + "\x84\x82\x00\x00\x10\x00" + QByteArray(0x100000, '[');
        QTest::newRow("qualifier chain") << header + "\x84\x82\x00\x00\x10\x00" + QByteArray(0x100000, 'r');
        QTest::newRow("array of empty structs") << header + "\x84\x0c[999999999{}]";
        QTest::newRow("length past the end") << header + "\x84\x01+\x82\xff\xff\xff\x7f" + "abc";
        QTest::newRow("class its own superclass")
            << header + "\x84\x01@\x84\x84\x84\x12NSAttributedString\x00\x93\x86";
        QTest::newRow("objects nested deeply") << header + QByteArray(64, '\x84').replace(0, 0, "\x84\x01@");
        QTest::newRow("wrong tag as a number") << header + "\x84\x01i\x87";
    }

    void hostileBytes()
    {
        QFETCH(QByteArray, body);
        QVERIFY(!readTypedStreamAttributedString(body));
        QVERIFY(!readFormattedBody(body));
    }

    // Every cut and every single-byte change of a formatted body is read safely: absent, or a text
    // with runs inside it.
    void damagedBodies()
    {
        const QString text = QStringLiteral("Bold, italic and a mention of Anna");
        const QByteArray body =
            formattedTypedStreamBody(text, {styled(0, 4, TextStyle::bold), styled(6, 6, TextStyle::italic, 9),
                                            styled(30, 4, {}, 0, QStringLiteral("+15550100"))});
        QVERIFY(readFormattedBody(body));
        const auto check = [](const QByteArray &bytes) {
            const std::optional<FormattedBody> read = readFormattedBody(bytes);
            if (!read)
                return true;
            for (const TextRun &run : read->formatting) {
                if (run.start < 0 || run.length <= 0 || run.start + run.length > read->text.size())
                    return false;
            }
            return true;
        };
        for (qsizetype cut = 0; cut < body.size(); ++cut)
            QVERIFY2(check(body.left(cut)), qPrintable(QString::number(cut)));
        for (qsizetype at = 0; at < body.size(); ++at) {
            for (const char value : {'\x00', '\x7f', '\x81', '\x84', '\x85', '\x86', '\x92', '\xff'}) {
                QByteArray changed = body;
                changed[at] = value;
                QVERIFY2(check(changed), qPrintable(QStringLiteral("%1=%2").arg(at).arg(int(quint8(value)))));
            }
        }
        // A body cut inside its runs keeps its text for the plain decoder.
        QCOMPARE(decodeAttributedBody(body.left(body.size() - 20)), text);
    }

    // Through a real sms.db: formatting comes from the body beside the text column, from a body
    // alone, and for each version of an edited message.
    void loadedMessages()
    {
        SmsDatabaseBuilder builder;
        const qint64 handle = builder.addHandle(QStringLiteral("+15550199"));
        ChatRow chat;
        chat.guid = QStringLiteral("iMessage;-;+15550199");
        chat.chatIdentifier = QStringLiteral("+15550199");
        chat.handleIds = {handle};
        const qint64 chatId = builder.addChat(chat);
        int second = 0;
        const auto row = [&](const QString &guid, std::optional<QString> text) {
            MessageRow message;
            message.guid = guid;
            message.text = std::move(text);
            message.date = SmsDatabaseBuilder::appleNanoseconds(
                QDateTime(QDate(2025, 3, 1), QTime(9, 0, ++second), Qt::UTC));
            message.handleId = handle;
            message.chatIds = {chatId};
            return message;
        };
        const QString shaken = QStringLiteral("Big news today");
        const Ranges shake{styled(0, 3, TextStyle::bold), styled(4, 4, {}, 9)};
        MessageRow both = row(QStringLiteral("A"), shaken);
        both.attributedBody = formattedTypedStreamBody(shaken, shake);
        builder.addMessage(both);
        MessageRow archived = row(QStringLiteral("B"), std::nullopt);
        archived.attributedBody =
            formattedKeyedArchiveBody(QStringLiteral("see you"), {styled(0, 3, TextStyle::underline)});
        builder.addMessage(archived);
        MessageRow mismatch = row(QStringLiteral("C"), QStringLiteral("different text"));
        mismatch.attributedBody =
            formattedTypedStreamBody(QStringLiteral("other"), {styled(0, 5, TextStyle::bold)});
        builder.addMessage(mismatch);
        MessageRow edited = row(QStringLiteral("D"), QStringLiteral("final"));
        edited.attributedBody = typedStreamAttributedBody(QStringLiteral("final"));
        edited.dateEdited = both.date;
        edited.messageSummaryInfo = messageSummaryInfo(
            {{0,
              {{100, QStringLiteral("first try"), {styled(0, 5, TextStyle::strikethrough)}},
               {200, QStringLiteral("final"), {}}}}});
        builder.addMessage(edited);

        const QString path = m_dir.filePath(QStringLiteral("formatted.db"));
        builder.writeTo(path);
        const QList<Message> messages = SMSReaderService(path).fetchMessages({chatId});
        QCOMPARE(messages.size(), 4);
        QCOMPARE(describe(messages.at(0).formatting), QStringLiteral("0+3 b | 4+4 e9"));
        QCOMPARE(messages.at(0).bubbleNotes(), QStringList{QStringLiteral("Sent with Shake")});
        QCOMPARE(messages.at(1).message, QStringLiteral("see you"));
        QCOMPARE(describe(messages.at(1).formatting), QStringLiteral("0+3 u"));
        QCOMPARE(messages.at(2).message, QStringLiteral("different text"));
        QVERIFY(messages.at(2).formatting.isEmpty());
        QVERIFY(messages.at(3).isEdited);
        QCOMPARE(messages.at(3).editHistory.size(), 1);
        QCOMPARE(messages.at(3).editHistory.first().text, QStringLiteral("first try"));
        QCOMPARE(describe(messages.at(3).editHistory.first().formatting), QStringLiteral("0+5 s"));
        QVERIFY(messages.at(3).formatting.isEmpty());
    }
};

QUORLIN_TEST_GUILESS_MAIN(FormattedBodyTest)
#include "tst_formattedbody.moc"
