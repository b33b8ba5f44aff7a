#include "reader/smsreaderservice.h"
#include "sample/smsdatabasebuilder.h"
#include "support/sqlitedatabase.h"
#include "common/testregistration.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

using Countries = QHash<QString, QString>;
Q_DECLARE_METATYPE(Countries)

class TestHandleCountries : public QObject {
    Q_OBJECT

private slots:
    void handlesWithTheirCountries_data()
    {
        QTest::addColumn<QStringList>("changes"); // statements run on the written database
        QTest::addColumn<Countries>("expected");

        QTest::newRow("as the phone writes them")
            << QStringList{}
            << Countries{{"+14155550132", "us"}, {"maya@example.com", "us"}, {"+447700900123", "us"}};
        QTest::newRow("other and missing countries")
            << QStringList{"UPDATE handle SET country = 'gb' WHERE id = '+447700900123'",
                           "UPDATE handle SET country = NULL WHERE id = 'maya@example.com'"}
            << Countries{{"+14155550132", "us"}, {"maya@example.com", ""}, {"+447700900123", "gb"}};
        QTest::newRow("one address on two services, one with a country")
            << QStringList{"UPDATE handle SET country = NULL WHERE ROWID = 1",
                           "INSERT INTO handle (id, country, service) VALUES ('+14155550132', 'us', 'RCS')"}
            << Countries{{"+14155550132", "us"}, {"maya@example.com", "us"}, {"+447700900123", "us"}};
        QTest::newRow("a layout without the column")
            << QStringList{"ALTER TABLE handle DROP COLUMN country"}
            << Countries{{"+14155550132", ""}, {"maya@example.com", ""}, {"+447700900123", ""}};
    }

    void handlesWithTheirCountries()
    {
        QFETCH(QStringList, changes);
        QFETCH(Countries, expected);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sms.db"));
        SmsDatabaseBuilder builder;
        builder.addHandle(QStringLiteral("+14155550132"));
        builder.addHandle(QStringLiteral("maya@example.com"));
        builder.addHandle(QStringLiteral("+447700900123"), QStringLiteral("SMS"));
        builder.writeTo(path);
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::readWrite);
            for (const QString &change : changes)
                db.execute(change);
        }

        const SMSReaderService reader(path);
        QCOMPARE(reader.fetchHandleCountries(), expected);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestHandleCountries)
#include "tst_handlecountries.moc"
