/*
 * Feeds crafted binary and XML property lists to `isBackupEncrypted` and
 * `PropertyListFile::readDictionary`, requiring both to refuse each one within a time bound.
 * Binary and XML inputs are generated by helper functions. A second group of inputs checks that
 * ordinary Apple-style XML lists still pass `xmlPlistWithinLimits` and are read. The limits of
 * `xmlPlistWithinLimits` are probed through its optional arguments.
 */
#include "backup/backupmanifestencryption.h"
#include "backup/propertylistfile.h"
#include "common/testregistration.h"
#include "support/xmlplistshape.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;

// Backup property lists come from outside: crafted ones must neither hang nor crash the readers.
class TestHostilePlist : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes `bytes` to a file in the shared temporary folder and returns its full path; `qFatal`
    // aborts the whole test program if the file cannot be opened. The file is closed when `file`
    // goes out of scope on return, before any reader opens the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write");
        file.write(bytes);
        return file.fileName();
    }

    // A binary list nesting one array inside the next, `depth` times.
    static QByteArray deeplyNested(int depth)
    {
        // File offsets of each object; the first object starts at 8, right after the `bplist00`
        // header.
        QList<int> positions;
        // Object refs are 4 bytes wide so any depth fits.
        QByteArray body;
        // Object i is a one-element array whose 4-byte big-endian reference points to object i+1;
        // the last is an empty array. For depth 3 the body is A1 00000001 A1 00000002 A0, at
        // offsets 8, 13 and 18.
        for (int i = 0; i < depth; ++i) {
            positions << 8 + body.size();
            if (i + 1 < depth) {
                body.append(char(0xA1));
                const quint32 ref = quint32(i + 1);
                body.append(char(ref >> 24)).append(char(ref >> 16)).append(char(ref >> 8)).append(char(ref));
            } else {
                body.append(char(0xA0));
            }
        }
        QByteArray bytes = "bplist00" + body;
        // The offset table starts right after the objects; for depth 3 this is 8 + 11 = 19.
        const quint64 tableOffset = quint64(bytes.size());
        for (int position : positions) {
            const quint32 p = quint32(position);
            bytes.append(char(p >> 24)).append(char(p >> 16)).append(char(p >> 8)).append(char(p));
        }
        // The 32-byte binary plist trailer. Bytes 8–15 hold the object count and bytes 24–31 the
        // table offset, both big-endian. Bytes 16–23 stay zero, so object 0, the outermost array,
        // is the top object.
        QByteArray trailer(32, '\0');
        trailer[6] = 4; // offset size
        trailer[7] = 4; // ref size
        for (int i = 0; i < 8; ++i) {
            trailer[8 + i] = char(quint64(depth) >> (56 - 8 * i));
            trailer[24 + i] = char(tableOffset >> (56 - 8 * i));
        }
        return bytes + trailer;
    }

    // An XML list whose dictionary says the backup is encrypted, wrapped in `depth` arrays.
    static QByteArray xmlNested(int depth)
    {
        // With any depth above zero the top-level value is an array, not a dictionary, so the
        // `IsEncrypted` key is out of a dictionary reader's reach.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
               QByteArray("<array>").repeated(depth) + "<dict><key>IsEncrypted</key><true/></dict>" +
               QByteArray("</array>").repeated(depth) + "</plist>";
    }

    static QByteArray xmlEncryptedWith(const QByteArray &doctype, const QByteArray &value)
    {
        // `doctype` and `value` are inserted as raw bytes, so a row can carry a DTD, entity
        // references or markup inside the `Name` string.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype +
               "\n<plist version=\"1.0\"><dict><key>IsEncrypted</key><true/><key>Name</key><string>" + value +
               "</string></dict></plist>";
    }

