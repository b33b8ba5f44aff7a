#include "common/testregistration.h"
#include "snapshot/exportnames.h"

#include <QTest>

using namespace quorlin;

// Conversation titles as file names that every common file system takes, and their numbering.
class TestExportNames : public QObject {
    Q_OBJECT

private slots:
    void safeNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Maya Chen"
                               << "Maya Chen";
        QTest::newRow("slash and colon") << "Trip 5/12: Lisbon"
                                         << "Trip 5-12- Lisbon";
        QTest::newRow("every forbidden sign") << "a\\b*c?d\"e<f>g|h"
                                              << "a-b-c-d-e-f-g-h";
        QTest::newRow("emoji kept") << QStringLiteral("Hikers \U0001F3D4\uFE0F\U0001F60A")
                                    << QStringLiteral("Hikers \U0001F3D4\uFE0F\U0001F60A");
        QTest::newRow("control characters") << "line\none\ttab\x1b[31m"
                                            << "line one tab [31m";
        QTest::newRow("trailing dots and spaces") << "Notes. . .  "
                                                  << "Notes";
        QTest::newRow("leading dot would hide") << ".quorlin-export.json"
                                                << "quorlin-export.json";
        QTest::newRow("nothing left") << " ... "
                                      << "Conversation";
        QTest::newRow("empty") << ""
                               << "Conversation";
        QTest::newRow("reserved device name") << "CON"
                                              << "CON_";
        QTest::newRow("reserved with extension") << "nul.txt"
                                                 << "nul.txt_";
        QTest::newRow("not reserved") << "Console"
                                      << "Console";
    }

    void safeNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(safeExportName(title), name);
    }

    // A long title is cut between characters, never inside an emoji, and leaves room for a suffix.
    void longTitle()
    {
        const QString title = QString(150, QLatin1Char('a')) + QString(40, QChar(0x00E9)) +
                              QStringLiteral("\U0001F600").repeated(20);
        const QString name = safeExportName(title);
        QVERIFY(name.toUtf8().size() <= 200);
        QVERIFY(name.startsWith(QString(150, QLatin1Char('a'))));
        QVERIFY(!name.at(name.size() - 1).isHighSurrogate());
        QVERIFY(title.startsWith(name));
    }

    void numbering()
    {
        ExportNamePool pool;
        QVERIFY(pool.take(QStringLiteral("index.html")));
        QCOMPARE(pool.claim(QStringLiteral("Maya Chen")), QStringLiteral("Maya Chen"));
        QCOMPARE(pool.claim(QStringLiteral("MAYA CHEN")), QStringLiteral("MAYA CHEN (2)"));
        QCOMPARE(pool.claim(QStringLiteral("maya chen")), QStringLiteral("maya chen (3)"));
        QCOMPARE(pool.claim(QStringLiteral("Index.HTML")), QStringLiteral("Index.HTML (2)"));
        // Composed and decomposed accents are the same name.
        QCOMPARE(pool.claim(QStringLiteral("Ren\u00E9")), QStringLiteral("Ren\u00E9"));
        QCOMPARE(pool.claim(QStringLiteral("Rene\u0301")), QStringLiteral("Rene\u0301 (2)"));
        QVERIFY(pool.isTaken(QStringLiteral("maya chen (2)")));
        QVERIFY(!pool.isTaken(QStringLiteral("Maya Chen (4)")));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestExportNames)
#include "tst_exportnames.moc"
