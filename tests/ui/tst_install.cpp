#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include "common/testregistration.h"

// `cmake --install` into a temporary prefix, then the installed program starts offscreen in a
// temporary home and runs its start-up task.
class InstallTest : public QObject {
    Q_OBJECT

private slots:
    void installedProgramStarts()
    {
        QTemporaryDir prefix;
        QTemporaryDir home;
        QVERIFY(prefix.isValid() && home.isValid());

        QProcess install;
        install.start(QStringLiteral(QUORLIN_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(QUORLIN_BUILD_DIR), QStringLiteral("--prefix"),
                       prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        for (const char *file : {"bin/quorlin", "bin/quorlin-cli", "share/applications/quorlin.desktop",
                                 "share/icons/hicolor/scalable/apps/quorlin.svg"})
            QVERIFY2(QFileInfo::exists(prefix.filePath(QLatin1String(file))), file);
        QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("share/quorlin/libimobiledevice"))).isDir());
        QFile entry(prefix.filePath(QStringLiteral("share/applications/quorlin.desktop")));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray desktop = entry.readAll();
        QVERIFY(desktop.contains("Exec=quorlin"));
        QVERIFY(desktop.contains("Icon=quorlin"));

        // The installed program on its own: stand-in device tools, a fresh home, no display.
        const QString tools = home.filePath(QStringLiteral("tools"));
        QDir().mkpath(tools);
        for (const QString &name : QDir(QStringLiteral(QUORLIN_FAKES_DIR)).entryList(QDir::Files))
            QFile::copy(QStringLiteral(QUORLIN_FAKES_DIR "/") + name, tools + QLatin1Char('/') + name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QUORLIN_DEVICE_TOOLS"), tools);
        QDir().mkpath(home.filePath(QStringLiteral("config/Quorlin")));
        // No update check over the network from a test.
        QFile settings(home.filePath(QStringLiteral("config/Quorlin/Quorlin.conf")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\ncheckForUpdatesAutomatically=false\n");
        settings.close();

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(prefix.filePath(QStringLiteral("bin/quorlin")), QStringList());
        QVERIFY(program.waitForStarted(30000));
        // The start-up task runs once the window's content exists; on a first launch it records
        // that the welcome was shown.
        const auto welcomed = [&] {
            QFile file(settings.fileName());
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("hasSeenWelcome=true");
        };
        QTRY_VERIFY_WITH_TIMEOUT(welcomed() || program.state() == QProcess::NotRunning, 60000);
        const bool running = program.state() == QProcess::Running;
        program.terminate();
        program.waitForFinished(10000);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(running, errors.constData());
        QVERIFY(welcomed());
        QVERIFY2(!errors.contains(".qml:"), errors.constData());
        QVERIFY(QFileInfo(home.filePath(QStringLiteral("data/Quorlin/Backups"))).isDir());
    }
};

QUORLIN_TEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
