/*
 * Checks AttachmentCopyIndex when it is given a record path apart from the copies folder. assign
 * picks a file name for each attachment key, save writes the record, and a later index reads it
 * back to skip copies already made and to number clashing names. A second test starts from an
 * index that keeps its record inside the folder and checks that the record moves to the given path
 * on save.
 */
#include "backup/attachmentcopyindex.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;

// A copy record kept outside the folder of copies: the folder holds only the copies, and a record
// an earlier version left in the folder moves out.
class TestCopyRecordPlace : public QObject {
    Q_OBJECT

private slots:
    void recordOutsideTheFolder()
    {
        QTemporaryDir home;
        const QString copies = home.filePath(QStringLiteral("export/attachments"));
        const QString record = home.filePath(QStringLiteral("cache/record.json"));
        QVERIFY(QDir().mkpath(copies));
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("cache"))));
        {
            // The inner block ends the first index before the folder is listed and a second index
            // reads the record.
            AttachmentCopyIndex index(copies, record);
            // The 3 matches the three bytes of abc that are written as the copy below.
            const AttachmentCopyIndex::Slot slot =
                index.assign(QStringLiteral("a.jpg"), {QStringLiteral("guid:1"), 3});
            QCOMPARE(slot.fileName, QStringLiteral("a.jpg"));
            quorlin::testing::writeBytes(copies + QStringLiteral("/a.jpg"), "abc");
            index.save();
        }
        // Hidden files are listed too, so a record written into the folder would show up here.
        QCOMPARE(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.jpg")});
        QVERIFY(QFileInfo::exists(record));

        // The next export finds its copy through the record; another attachment of that name is
        // numbered.
        AttachmentCopyIndex again(copies, record);
        // Same key as the one saved: the copy already exists, so nothing needs copying.
        QCOMPARE(again.assign(QStringLiteral("a.jpg"), {QStringLiteral("guid:1"), 3}).needsCopy, false);
        QCOMPARE(again.assign(QStringLiteral("a.jpg"), {QStringLiteral("guid:2"), 5}).fileName,
                 QStringLiteral("a (2).jpg"));
    }

    void earlierRecordMovesOut()
    {
        QTemporaryDir home;
        const QString copies = home.filePath(QStringLiteral("attachments"));
        quorlin::testing::writeBytes(copies + QStringLiteral("/a.jpg"), "abc");
        {
            // The one-argument index keeps its record inside the copies folder under
            // indexFileName.
            AttachmentCopyIndex inFolder(copies);
            QVERIFY(inFolder.assign(QStringLiteral("a.jpg"), {QStringLiteral("guid:1"), 3}).fileName ==
                    QStringLiteral("a (2).jpg")); // an unrecorded file is never replaced
            inFolder.save();
        }
        QVERIFY(QFileInfo::exists(copies + QLatin1Char('/') + AttachmentCopyIndex::indexFileName()));

        const QString record = home.filePath(QStringLiteral("record.json"));
        {
            AttachmentCopyIndex moved(copies, record);
            QCOMPARE(moved.assign(QStringLiteral("a.jpg"), {QStringLiteral("guid:1"), 3}).fileName,
                     QStringLiteral("a (2).jpg"));
            moved.save();
        }
        QVERIFY(QFileInfo::exists(record));
        QVERIFY(!QFileInfo::exists(copies + QLatin1Char('/') + AttachmentCopyIndex::indexFileName()));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCopyRecordPlace)
#include "tst_copyrecordplace.moc"