private slots:
    void hostileListsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A seed file from the fuzz corpus, found relative to `QUORLIN_FAKES_DIR`; `QVERIFY` fails
        // the data function if it is missing.
        QFile sharing(QStringLiteral(QUORLIN_FAKES_DIR "/../../fuzz/seeds/keyedarchive/sharing.bplist"));
        QVERIFY(sharing.open(QIODevice::ReadOnly));
        QTest::newRow("shared references") << sharing.readAll();
        QTest::newRow("deep nesting") << deeplyNested(200000);
        QTest::newRow("header only") << QByteArray("bplist00");
        QTest::newRow("garbage") << QByteArray(5000, '\x7f');
        QTest::newRow("XML nested 300000 deep") << xmlNested(300000);
        // Depth 256 needs 259 levels: plist, 256 arrays, dict and key. The same count passes for
        // depth 200 in `ordinaryXmlListsAreRead_data`, so the default depth limit lies between 203
        // and 258.
        QTest::newRow("XML nested just past the limit") << xmlNested(256);
        const QByteArray laughs =
            "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>";
        // Each entity is eight of the previous one, so `&d;` is 10 × 8 × 8 × 8 = 5120 characters
        // and the four references come to 20480.
        QTest::newRow("XML entity expansion") << xmlEncryptedWith(laughs, "&d;&d;&d;&d;");
        // Even an empty internal subset is refused.
        QTest::newRow("XML internal subset") << xmlEncryptedWith("<!DOCTYPE plist [ ]>", "x");
        QTest::newRow("XML external entity")
            << xmlEncryptedWith("<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>", "&e;");
        QTest::newRow("XML undeclared entity") << xmlEncryptedWith(QByteArray(), "&e;");
        QTest::newRow("XML not well-formed") << xmlEncryptedWith(QByteArray(), "<b>");
    }
    void hostileListsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        const QString path = write(QStringLiteral("list.plist"), bytes);
        QElapsedTimer timer;
        timer.start();
        // Both readers must refuse every row; the timer covers both calls, so a hang in either
        // fails the 20-second bound.
        QCOMPARE(isBackupEncrypted(path), false);
        QVERIFY(!PropertyListFile::readDictionary(path));
        QVERIFY2(timer.elapsed() < 20000, "reading a hostile list took too long");
    }

    // The checks refuse only what is hostile: real lists, with the usual DOCTYPE and escapes, pass.
    void ordinaryXmlListsAreRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The standard DOCTYPE, together with predefined and numeric character references in the
        // value, must not trip the checks.
        const QByteArray apple = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
        QTest::newRow("Apple DOCTYPE") << xmlEncryptedWith(apple, "Anna&apos;s &amp; Ben&#8217;s");
        QTest::newRow("no DOCTYPE") << xmlEncryptedWith(QByteArray(), "&lt;plain&gt;");
        QTest::newRow("nested 200 deep") << xmlNested(200);
    }
    void ordinaryXmlListsAreRead()
    {
        QFETCH(QByteArray, bytes);
        // Every ordinary row, including the 200-deep one, passes the default limits.
        QVERIFY(xmlPlistWithinLimits(bytes));
        const QString path = write(QStringLiteral("list.plist"), bytes);
        const bool nested = bytes.contains("<array>");
        // Rows with an array on top pass the limits yet are no dictionary, so both readers return
        // false for them while the flat rows read `IsEncrypted` as true.
        QCOMPARE(isBackupEncrypted(path), !nested);
        QCOMPARE(bool(PropertyListFile::readDictionary(path)), !nested);
        if (!nested)
            QCOMPARE(PropertyListFile::readDictionary(path)->boolean("IsEncrypted"),
                     std::optional<bool>(true));
    }

    void xmlLimitsAreParameters()
    {
        const QByteArray list = xmlNested(10);
        // The second argument bounds nesting depth: xmlNested(10) reaches depth 13, so 13 passes
        // and 12 fails.
        QVERIFY(xmlPlistWithinLimits(list, 13)); // plist, ten arrays, dict, key
        QVERIFY(!xmlPlistWithinLimits(list, 12));
        // The third argument passes at 14 and fails at 13; the list has 14 elements: plist, ten
        // arrays, dict, key and true.
        QVERIFY(xmlPlistWithinLimits(list, 256, 14));
        QVERIFY(!xmlPlistWithinLimits(list, 256, 13));
        // The fourth argument is an inclusive size bound: exactly the list's byte length passes,
        // one byte less fails.
        QVERIFY(xmlPlistWithinLimits(list, 256, 1000, list.size()));
        QVERIFY(!xmlPlistWithinLimits(list, 256, 1000, list.size() - 1));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestHostilePlist)
#include "tst_hostileplist.moc"
