#include "common/testregistration.h"

#include "ui/theme.h"
#include "ui/windowprogram.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace quorlin::ui;

namespace {

// How many pixels of the text drawn black on white come out in colour.
int colouredPixels(const QString &text)
{
    QImage image(160, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(Theme::font(48));
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            coloured += QColor(image.pixel(x, y)).hsvSaturation() > 80 ? 1 : 0;
    return coloured;
}

} // namespace

class TypefacesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useColourEmoji(); }

    // Text in the desktop's sans-serif (fontconfig's choice here), not a fixed family.
    void textIsInTheDesktopsSansSerif()
    {
        const QFontInfo shown(Theme::font(13));
        QCOMPARE(shown.family(), QStringLiteral("Noto Sans"));
        QVERIFY(Theme::font(13).families().contains(QLatin1String(colourEmojiFamily)));
    }

    // Emoji that the text font also has in outline are drawn in colour when the sender asked for
    // emoji presentation, as the phone draws them.
    void emojiDrawInColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("sun with the emoji selector") << QStringLiteral("\u2600\uFE0F") << true;
        QTest::newRow("red heart with the selector") << QStringLiteral("\u2764\uFE0F") << true;
        QTest::newRow("face") << QStringLiteral("\U0001F600") << true;
        QTest::newRow("letters") << QStringLiteral("Abc") << false;
        QTest::newRow("digits") << QStringLiteral("123") << false;
    }
    void emojiDrawInColour()
    {
        QFETCH(QString, text);
        QFETCH(bool, coloured);
        const int pixels = colouredPixels(text);
        QVERIFY2(coloured ? pixels > 100 : pixels == 0, qPrintable(QString::number(pixels)));
    }
};

QUORLIN_TEST_MAIN(TypefacesTest)
#include "tst_typefaces.moc"
