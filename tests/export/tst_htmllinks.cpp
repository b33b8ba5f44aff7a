#include "export/exportoptions.h"
#include "export/htmlwriter.h"
#include "support/htmlescape.h"
#include "exportfixtures.h"
#include "common/testregistration.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrl>

using namespace quorlin;
using namespace quorlin::testing;

// Attachment links in the HTML page must name exactly the file beside the page, whatever the name.
class TestHtmlLinks : public QObject {
    Q_OBJECT

    static QString htmlUnescape(QString text)
    {
        return text.replace(QStringLiteral("&#39;"), QStringLiteral("'"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }

private slots:
    void linksNameTheirOwnFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Attachment::Kind>("kind");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("space") << QStringLiteral("my photo.jpeg") << Attachment::Kind::image
                               << QStringLiteral("attachments/my%20photo.jpeg");
        QTest::newRow("fragment") << QStringLiteral("a#b.png") << Attachment::Kind::image
                                  << QStringLiteral("attachments/a%23b.png");
        QTest::newRow("query") << QStringLiteral("c?d.png") << Attachment::Kind::sticker
                               << QStringLiteral("attachments/c%3Fd.png");
        QTest::newRow("percent") << QStringLiteral("%49MG_0412.jpeg") << Attachment::Kind::image
                                 << QStringLiteral("attachments/%2549MG_0412.jpeg");
        QTest::newRow("quotes") << QStringLiteral("it's \"here\".pdf") << Attachment::Kind::other
                                << QStringLiteral("attachments/it%27s%20%22here%22.pdf");
        QTest::newRow("non-ASCII") << QStringLiteral("Café 🎉.mov") << Attachment::Kind::video
                                   << QStringLiteral("attachments/Caf%C3%A9%20%F0%9F%8E%89.mov");
        QTest::newRow("markup") << QStringLiteral("<b>&amp;.m4a") << Attachment::Kind::audio
                                << QStringLiteral("attachments/%3Cb%3E%26amp%3B.m4a");
    }
    void linksNameTheirOwnFile()
    {
        QFETCH(QString, name);
        QFETCH(Attachment::Kind, kind);
        QFETCH(QString, encoded);
        Chat chat = oneToOneChat();
        Message sent = message(Message::Direction::out, QStringLiteral("see"));
        sent.attachments = {attachment(name, kind)};
        chat.items = {sent};
        const QString page = renderHTML(chat, ExportOptions(), [](const Attachment &attachment) {
            return QStringLiteral("attachments/") + attachment.originalFilename;
        });
        const QRegularExpression link(QStringLiteral("(?:href|src)='([^']*)'"));
        const QRegularExpressionMatch match = link.match(page);
        QVERIFY2(match.hasMatch(), qPrintable(page));
        const QString href = htmlUnescape(match.captured(1));
        QCOMPARE(href, encoded);
        // A browser resolving the link from the page reaches exactly that file.
        const QUrl pageUrl = QUrl::fromLocalFile(QStringLiteral("/export/chat.html"));
        QCOMPARE(pageUrl.resolved(QUrl(href, QUrl::StrictMode)).toLocalFile(),
                 QStringLiteral("/export/attachments/") + name);
        // The name shown to the reader stays as it was, HTML-escaped only.
        if (kind == Attachment::Kind::other)
            QVERIFY(page.contains(htmlEscape(name) + QStringLiteral("</a>")));
    }

    void percentEncodedPathKeepsSeparators()
    {
        QCOMPARE(percentEncodedPath(QStringLiteral("attachments/a b/c")),
                 QStringLiteral("attachments/a%20b/c"));
        QCOMPARE(percentEncodedPath(QString()), QString());
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestHtmlLinks)
#include "tst_htmllinks.moc"
