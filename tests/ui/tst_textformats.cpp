/*
 * Reads the .qml files of src/ui/qml as plain text, with no QML engine, and checks that text
 * elements declare textFormat and that menu items and tool tips show only translated literals.
 * blocksOf finds each element's opening line and gathers the characters at that element's own
 * brace depth, so nested elements and comments cannot satisfy the check. The data-driven test
 * proves that scan on small sources before the other two tests run it over the real files. Each
 * failure names the file, line and type.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include "common/testregistration.h"

// Qt Quick guesses a text's format, so a label left to guess renders a sender's markup and fetches
// its pictures. Every text element of the window declares its format, and every menu item or tool
// tip that shows more than a translated literal draws its text as plain text.
class TextFormatsTest : public QObject {
    Q_OBJECT

    struct Block {
        QString file;
        int line;
        QString type;
        QString body; // the element's own lines, nested elements removed
    };

    // Each element of the given types with the text of its own level.
    static QList<Block> blocksOf(const QString &file, const QString &source, const QRegularExpression &opening)
    {
        QList<Block> blocks;
        const QStringList lines = source.split(QLatin1Char('\n'));
        // Quoted strings collapse to "" so a brace or // inside a string neither shifts the depth
        // nor cuts the line short.
        static const QRegularExpression strings(QStringLiteral("\"(\\\\.|[^\"\\\\])*\""));
        // Applied after the strings are collapsed, so a // inside a string is gone before this
        // runs and cannot cut the line.
        static const QRegularExpression comments(QStringLiteral("//.*$"));
        // Every matching line starts its own scan, so a nested element is also reported as a block
        // of its own.
        for (int start = 0; start < lines.size(); ++start) {
            const QRegularExpressionMatch match = opening.match(lines.at(start));
            if (!match.hasMatch())
                continue;
            // The line is 1-based for the failure message, and captured(1) is the matched type
            // name.
            Block block{file, start + 1, match.captured(1), {}};
            int depth = 0;
            for (int i = start; i < lines.size(); ++i) {
                const QString code = QString(lines.at(i)).replace(strings, QStringLiteral("\"\"")).remove(comments);
                // Depth rises before a character is appended and falls after it, so the element's
                // own braces count at depth 1. For "Text { a Text { b } }" the body is "{ a Text
                // }", which keeps the outer braces and drops b.
                for (const QChar c : code) {
                    if (c == QLatin1Char('{'))
                        ++depth;
                    if (depth == 1)
                        block.body.append(c);
                    if (c == QLatin1Char('}'))
                        --depth;
                }
                block.body.append(QLatin1Char('\n'));
                // Ends at the line that closes the element. A one-line element ends on its first
                // line, and an unbalanced one runs to the end of the file.
                if (depth <= 0)
                    break;
            }
            blocks.append(block);
        }
        return blocks;
    }

    static QList<QPair<QString, QString>> qmlFiles()
    {
        QList<QPair<QString, QString>> files;
        // The folder comes from a literal pasted in at compile time, and only its top level is
        // listed. Files that fail to open are skipped.
        const QDir folder(QStringLiteral(QUORLIN_SOURCE_DIR "/src/ui/qml"));
        for (const QString &name : folder.entryList({QStringLiteral("*.qml")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                files.append({name, QString::fromUtf8(file.readAll())});
        }
        return files;
    }

private slots:
    void theScanFindsAnUndeclaredFormat_data()
    {
        QTest::addColumn<QString>("source");
        // The expected answer to whether the outer element's own body mentions textFormat.
        QTest::addColumn<bool>("declared");
        QTest::newRow("plain") << QStringLiteral("Text {\n    textFormat: Text.PlainText\n    text: name\n}") << true;
        QTest::newRow("one line") << QStringLiteral("Label { text: name; textFormat: Text.PlainText }") << true;
        QTest::newRow("guessed") << QStringLiteral("Label {\n    text: name\n}") << false;
        QTest::newRow("only a nested one declares it")
            << QStringLiteral("Text {\n    text: name\n    Text {\n        textFormat: Text.PlainText\n    }\n}") << false;
        QTest::newRow("only in a comment") << QStringLiteral("Text {\n    text: name // textFormat: Text.PlainText\n}")
                                           << false;
    }

    void theScanFindsAnUndeclaredFormat()
    {
        QFETCH(QString, source);
        QFETCH(bool, declared);
        static const QRegularExpression opening(QStringLiteral("^\\s*(Text|Label|TextEdit)\\s*\\{"));
        const QList<Block> blocks = blocksOf(QStringLiteral("case.qml"), source, opening);
        // The outer element opens first, so it is the first block.
        QVERIFY(!blocks.isEmpty());
        QCOMPARE(blocks.constFirst().body.contains(QStringLiteral("textFormat")), declared);
    }

    void everyTextDeclaresItsFormat()
    {
        static const QRegularExpression opening(QStringLiteral("^\\s*(Text|Label|TextEdit)\\s*\\{"));
        QStringList undeclared;
        int seen = 0;
        for (const auto &[name, source] : qmlFiles()) {
            for (const Block &block : blocksOf(name, source, opening)) {
                ++seen;
                if (!block.body.contains(QStringLiteral("textFormat")))
                    undeclared.append(QStringLiteral("%1:%2 %3").arg(block.file).arg(block.line).arg(block.type));
            }
        }
        // Guards against a wrong path that finds no files and so passes with nothing checked.
        QVERIFY2(seen > 50, "the window's QML files were not found");
        QVERIFY2(undeclared.isEmpty(), qPrintable(QStringLiteral("no textFormat: ") + undeclared.join(QStringLiteral(", "))));
    }

    // A menu item or an attached tool tip renders its text as it guesses; only translated
    // literals may be shown that way. Anything else goes through PlainMenuItem or PlainToolTip.
    void menuItemsAndToolTipsShowDataAsPlainText()
    {
        static const QRegularExpression opening(QStringLiteral("^\\s*(MenuItem)\\s*\\{"));
        // Reads only the first line of the body that begins with text:. The body's strings are
        // already collapsed, so qsTr("Copy") arrives as qsTr("").
        static const QRegularExpression text(QStringLiteral("^\\s*text\\s*:\\s*(.*)$"), QRegularExpression::MultilineOption);
        // Unanchored and run over the raw source of the whole file, so it catches ToolTip.text on
        // any element.
        static const QRegularExpression toolTip(QStringLiteral("ToolTip\\.text\\s*:\\s*(.*)$"),
                                                QRegularExpression::MultilineOption);
        // Only a lone qsTr call on one string passes, with an optional semicolon. qsTr("Open
        // %1").arg(name) fails.
        static const QRegularExpression literal(QStringLiteral("^qsTr\\(\"[^\"]*\"\\)\\s*;?\\s*$"));
        QStringList guessed;
        for (const auto &[name, source] : qmlFiles()) {
            for (const Block &block : blocksOf(name, source, opening)) {
                const QRegularExpressionMatch value = text.match(block.body);
                if (value.hasMatch() && !literal.match(value.captured(1).trimmed()).hasMatch())
                    guessed.append(QStringLiteral("%1:%2 MenuItem").arg(block.file).arg(block.line));
            }
            // Strings are kept here: the literal check reads them.
            for (auto it = toolTip.globalMatch(source); it.hasNext();) {
                const QRegularExpressionMatch value = it.next();
                if (!literal.match(value.captured(1).trimmed()).hasMatch())
                    guessed.append(QStringLiteral("%1 ToolTip.text: %2").arg(name, value.captured(1)));
            }
        }
        QVERIFY2(guessed.isEmpty(), qPrintable(QStringLiteral("shown as guessed: ") + guessed.join(QStringLiteral(", "))));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TextFormatsTest)
#include "tst_textformats.moc"
