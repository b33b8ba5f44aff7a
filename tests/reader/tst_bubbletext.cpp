#include "reader/bubbletext.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace quorlin;

namespace {

struct Fragment {
    QString text;
    QString href;
    bool highlighted = false;
};

// What a rich-text view makes of the markup: its fragments with their links and backgrounds.
QList<Fragment> fragmentsOf(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QList<Fragment> fragments;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            fragments.append({QStringLiteral("\n"), {}, false});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            fragments.append(
                {fragment.text(), format.anchorHref(), format.background().style() != Qt::NoBrush});
        }
    }
    return fragments;
}

QString plainTextOf(const QString &html)
{
    QString text;
    for (const Fragment &fragment : fragmentsOf(html))
        text += fragment.text;
    return text.replace(QChar::LineSeparator, QLatin1Char('\n'));
}

} // namespace

// A bubble's rich text shows exactly what the sender typed; only addresses and the search become markup.
class TestBubbleText : public QObject {
    Q_OBJECT

private slots:
    void messageFullOfHtmlShowsAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("tags") << QStringLiteral(
            "<b>bold</b> <i>it</i> <h1>big</h1> <table><tr><td>x</td></tr></table>");
        QTest::newRow("active content")
            << QStringLiteral("<img src=x onerror=alert(1)><script>alert(2)</script>"
                              "<a href=\"javascript:alert(3)\">click</a><style>*{display:none}</style>");
        QTest::newRow("entities") << QStringLiteral("&amp; &lt;b&gt; &#65; &nbsp; & < > \" '");
        QTest::newRow("lines and spaces") << QStringLiteral("first  line\nsecond\tline\n\nfourth");
        QTest::newRow("comment and CDATA") << QStringLiteral("<!-- hidden --><![CDATA[x]]>");
    }
    void messageFullOfHtmlShowsAsTyped()
    {
        QFETCH(QString, text);
        const QString html = bubbleRichText(text);
        QCOMPARE(plainTextOf(html), text);
        for (const Fragment &fragment : fragmentsOf(html))
            QVERIFY2(fragment.href.isEmpty(), qPrintable(fragment.href));
        QVERIFY(!html.contains(QLatin1String("<b>")) && !html.contains(QLatin1String("<img")) &&
                !html.contains(QLatin1String("<script")));
    }

    void addressesBecomeLinks()
    {
        const QString text =
            QStringLiteral("see https://example.com/a?b=1&c=2 or www.quorlin.app, mail ann@example.com; not "
                           "javascript:alert(1) <https://x.org/\"q>");
        const QString html = bubbleRichText(text);
        QCOMPARE(plainTextOf(html), text);
        QStringList hrefs;
        for (const Fragment &fragment : fragmentsOf(html)) {
            if (!fragment.href.isEmpty())
                hrefs << fragment.href + QLatin1Char('=') + fragment.text;
        }
        QCOMPARE(hrefs.first(),
                 QStringLiteral("https://example.com/a?b=1&c=2=https://example.com/a?b=1&c=2"));
        QVERIFY(hrefs.contains(QStringLiteral("http://www.quorlin.app=www.quorlin.app")));
        QVERIFY(hrefs.contains(QStringLiteral("mailto:ann@example.com=ann@example.com")));
        for (const QString &href : hrefs)
            QVERIFY2(!href.startsWith(QLatin1String("javascript")), qPrintable(href));
    }

    void searchIsHighlighted()
    {
        const QString text = QStringLiteral("Hello <hello> HELLO, see https://hello.example/");
        const QString html = bubbleRichText(text, QStringLiteral("hello"), QStringLiteral("#FFD60A"));
        QCOMPARE(plainTextOf(html), text);
        QStringList marked;
        bool linkedHighlight = false;
        for (const Fragment &fragment : fragmentsOf(html)) {
            if (fragment.highlighted)
                marked << fragment.text;
            linkedHighlight = linkedHighlight || (fragment.highlighted && !fragment.href.isEmpty());
        }
        QCOMPARE(marked, (QStringList{QStringLiteral("Hello"), QStringLiteral("hello"),
                                      QStringLiteral("HELLO"), QStringLiteral("hello")}));
        QVERIFY(linkedHighlight); // a match inside an address stays part of its link
        // A search for markup finds the characters, not tags.
        const QString tagged = bubbleRichText(QStringLiteral("a <b> c"), QStringLiteral("<b>"));
        QCOMPARE(plainTextOf(tagged), QStringLiteral("a <b> c"));
        QVERIFY(tagged.contains(QLatin1String("&lt;b&gt;</span>")));
    }

    void emptyText() { QCOMPARE(plainTextOf(bubbleRichText(QString(), QStringLiteral("x"))), QString()); }
};

QTEST_MAIN(TestBubbleText)
#include "tst_bubbletext.moc"
