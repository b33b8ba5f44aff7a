#include "common/testregistration.h"

#include "ui/platformtheme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin::ui;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class PlatformThemeTest : public QObject {
    Q_OBJECT

private slots:
    void theDesktopsOwnChooserIsPreferred_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("desktops");
        QTest::addColumn<bool>("portal");
        QTest::addColumn<QStringList>("plugins");
        QTest::addColumn<QString>("expected"); // empty: leave Qt's choice alone

        const QStringList both{"xdgdesktopportal", "gtk3"};
        QTest::newRow("the user's choice stands") << "kde"
                                                  << "GNOME" << true << both << "";
        QTest::newRow("KDE loads its own") << ""
                                           << "KDE" << true << both << "";
        QTest::newRow("portal with a chooser") << ""
                                               << "sway" << true << both << "xdgdesktopportal";
        QTest::newRow("portal on GNOME") << ""
                                         << "ubuntu:GNOME" << true << both << "xdgdesktopportal";
        QTest::newRow("GNOME without portal") << ""
                                              << "ubuntu:GNOME" << false << both << "gtk3";
        QTest::newRow("Cinnamon without portal") << ""
                                                 << "X-Cinnamon" << false << both << "gtk3";
        QTest::newRow("portal plugin missing") << ""
                                               << "GNOME" << true << QStringList{"gtk3"} << "gtk3";
        QTest::newRow("nothing installed") << ""
                                           << "GNOME" << true << QStringList{} << "";
        QTest::newRow("other desktop, no portal") << ""
                                                  << "i3" << false << both << "";
        QTest::newRow("no desktop at all") << ""
                                           << "" << false << both << "";
        QTest::newRow("blank request counts as none") << "  "
                                                      << "i3" << true << both << "xdgdesktopportal";
    }
    void theDesktopsOwnChooserIsPreferred()
    {
        QFETCH(QString, requested);
        QFETCH(QString, desktops);
        QFETCH(bool, portal);
        QFETCH(QStringList, plugins);
        QFETCH(QString, expected);
        ThemeSurroundings surroundings;
        surroundings.requestedTheme = requested;
        surroundings.desktops = desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        surroundings.portalFileChooser = portal;
        surroundings.hasThemePlugin = [plugins](const QString &theme) { return plugins.contains(theme); };
        QCOMPARE(preferredPlatformTheme(surroundings).value_or(QString()), expected);
    }

    // The portal counts only when its service can start and a back end implements the chooser.
    void aPortalIsFoundByItsFiles()
    {
        QTemporaryDir user;
        QTemporaryDir system;
        const QStringList folders{user.path(), system.path()};
        QVERIFY(!portalOffersFileChooser(folders));

        writeFile(
            system.filePath("dbus-1/services/org.freedesktop.portal.Desktop.service"),
            "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/usr/libexec/xdg-desktop-portal\n");
        QVERIFY(!portalOffersFileChooser(folders)); // a front end with no back end shows no chooser

        writeFile(
            system.filePath("xdg-desktop-portal/portals/wlr.portal"),
            "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.wlr\n"
            "Interfaces=org.freedesktop.impl.portal.Screenshot;org.freedesktop.impl.portal.ScreenCast;\n");
        QVERIFY(!portalOffersFileChooser(folders));

        writeFile(
            user.filePath("xdg-desktop-portal/portals/gtk.portal"),
            "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
            "Interfaces=org.freedesktop.impl.portal.FileChooser;org.freedesktop.impl.portal.AppChooser;\n"
            "UseIn=gnome\n");
        QVERIFY(portalOffersFileChooser(folders));
    }
};

QUORLIN_TEST_MAIN(PlatformThemeTest)

#include "tst_platformtheme.moc"
