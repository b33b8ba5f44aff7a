#include "common/testregistration.h"
#include "ui/iconnames.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace quorlin::ui;

// Every designed symbol has an icon of the Breeze theme, and that icon draws.
class IconsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { configureIconTheme(); }

    void everyIconOfTheTableResolves()
    {
        QVERIFY(!symbolIcons().empty());
        QSet<QString> symbols;
        for (const SymbolIcon &entry : symbolIcons()) {
            const QString name = QString::fromLatin1(entry.themeIcon);
            QVERIFY2(!symbols.contains(QString::fromLatin1(entry.symbol)), entry.symbol);
            symbols.insert(QString::fromLatin1(entry.symbol));
            QVERIFY2(QIcon::hasThemeIcon(name), qPrintable(name + QStringLiteral(" is not in the theme")));
            // Drawing it needs Qt's SVG icon engine.
            const QPixmap pixmap = QIcon::fromTheme(name).pixmap(16, 16);
            QVERIFY2(!pixmap.isNull(), qPrintable(name + QStringLiteral(" does not draw")));
        }
    }

    void everySymbolOfTheDesignIsInTheTable_data()
    {
        QTest::addColumn<QString>("symbol");
        for (const char *symbol :
             {"plus", "arrow.clockwise", "iphone", "iphone.gen3", "lock.fill", "exclamationmark.triangle.fill",
              "exclamationmark.triangle", "bubble.left", "folder", "trash", "envelope", "message", "paperclip",
              "person.2.fill", "photo", "play.circle.fill", "play.rectangle.fill", "waveform", "doc", "link",
              "square.and.arrow.up", "xmark.circle.fill", "arrow.counterclockwise", "calendar", "gearshape",
              "arrow.down", "hand.draw", "pencil.tip", "face.smiling", "app.badge", "xmark", "checkmark",
              "largecircle.fill.circle", "circle", "chevron.right", "chevron.down", "chevron.up", "lock.iphone",
              "doc.richtext", "tablecells", "doc.text", "checkmark.circle.fill", "externaldrive", "info.circle",
              "message.fill", "magnifyingglass"})
            QTest::newRow(symbol) << QString::fromLatin1(symbol);
    }

    void everySymbolOfTheDesignIsInTheTable()
    {
        QFETCH(QString, symbol);
        const QString name = themeIconForSymbol(symbol);
        QVERIFY(!name.isEmpty());
        QVERIFY(QIcon::hasThemeIcon(name));
    }

    void everySymbolTheViewsNameIsInTheTable()
    {
        // The views name symbols as `symbol: "..."` or `Icons.name("...")`.
        const QRegularExpression named(QStringLiteral(R"re((?:symbol:\s*|Icons\.name\()\s*"([a-z0-9.]+)")re"));
        const QStringList files = QDir(QStringLiteral(":/Quorlin")).entryList({QStringLiteral("*.qml")});
        QVERIFY(!files.isEmpty());
        int found = 0;
        for (const QString &fileName : files) {
            QFile file(QStringLiteral(":/Quorlin/") + fileName);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = named.globalMatch(text); match.hasNext();) {
                const QString symbol = match.next().captured(1);
                ++found;
                QVERIFY2(!themeIconForSymbol(symbol).isEmpty(), qPrintable(fileName + QStringLiteral(": ") + symbol));
            }
        }
        QVERIFY(found > 0);
    }

    void anUnknownSymbolGivesNoIconAndAWarning()
    {
        QTest::ignoreMessage(QtWarningMsg, "Quorlin has no icon for the symbol \"no.such.symbol\"");
        QVERIFY(themeIconForSymbol(QStringLiteral("no.such.symbol")).isEmpty());
        QVERIFY(themeIconForSymbol(QString()).isEmpty());
        QCOMPARE(Icons().name(QStringLiteral("plus")), QStringLiteral("list-add"));
    }
};

QUORLIN_TEST_MAIN(IconsTest)
#include "tst_icons.moc"
