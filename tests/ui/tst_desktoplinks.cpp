#include "common/testregistration.h"
#include "ui/desktop.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>

// A tapped link of a message goes to the desktop only when it is a web, mail or telephone address.
// The desktop's openers are stood in for by handlers that record what reaches them.
class DesktopLinksTest : public QObject {
    Q_OBJECT

public slots:
    void record(const QUrl &url) { m_opened.append(url.toString()); }

private:
    QStringList m_opened;
    const QStringList m_schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                QStringLiteral("tel"), QStringLiteral("smb"), QStringLiteral("file"),
                                QStringLiteral("ftp"), QStringLiteral("javascript"), QStringLiteral("sms")};

private slots:
    void initTestCase()
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "record");
    }

    void cleanupTestCase()
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    void init() { m_opened.clear(); }

    void onlyWebMailAndTelephoneOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << QStringLiteral("https://example.com/trail-map") << true;
        QTest::newRow("http in capitals") << QStringLiteral("HTTP://Example.com/") << true;
        QTest::newRow("mail") << QStringLiteral("mailto:bob@example.com") << true;
        QTest::newRow("telephone") << QStringLiteral("tel:+14155550132") << true;
        QTest::newRow("file share") << QStringLiteral("smb://files.example.com/share") << false;
        QTest::newRow("local file") << QStringLiteral("file://localhost/etc/passwd") << false;
        QTest::newRow("local path") << QStringLiteral("/etc/passwd") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://files.example.com/a") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("text message") << QStringLiteral("sms:+15550001111") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not an address") << QStringLiteral("http://exa mple.com") << false;
    }

    void onlyWebMailAndTelephoneOpen()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QCOMPARE(quorlin::ui::Desktop::openLink(address), opens);
        QCOMPARE(m_opened.size(), opens ? 1 : 0);
    }
};

QUORLIN_TEST_MAIN(DesktopLinksTest)
#include "tst_desktoplinks.moc"
