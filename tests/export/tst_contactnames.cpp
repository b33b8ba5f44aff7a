#include "exportfixtures.h"
#include "tst_pdfprobe.h"

#include "backup/backupmanifestservice.h"
#include "export/csvwriter.h"
#include "export/htmlwriter.h"
#include "export/pdfrenderer.h"
#include "export/transcriptwriter.h"
#include "reader/smsreaderservice.h"
#include "sample/samplesnapshot.h"
#include "snapshot/snapshotsession.h"

#include <QTemporaryDir>

using namespace quorlin;

namespace {

enum class Format { text, csv, html, pdf };

// The text an export shows: the file itself, or for a PDF what poppler reads back from it.
QString exported(const Chat &chat, Format format, const QString &scratch)
{
    ExportOptions options;
    options.showContactInIndividual = true;
    switch (format) {
    case Format::text:
        return renderTranscript(chat);
    case Format::csv:
        return renderCsv(chat);
    case Format::html:
        return renderHTML(chat, options, [](const Attachment &a) { return a.originalFilename; });
    case Format::pdf:
        return pdfprobe::text(pdfprobe::writeFile(scratch + QStringLiteral("/chat.pdf"), renderPDF(chat, options)));
    }
    return {};
}

} // namespace

// The sample snapshot carries an address book: its conversations exported with names on and off.
class TestContactNames : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;
    QList<ChatSummary> m_summaries;

    Chat load(const QString &title, ContactNames names)
    {
        for (const ChatSummary &summary : std::as_const(m_summaries)) {
            if (summary.title() == title) {
                BackupInfo backup;
                backup.location = m_snapshot;
                backup.deviceName = QStringLiteral("Sample iPhone");
                return SnapshotSession::open(backup)->assembleConversation(summary, names);
            }
        }
        qFatal("no sample conversation titled %s", qPrintable(title));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        m_snapshot = sample::writeSampleSnapshot(m_home.filePath(QStringLiteral("Backups")));
        BackupManifestService manifest(m_snapshot);
        manifest.openManifest();
        m_summaries = SMSReaderService(manifest.smsDatabasePath()).fetchChatSummaries();
    }

    void namesShowInEveryFormat_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QStringList>("withNames");    // present with names on
        QTest::addColumn<QStringList>("withoutNames"); // present with names off instead

        QTest::newRow("text, group") << Format::text << "Weekend Hikers"
                                     << QStringList{"Participants: Maya Chen (+14155550132), Jordan Reyes "
                                                    "(+14155550177), Sam Okafor (sam.okafor@example.com)",
                                                    "[Maya Chen] ", "\U0001F44D Maya Chen, \U0001F44D Sam Okafor"}
                                     << QStringList{"Participants: +14155550132, +14155550177, sam.okafor@example.com",
                                                    "[+14155550132] "};
        QTest::newRow("text, one person") << Format::text << "+14155550132"
                                          << QStringList{"With: Maya Chen (+14155550132)", "[Maya Chen] "}
                                          << QStringList{"With: +14155550132", "[+14155550132] "};
        QTest::newRow("csv, group") << Format::csv << "Weekend Hikers"
                                    << QStringList{"\"in\",\"Maya Chen (+14155550132)\",", "\U0001F44D Sam Okafor"}
                                    << QStringList{"\"in\",\"+14155550132\","};
        QTest::newRow("html, group") << Format::html << "Weekend Hikers"
                                     << QStringList{"<div class='sender'>Sam Okafor</div>", "Participants: Maya Chen"}
                                     << QStringList{"<div class='sender'>sam.okafor@example.com</div>"};
        QTest::newRow("html, one person")
            << Format::html << "+14155550132"
            << QStringList{"<div class='sender'><div>Maya Chen</div><div>+14155550132</div></div>"}
            << QStringList{"<div class='sender'><div>+14155550132</div></div>"};
        QTest::newRow("pdf, group") << Format::pdf << "Weekend Hikers" << QStringList{"Sam Okafor", "Jordan Reyes"}
                                    << QStringList{"Participants: +14155550132"};
        QTest::newRow("pdf, one person") << Format::pdf << "+14155550132"
                                         << QStringList{"With: Maya Chen (+14155550132)", "Maya Chen"}
                                         << QStringList{"With: +14155550132"};
    }

    void namesShowInEveryFormat()
    {
        QFETCH(Format, format);
        QFETCH(QString, conversation);
        QFETCH(QStringList, withNames);
        QFETCH(QStringList, withoutNames);
        if (format == Format::pdf && !pdfprobe::hasTool(QStringLiteral("pdftotext")))
            QSKIP("poppler-utils is not installed");
        QTemporaryDir scratch;

        const Chat named = load(conversation, ContactNames::on);
        const Chat plain = load(conversation, ContactNames::off);
        QVERIFY(!named.contacts.isEmpty());
        QVERIFY(plain.contacts.isEmpty());

        const QString on = exported(named, format, scratch.path());
        const QString off = exported(plain, format, scratch.path());
        for (const QString &text : withNames)
            QVERIFY2(on.contains(text), qPrintable(text));
        for (const QString &text : withoutNames) {
            QVERIFY2(off.contains(text), qPrintable(text));
            QVERIFY2(!on.contains(text), qPrintable(text));
        }
        QVERIFY(!off.contains(QStringLiteral("Maya Chen")));
    }

    // Names are the only difference: without them a named conversation exports exactly as the
    // same conversation read with names off, byte for byte.
    void namesOffIsByteIdentical_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("text") << Format::text;
        QTest::newRow("csv") << Format::csv;
        QTest::newRow("html") << Format::html;
    }

    void namesOffIsByteIdentical()
    {
        QFETCH(Format, format);
        for (const QString &conversation : {QStringLiteral("Weekend Hikers"), QStringLiteral("+14155550132")}) {
            Chat named = load(conversation, ContactNames::on);
            const Chat plain = load(conversation, ContactNames::off);
            named.contacts.clear();
            named.title = plain.title;
            QCOMPARE(exported(named, format, {}).toUtf8(), exported(plain, format, {}).toUtf8());
        }
    }
};

QUORLIN_EXPORT_TEST_MAIN(TestContactNames)
#include "tst_contactnames.moc"
