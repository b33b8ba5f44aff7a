#include "reader/smsreaderservice.h"
#include "reader/textcaps.h"
#include "sample/smsdatabasebuilder.h"
#include "support/sqlitedatabase.h"
#include "common/testregistration.h"

#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <optional>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

// What each of the two reads, the conversation list and one conversation, was refused with;
// nothing for a read that succeeded.
std::array<std::optional<SMSReaderError>, 2> readRefusals(const SMSReaderService &reader)
{
    std::array<std::optional<SMSReaderError>, 2> refusals;
    try {
        static_cast<void>(reader.fetchChatSummaries());
    } catch (const SMSReaderError &error) {
        refusals[0] = error;
    }
    try {
        static_cast<void>(reader.fetchMessages({1}));
    } catch (const SMSReaderError &error) {
        refusals[1] = error;
    }
    return refusals;
}

struct TamperedTexts {
    QString text = QStringLiteral("See you at six");
    QString handle = QStringLiteral("+15550123");
    QString displayName = QStringLiteral("Dinner");
    QString transferName = QStringLiteral("IMG_0001.JPG");
};

// One conversation that touches every table the reader reads: a chat with a handle, a message from
// that handle, and a picture attached to it.
SmsDatabaseBuilder tamperedConversation(const TamperedTexts &texts = {})
{
    SmsDatabaseBuilder builder;
    const qint64 handle = builder.addHandle(texts.handle);
    ChatRow chat = chatRow(QStringLiteral("iMessage;-;+15550123"), QStringLiteral("+15550123"));
    chat.displayName = texts.displayName;
    chat.handleIds = {handle};
    const qint64 chatId = builder.addChat(chat);
    MessageRow message;
    message.guid = QStringLiteral("M1");
    message.text = texts.text;
    message.handleId = handle;
    message.date = SmsDatabaseBuilder::appleNanoseconds(QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC));
    message.chatIds = {chatId};
    const qint64 messageId = builder.addMessage(message);
    AttachmentRow picture;
    picture.guid = QStringLiteral("att-1");
    picture.filename = QStringLiteral("~/Library/SMS/Attachments/0a/10/IMG_0001.JPG");
    picture.mimeType = QStringLiteral("image/jpeg");
    picture.transferName = texts.transferName;
    builder.addAttachment(messageId, picture);
    return builder;
}

// The table renamed and a view of the same name over it: the same rows, but no longer a table.
QString viewInPlaceOf(const QString &table)
{
    return QStringLiteral("ALTER TABLE %1 RENAME TO %1_rows; CREATE VIEW %1 AS SELECT * FROM %1_rows")
        .arg(table);
}

} // namespace

// A Messages database from a backup can be altered by whoever made the backup: views or computed
// columns in place of the phone's tables must give a clear error, and huge texts must arrive cut.
class TestTamperedDatabases : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;

    // A fresh folder per database, so that error texts name "sms.db".
    QString write(const SmsDatabaseBuilder &builder, const QString &damage = QString())
    {
        const QString folder = m_dir.filePath(QString::number(++m_count));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/sms.db");
        builder.writeTo(path);
        if (!damage.isEmpty()) {
            SqliteDatabase db(path, SqliteDatabase::Mode::readWriteCreate);
            db.execute(damage);
        }
        return path;
    }

