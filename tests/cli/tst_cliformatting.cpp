#include "common/clirunner.h"
#include "common/fixturedates.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "sample/addressbookbuilder.h"
#include "sample/archivedbodies.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

quorlin::TextRun formattedRange(qint32 start, qint32 length, TextStyles styles, qint32 effect = 0,
                                const QString &mention = {})
{
    return quorlin::TextRun{start, length, styles, effect, mention};
}

// One message per formatting, each stored as iOS 18 stores it: the text column beside an
// attributedBody whose attribute runs carry the formatting.
struct FormattedMessageCase {
    const char *text;
    QList<quorlin::TextRun> ranges;
    const char *html;       // the bubble's markup in the HTML page
    const char *effectNote; // the note under the bubble; empty for none
};

const QString mentionedHandle = QStringLiteral("anna@example.com");

const QList<FormattedMessageCase> &formattedMessageCases()
{
    static const QList<FormattedMessageCase> cases{
        {"Bold start here", {formattedRange(0, 4, TextStyle::bold)}, "<b>Bold</b> start here", ""},
        {"Some italic words", {formattedRange(5, 6, TextStyle::italic)}, "Some <i>italic</i> words", ""},
        {"Underlined <tag>",
         {formattedRange(0, 16, TextStyle::underline)},
         "<u>Underlined &lt;tag&gt;</u>",
         ""},
        {"Struck out", {formattedRange(0, 6, TextStyle::strikethrough)}, "<s>Struck</s> out", ""},
        {"Overlap of styles",
         {formattedRange(0, 10, TextStyle::bold), formattedRange(8, 9, TextStyle::italic)},
         "<b>Overlap </b><b><i>of</i></b><i> styles</i>",
         ""},
        {"Shake it",
         {formattedRange(0, 8, {}, 9)},
         "<span class=\"effect-shake\">Shake it</span>",
         "Sent with Shake"},
        {"Big news",
         {formattedRange(0, 3, TextStyle::bold, 5)},
         "<span class=\"effect-big\"><b>Big</b></span> news",
         "Sent with Big"},
        {"Odd effect",
         {formattedRange(4, 6, {}, 77)},
         "Odd <span class=\"effect-other\">effect</span>",
         "Sent with an effect"},
        {"Hi Anna!",
         {formattedRange(3, 4, {}, 0, mentionedHandle)},
         "Hi <span class=\"mention\" title=\"Anna Berg\" style=\"font-weight: 600; color: #",
         ""},
    };
    return cases;
}

} // namespace

// Formatted messages read from a database in the phone's layout and exported in every format.
class TestCliFormatting : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;

    CliRun run(const QStringList &arguments) const
    {
        return runCli(arguments, homeEnvironment(m_home.path()));
    }

    QByteArray exported(const QString &format, const QString &name) const
    {
        return exportAndRead(m_home.path(), m_snapshot, QStringLiteral("1"), format, m_home.filePath(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        AddressBookBuilder book;
        book.addPerson({QStringLiteral("Anna"), QStringLiteral("Berg"), {}, {}, {}, {mentionedHandle}, {}});
        book.addTo(snapshot);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const auto [friendHandle, chatId] = sms.addOneToOneChat(QStringLiteral("+15557770010"));
        int minute = 0;
        for (const FormattedMessageCase &formatted : formattedMessageCases()) {
            MessageRow row;
            row.guid = QStringLiteral("F-%1").arg(minute);
            row.text = QString::fromUtf8(formatted.text);
            row.attributedBody = formattedTypedStreamBody(*row.text, formatted.ranges);
            row.date = onFixtureDay(10, minute++);
            row.handleId = friendHandle;
            row.chatIds = {chatId};
            sms.addMessage(row);
        }
        snapshot.write();
    }

    // Text and CSV keep the plain text; an effect's note follows it as a send effect's does.
    void textAndCsv()
    {
        const QByteArray text = exported(QStringLiteral("text"), QStringLiteral("formatted.txt"));
        const QByteArray csv = exported(QStringLiteral("csv"), QStringLiteral("formatted.csv"));
        for (const FormattedMessageCase &formatted : formattedMessageCases()) {
            const QByteArray note =
                *formatted.effectNote ? QByteArray(" (") + formatted.effectNote + ')' : QByteArray();
            QVERIFY2(text.contains(QByteArray(": ") + formatted.text + note + '\n') ||
                         text.endsWith(QByteArray(": ") + formatted.text + note),
                     text.constData());
            QVERIFY2(csv.contains(",\"" + QByteArray(formatted.text) + note + "\","), csv.constData());
        }
        QVERIFY(!text.contains('<') || text.contains("<tag>"));
        QCOMPARE(text.count("(Sent with "), 3);
    }

    void html()
    {
        const QByteArray html = exported(QStringLiteral("html"), QStringLiteral("formatted-html"));
        for (const FormattedMessageCase &formatted : formattedMessageCases()) {
            QVERIFY2(html.contains(QByteArray("<div class=\"bubble\">") + formatted.html), formatted.text);
            if (*formatted.effectNote)
                QVERIFY(html.contains(QByteArray("<div class='effect-label'>") + formatted.effectNote +
                                      "</div>"));
        }
        QCOMPARE(html.count("<div class='effect-label'>"), 3);
    }

    // The PDF draws the text with bold, italic and bold-italic faces, and the effect notes.
    void pdf()
    {
        const QString path = m_home.filePath(QStringLiteral("formatted.pdf"));
        QVERIFY(exported(QStringLiteral("pdf"), QStringLiteral("formatted.pdf")).startsWith("%PDF"));
        const QString drawn =
            QString::fromUtf8(runProgram(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-raw"), path, QStringLiteral("-")}, {}, 60000)
                                  .out)
                .normalized(QString::NormalizationForm_KC);
        for (const FormattedMessageCase &formatted : formattedMessageCases()) {
            QVERIFY2(drawn.contains(QString::fromUtf8(formatted.text)), qPrintable(drawn));
            if (*formatted.effectNote)
                QVERIFY2(drawn.contains(QString::fromUtf8(formatted.effectNote)), qPrintable(drawn));
        }
        const QString fonts =
            QString::fromUtf8(runProgram(QStringLiteral("pdffonts"), {path}, {}, 60000).out);
        for (const char *face : {"DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique"})
            QVERIFY2(fonts.contains(QLatin1String(face)), qPrintable(fonts));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliFormatting)
#include "tst_cliformatting.moc"
