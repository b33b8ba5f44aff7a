#include "reader/messagebody.h"
#include "reader/smsreaderservice.h"
#include "sample/smsdatabasebuilder.h"
#include "support/sqlitedatabase.h"
#include "common/testregistration.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;
using namespace std::chrono_literals;

// A Messages database is untrusted: a view in place of a table must not hang the reader, and a
// huge archived body must not cost memory far beyond its size.
class TestHostileMessages : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void cleanup() { SqliteDatabase::setStatementBudget(SqliteDatabase::defaultStatementBudget); }

    void endlessViewEndsWithAnError()
    {
        SmsDatabaseBuilder builder;
        const qint64 handle = builder.addHandle(QStringLiteral("+15550001"));
        builder.addChat(
            {QStringLiteral("iMessage;-;+15550001"), QStringLiteral("+15550001"), {}, {}, {}, {handle}});
        const QString path = m_dir.filePath(QStringLiteral("sms.db"));
        builder.writeTo(path);
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::readWrite);
            db.execute(QStringLiteral("DROP TABLE chat_message_join;\n"
                                      "CREATE VIEW chat_message_join AS WITH RECURSIVE r(n) AS (SELECT 1 "
                                      "UNION ALL SELECT n + 1 FROM r)\n"
                                      "SELECT 1 AS chat_id, n AS message_id, 0 AS message_date FROM r;"));
        }
        SqliteDatabase::setStatementBudget(300ms);
        QElapsedTimer timer;
        timer.start();
        try {
            static_cast<void>(SMSReaderService(path).fetchChatSummaries());
            QFAIL("the endless view ended");
        } catch (const QuorlinError &error) {
            QVERIFY2(error.description().contains(QLatin1String("sms.db")), qPrintable(error.description()));
        }
        QVERIFY(timer.elapsed() < 20000);
    }

    // A typed-stream body holding one string of `length` bytes, each character `unit`.
    static QByteArray typedStreamBody(const QByteArray &prefix, const QByteArray &unit, qint64 count)
    {
        const qint64 length = unit.size() * count;
        QByteArray body = prefix + "+\x82";
        for (int k = 0; k < 4; ++k)
            body.append(char((length >> (8 * k)) & 0xFF));
        return body + unit.repeated(count) + "\x86\x84";
    }

    void hugeBodyIsCutAtFourMebibytes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("unit");
        const qint64 cap = 4 * 1024 * 1024;
        QTest::newRow("ASCII, 10 MiB")
            << typedStreamBody("streamtyped", "a", 10 * 1024 * 1024) << QStringLiteral("a");
        // Header of 13 bytes plus the 6 of the marker: the cap falls inside a two-byte character.
        QTest::newRow("two-byte characters cut in the middle")
            << typedStreamBody("streamtyped\x81\x01", "\xC3\xA9", cap) << QStringLiteral("é");
        QTest::newRow("four-byte characters")
            << typedStreamBody("streamtyped", "\xF0\x9F\x98\x80", cap) << QStringLiteral("😀");
    }
    void hugeBodyIsCutAtFourMebibytes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, unit);
        const QString text = bodyText(std::nullopt, body);
        QVERIFY(text.endsWith(QChar(u'…')));
        const QString kept = text.chopped(1);
        QVERIFY(kept.size() > 0);
        QCOMPARE(kept.size() % unit.size(), 0);
        QCOMPARE(kept, unit.repeated(kept.size() / unit.size()));
        const qint64 bytes = kept.toUtf8().size();
        QVERIFY(bytes <= 4 * 1024 * 1024);
        QVERIFY(bytes > 4 * 1024 * 1024 - 32);
    }

    void bodyUpToTheCapIsWhole()
    {
        const QByteArray body = typedStreamBody("streamtyped", "b", 4 * 1024 * 1024 - 64);
        QVERIFY(body.size() <= 4 * 1024 * 1024);
        QCOMPARE(bodyText(std::nullopt, body), QString(4 * 1024 * 1024 - 64, u'b'));
    }

    void hugeBodyRunningPastItsEndGivesNothing()
    {
        QByteArray body = typedStreamBody("streamtyped", "a", 5 * 1024 * 1024);
        body.chop(1024 * 1024); // the declared length now runs past the end
        QCOMPARE(bodyText(std::nullopt, body), QString());
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestHostileMessages)
#include "tst_hostilemessages.moc"
