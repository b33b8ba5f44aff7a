/*
 * Builds a snapshot holding one chat and one message, both carrying terminal control sequences and
 * bidirectional marks, then runs the command-line tool on it and inspects standard output.
 * initTestCase writes the snapshot once into a temporary home. Each test calls run, which points
 * the XDG folders at that home, and then passes the output to verifyNoRawControls. The
 * human-readable listings must show the controls as visible escapes, while the JSON listing must
 * decode back to the exact original text.
 */
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "common/testregistration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

// Text a sender controls, aimed at the terminal: a title change, a cursor jump with line erase, an
// 8-bit CSI, a right-to-left override and an isolate.
const QString hostileText = QStringLiteral("title\x1b]0;pwned\x07 back\r\x1b[2K over") + QChar(0x9B) +
                            QStringLiteral("31m ") + QChar(0x202E) + QStringLiteral("fdp.exe") +
                            QChar(0x2066) + QStringLiteral("\tend\nsecond line");
// Used as the chat display name. Both rows of humanOutputShowsEscapes expect it in their output,
// escaped.
const QString hostileName = QStringLiteral("Ann\x1b[8m") + QChar(0x202E) + QStringLiteral("hidden");

} // namespace

// What a sender writes must not reach the terminal as control sequences.
class TestCliEscapes : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Snapshot folder inside m_home, set by initTestCase and put into each argument list.
    QString m_snapshot;

    // Runs the binary at the compile-time path QUORLIN_CLI_PATH and returns only standard output.
    // On a 60-second timeout or a nonzero exit it logs standard error as a warning rather than
    // failing, so the caller's checks on the output report the problem.
    QByteArray run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Cache, data and config all go under the temporary home, so a run neither reads nor
        // writes the user's real folders.
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        // A fixed UTF-8 locale gives a known output encoding, which the fromUtf8 decoding in the
        // tests assumes.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUORLIN_CLI_PATH), arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            qWarning() << process.readAllStandardError();
        return process.readAllStandardOutput();
    }

    // Checks the output twice. First byte by byte for C0 controls and DEL, where only newline and
    // tab pass. Then as decoded UTF-8 for the C1 range U+0080–U+009F and the bidi embedding,
    // override and isolate ranges.
    static void verifyNoRawControls(const QByteArray &out)
    {
        for (const char c : out) {
            const auto byte = quint8(c);
            // The message is the failing byte in decimal, e.g. "27" for ESC. Bytes at or above
            // 0x80 pass here and are judged after decoding.
            QVERIFY2(byte >= 0x20 || byte == '\n' || byte == '\t', qPrintable(QString::number(byte)));
            QVERIFY(byte != 0x7F);
        }
        const QString text = QString::fromUtf8(out);
        for (const QChar c : text) {
            // Decoding is what catches C1 controls: U+009B is encoded as 0xC2 0x9B, neither byte
            // below 0x20, so the byte loop lets it through.
            QVERIFY(!(c.unicode() >= 0x80 && c.unicode() <= 0x9F));
            QVERIFY(!(c.unicode() >= 0x202A && c.unicode() <= 0x202E));
            QVERIFY(!(c.unicode() >= 0x2066 && c.unicode() <= 0x2069));
        }
    }

private slots:
    void initTestCase()
    {
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const qint64 handle = sms.addHandle(QStringLiteral("+15550001"));
        ChatRow chat;
        chat.guid = QStringLiteral("iMessage;-;+15550001");
        chat.chatIdentifier = QStringLiteral("+15550001");
        chat.displayName = hostileName;
        chat.handleIds = {handle};
        // The returned row id links the message to this chat.
        const qint64 chatId = sms.addChat(chat);
        MessageRow message;
        message.guid = QStringLiteral("G1");
        message.text = hostileText;
        message.date =
            SmsDatabaseBuilder::appleNanoseconds(QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC));
        message.handleId = handle;
        message.chatIds = {chatId};
        sms.addMessage(message);
        // Writes the snapshot to disk; it must come after every row is added.
        snapshot.write();
    }

    void humanOutputShowsEscapes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The empty second argument is a placeholder that the test body replaces with m_snapshot.
        QTest::newRow("messages") << QStringList{QStringLiteral("messages"), QString(), QStringLiteral("1")};
        QTest::newRow("chats") << QStringList{QStringLiteral("chats"), QString()};
    }
    void humanOutputShowsEscapes()
    {
        QFETCH(QStringList, arguments);
        arguments[1] = m_snapshot;
        const QByteArray out = run(arguments);
        QVERIFY(!out.isEmpty());
        verifyNoRawControls(out);
        const QString text = QString::fromUtf8(out);
        QVERIFY2(text.contains(QStringLiteral("Ann\\x1b[8m\\u202ehidden")), qPrintable(text));
        // Only the messages listing is checked for the message body.
        if (arguments.first() == QLatin1String("messages")) {
            QVERIFY2(text.contains(QStringLiteral("title\\x1b]0;pwned\\x07 back\\x0d\\x1b[2K over\\u009b31m "
                                                  "\\u202efdp.exe\\u2066\tend\nsecond line")),
                     qPrintable(text));
        }
    }

    void jsonOutputKeepsTheExactText()
    {
        const QByteArray out =
            run({QStringLiteral("messages"), m_snapshot, QStringLiteral("1"), QStringLiteral("--json")});
        verifyNoRawControls(out);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY2(out.contains("\\u202e"), out.constData());
        bool found = false;
        const QJsonArray messages = document.object().value(QStringLiteral("items")).toArray();
        // Parsing undoes the JSON escaping, so an equal "message" field proves no character was
        // dropped or changed. Once found is true it stays true.
        for (const QJsonValue &value : messages)
            found = found || value.toObject().value(QStringLiteral("message")).toString() == hostileText;
        QVERIFY2(found, out.constData());
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliEscapes)
#include "tst_cliescapes.moc"
