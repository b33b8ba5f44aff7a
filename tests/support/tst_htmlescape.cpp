#include "support/htmlescape.h"
#include "common/testregistration.h"

#include <QTest>

using namespace quorlin;

Q_DECLARE_METATYPE(quorlin::HtmlLineBreaks)

class TestHtmlEscape : public QObject {
    Q_OBJECT

private slots:
    void escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<HtmlLineBreaks>("breaks");
        QTest::addColumn<QString>("expected");
        const auto keep = HtmlLineBreaks::keep;
        const auto asBreaks = HtmlLineBreaks::asBreaks;
        QTest::newRow("the five") << QStringLiteral("a & <b> \"c\" 'd' &amp;") << keep
                                  << QStringLiteral("a &amp; &lt;b&gt; &quot;c&quot; &#39;d&#39; &amp;amp;");
        QTest::newRow("plain") << QStringLiteral("plain") << keep << QStringLiteral("plain");
        QTest::newRow("empty") << QString() << asBreaks << QString();
        QTest::newRow("a tag stays text") << QStringLiteral("<img src=\"http://x/\">") << asBreaks
                                          << QStringLiteral("&lt;img src=&quot;http://x/&quot;&gt;");
        QTest::newRow("lines kept") << QStringLiteral("one\r\ntwo") << keep << QStringLiteral("one\r\ntwo");
        QTest::newRow("lines as breaks") << QStringLiteral("one\r\ntwo\n") << asBreaks
                                         << QStringLiteral("one<br>two<br>");
        QTest::newRow("only a carriage return") << QStringLiteral("\r") << asBreaks << QString();
        QTest::newRow("emoji and CJK") << QStringLiteral("👍 <漢字>") << keep << QStringLiteral("👍 &lt;漢字&gt;");
    }
    void escapes()
    {
        QFETCH(QString, text);
        QFETCH(HtmlLineBreaks, breaks);
        QFETCH(QString, expected);
        QCOMPARE(htmlEscape(text, breaks), expected);
        QString appended = QStringLiteral(">");
        appendHtmlEscaped(appended, text, breaks);
        QCOMPARE(appended, QStringLiteral(">") + expected);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestHtmlEscape)
#include "tst_htmlescape.moc"
