#include "common/testregistration.h"
#include "reader/bytekey.h"

#include <QHash>
#include <QTest>

using namespace quorlin;

// Keys made of database bytes: equal bytes find each other whether owned or viewed, and bytes that
// differ (even by a trailing zero, which the short keys' padding could hide) never do.
class ByteKeyTest : public QObject {
    Q_OBJECT

private slots:
    void keysFindOnlyTheirOwnBytes_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("looked");
        QTest::addColumn<bool>("found");
        const QByteArray zeroed("ab\0", 3);
        QTest::newRow("empty") << QByteArray() << QByteArray("") << true;
        QTest::newRow("phone number") << QByteArray("+15550100") << QByteArray("+15550100") << true;
        QTest::newRow("fifteen bytes")
            << QByteArray("123456789012345") << QByteArray("123456789012345") << true;
        QTest::newRow("a guid") << QByteArray("9F3A1C2B-0000-4000-8000-000000000001")
                                << QByteArray("9F3A1C2B-0000-4000-8000-000000000001") << true;
        QTest::newRow("trailing zero") << QByteArray("ab") << zeroed << false;
        QTest::newRow("zero against empty") << QByteArray() << QByteArray("\0", 1) << false;
        QTest::newRow("one byte apart") << QByteArray("g1") << QByteArray("g2") << false;
        QTest::newRow("prefix of a long key")
            << QByteArray("9F3A1C2B-0000-4000") << QByteArray("9F3A1C2B-0000-4000-8000") << false;
    }
    void keysFindOnlyTheirOwnBytes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, looked);
        QFETCH(bool, found);
        QHash<ByteKey, int> keys;
        keys.insert(ByteKey{stored}, 1);
        // Many neighbours, so a lookup meets other keys on its way.
        for (int i = 0; i < 500; ++i)
            keys.insert(ByteKey{QByteArray::number(i)}, 2);
        QCOMPARE(keys.value(ByteKey::viewing(looked)) == 1, found);
        QCOMPARE(keys.value(ByteKey{looked}) == 1, found);
        if (found)
            QCOMPARE(qHash(ByteKey::viewing(looked), 7), qHash(ByteKey{stored}, 7));
    }
};

QUORLIN_TEST_GUILESS_MAIN(ByteKeyTest)
#include "tst_bytekey.moc"