private slots:
    void replacedTablesAreRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("refused"); // empty: the database is read as usual
        for (const char *table : {"message", "chat", "handle", "attachment", "chat_message_join",
                                  "chat_handle_join", "message_attachment_join"}) {
            QTest::addRow("%s as a view", table)
                << viewInPlaceOf(QLatin1String(table)) << QString::fromLatin1(table);
        }
        QTest::newRow("message as a view computing huge texts")
            << QStringLiteral(
                   "ALTER TABLE message RENAME COLUMN text TO plain_text;"
                   "ALTER TABLE message RENAME TO message_rows;"
                   "CREATE VIEW message AS SELECT *, printf('%.*c', 1e8, 'x') AS text FROM message_rows")
            << QStringLiteral("message");
        QTest::newRow("a view named in capitals")
            << QStringLiteral(
                   "ALTER TABLE chat RENAME TO chat_rows; CREATE VIEW CHAT AS SELECT * FROM chat_rows")
            << QStringLiteral("chat");
        QTest::newRow("handle as a virtual table")
            << QStringLiteral("ALTER TABLE handle RENAME TO handle_rows;"
                              "CREATE VIRTUAL TABLE handle USING fts5(id, country, service)")
            << QStringLiteral("handle");
        QTest::newRow("a view of its own beside the tables")
            << QStringLiteral("CREATE VIEW recent AS SELECT * FROM message") << QString();
    }
    void replacedTablesAreRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, refused);
        const SMSReaderService reader(write(tamperedConversation(), damage));
        if (refused.isEmpty()) {
            QCOMPARE(reader.fetchChatSummaries().size(), 1);
            QCOMPARE(reader.fetchMessages({1}).size(), 1);
            return;
        }
        for (const std::optional<SMSReaderError> &error : readRefusals(reader)) {
            QVERIFY2(error, "the altered database was read");
            QCOMPARE(error->errorCase(), SMSReaderError::Case::alteredDatabase);
            QCOMPARE(error->description(),
                     QStringLiteral("This backup's Messages database (sms.db) has been altered: “%1” is "
                                    "not a table.")
                         .arg(refused));
        }
    }

    // A generated column computes its value on every read, like a view: a real table with one is
    // refused too, whatever the expression.
    void computedColumnsAreRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        const QString computedText =
            QStringLiteral("ALTER TABLE message RENAME COLUMN text TO plain_text;"
                           "ALTER TABLE message ADD COLUMN text TEXT GENERATED ALWAYS AS (%1) VIRTUAL");
        QTest::newRow("message text by printf")
            << computedText.arg(QStringLiteral("printf('%.*c', 1e8, 'x')")) << QStringLiteral("message")
            << QStringLiteral("text");
        QTest::newRow("message text of ten megabytes a row")
            << computedText.arg(QStringLiteral("printf('%.*c', 1e7, 'x')")) << QStringLiteral("message")
            << QStringLiteral("text");
        QTest::newRow("a harmless extra column on chat")
            << QStringLiteral(
                   "ALTER TABLE chat ADD COLUMN loud TEXT GENERATED ALWAYS AS (upper(display_name))")
            << QStringLiteral("chat") << QStringLiteral("loud");
    }
    void computedColumnsAreRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, table);
        QFETCH(QString, column);
        const SMSReaderService reader(write(tamperedConversation(), damage));
        for (const std::optional<SMSReaderError> &error : readRefusals(reader)) {
            QVERIFY2(error, "the computed column was read");
            QCOMPARE(error->errorCase(), SMSReaderError::Case::alteredDatabase);
            QCOMPARE(error->underlyingDescription(), table);
            QCOMPARE(error->column(), column);
            QCOMPARE(error->description(),
                     QStringLiteral("This backup's Messages database (sms.db) has been altered: the column "
                                    "“%1” of “%2” is computed rather than stored.")
                         .arg(column, table));
        }
    }

    void longMessageTextsAreCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        constexpr qsizetype cap = 4 * 1024 * 1024;
        QTest::newRow("5 MB of ASCII") << QString(5'000'000, u'x') << QString(cap, u'x') + QChar(u'…');
        QTest::newRow("exactly the cap") << QString(cap, u'y') << QString(cap, u'y');
        QTest::newRow("two-byte characters past the cap")
            << QString(cap + 7, u'é') << QString(cap, u'é') + QChar(u'…');
    }
    void longMessageTextsAreCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        TamperedTexts texts;
        texts.text = text;
        const SMSReaderService reader(write(tamperedConversation(texts)));
        const QList<Message> messages = reader.fetchMessages({1});
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().message.size(), shown.size());
        QCOMPARE(messages.first().message, shown);
        QCOMPARE(reader.fetchChatSummaries().first().lastMessagePreview->size(), 80);
    }

    // Names, addresses and file names far longer than any real one are cut after 4096 characters.
    void longFieldsAreCut()
    {
        TamperedTexts texts;
        texts.handle = QString(5000, u'h');
        texts.displayName = QString(5000, u'd');
        texts.transferName = QString(5000, u't');
        const SMSReaderService reader(write(tamperedConversation(texts)));
        const QList<ChatSummary> summaries = reader.fetchChatSummaries();
        QCOMPARE(summaries.size(), 1);
        QCOMPARE(summaries.first().displayName, QString(4096, u'd') + QChar(u'…'));
        QCOMPARE(summaries.first().participants, QStringList{QString(4096, u'h') + QChar(u'…')});
        const QList<Message> messages = reader.fetchMessages(summaries.first().chatIds);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().sender, QString(4096, u'h') + QChar(u'…'));
        QCOMPARE(messages.first().attachments.size(), 1);
        QCOMPARE(messages.first().attachments.first().originalFilename, QString(4096, u't') + QChar(u'…'));
        QCOMPARE(reader.fetchHandleCountries().keys(), QStringList{QString(4096, u'h') + QChar(u'…')});
    }

    // The cap counts characters as SQLite does: a pair of UTF-16 units is one character, never split.
    void capCountsWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("capped");
        QTest::newRow("short") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("at the cap") << QStringLiteral("abcd") << QStringLiteral("abcd");
        QTest::newRow("past the cap") << QStringLiteral("abcde") << QStringLiteral("abcd…");
        QTest::newRow("emoji within the cap") << QStringLiteral("😀😀😀😀") << QStringLiteral("😀😀😀😀");
        QTest::newRow("emoji past the cap") << QStringLiteral("😀😀😀😀😀") << QStringLiteral("😀😀😀😀…");
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) + QStringLiteral("abcd")
                                        << QString(QChar(0xD83D)) + QStringLiteral("abc…");
    }
    void capCountsWholeCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, capped);
        QCOMPARE(textcaps::capped(text, 4), capped);
        QCOMPARE(textcaps::capped(std::optional<QString>(), 4), std::optional<QString>());
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestTamperedDatabases)
#include "tst_tampereddatabases.moc"
