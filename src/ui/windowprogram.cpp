#include "ui/windowprogram.h"

#include "app/appstate.h"
#include "app/backupdesktopduties.h"
#include "app/backupspacecheck.h"
#include "app/feedbackforms.h"
#include "app/filemanager.h"
#include "app/handedinstance.h"
#include "app/newbackupviewmodel.h"
#include "app/settingsviewmodel.h"
#include "app/storagesettings.h"
#include "app/updaterservice.h"
#include "backup/backupcatalogue.h"
#include "backup/decryptedfiles.h"
#include "device/mobiledeviceservice.h"
#include "export/picturepolicy.h"
#include "service/apiclient.h"
#include "service/feedbackservice.h"
#include "support/desktopnotifier.h"
#include "support/sleepinhibitor.h"
#include "support/supportfolders.h"
#include "ui/attachmentimageprovider.h"
#include "ui/colorschemeportal.h"
#include "ui/contactphotoprovider.h"
#include "ui/iconnames.h"
#include "ui/mediasupport.h"
#include "support/mediaurl.h"
#include "ui/offlinenetwork.h"
#include "ui/picturecaches.h"
#include "ui/platformtheme.h"
#include "ui/theme.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QWindow>

namespace quorlin::ui {

void useColourEmoji()
{
    // The desktop's font first; what it lacks comes from the colour emoji before Qt's own fallbacks,
    // which would draw "☀️" from an outline font: Qt 6.4 ignores the emoji variation selector.
    QFont font = QGuiApplication::font();
    // The family the desktop's font resolves to: a generic name such as "Sans Serif" is matched
    // only after every family listed, so it would lose to the emoji.
    QStringList families{QFontInfo(font).family()};
    if (!families.contains(QLatin1String(colourEmojiFamily)))
        families.append(QLatin1String(colourEmojiFamily));
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

void prepareProcess()
{
    // Before the application exists: Qt reads the theme, and with it the file dialogs, at start.
    choosePlatformTheme();
    // Fusion draws the same on every desktop; the views colour it with the design tokens.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

void prepareApplication(QGuiApplication &app)
{
    Q_UNUSED(app)
    useColourEmoji();
    QCoreApplication::setOrganizationName(QStringLiteral("Quorlin"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorlin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORLIN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorlin"));
    limitPictureAllocations();
    configureIconTheme();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Quorlin/quorlin.svg")));
    ensureSupportFolders();
    // Plaintext an earlier run left behind when it crashed.
    removeDecryptedFiles();
}

QUrl mainWindowUrl()
{
    return QUrl(QStringLiteral("qrc:/Quorlin/MainWindow.qml"));
}

WindowProgram::WindowProgram()
    : m_devices(std::make_unique<MobileDeviceService>(MobileDeviceService::toolsFolderOfThisRun())),
      m_updater(std::make_unique<UpdaterService>(QUrl(QString::fromLatin1(Updater::defaultFeedUrl)))),
      m_state(std::make_unique<AppState>(*m_devices, backupsFolder())),
      m_storage(std::make_unique<StorageSettings>()),
      m_settings(std::make_unique<SettingsViewModel>(*m_updater, *m_storage)),
      m_api(std::make_unique<APIClient>()), m_feedbackService(std::make_unique<FeedbackService>(*m_api)),
      m_feedbackForms(std::make_unique<FeedbackForms>(*m_feedbackService, [] { return listBackups(); })),
      m_spaceCheck(std::make_unique<BackupSpaceCheck>(*m_devices, backupsFolder())),
      m_inhibitor(std::make_unique<SleepInhibitor>()), m_notifier(std::make_unique<DesktopNotifier>()),
      m_duties(std::make_unique<BackupDesktopDuties>(
          *m_state->newBackup(), *m_devices->progress(), *m_inhibitor, *m_notifier,
          [] { return QGuiApplication::focusWindow() != nullptr; })),
      m_pictures(std::make_unique<PictureCaches>()), m_media(std::make_unique<Media>(*m_pictures)),
      m_network(std::make_unique<OfflineNetworkFactory>()),
      m_fileManager(std::make_unique<FileManager>(FileManager::Revealer{})),
      // Made before this program sets a palette of its own: it reads what the platform brought.
      m_theme(std::make_unique<Theme>(QGuiApplication::palette()))
{
    // The Fusion controls draw with the application palette: it follows the theme's scheme.
    QGuiApplication::setPalette(m_theme->palette());
    QObject::connect(m_theme.get(), &Theme::changed, m_theme.get(),
                     [theme = m_theme.get()] { QGuiApplication::setPalette(theme->palette()); });
    followColorScheme(QDBusConnection::sessionBus());
    // Names on or off: the list and the open conversation are read again with the new choice.
    QObject::connect(m_settings.get(), &SettingsViewModel::showContactNamesChanged, m_state.get(),
                     &AppState::reloadSelectedBackup);
    // What QML asks for by type name it gets from here.
    HandedInstance<AppState>::set(m_state.get());
    HandedInstance<UpdaterService>::set(m_updater.get());
    HandedInstance<SettingsViewModel>::set(m_settings.get());
    HandedInstance<FeedbackForms>::set(m_feedbackForms.get());
    HandedInstance<BackupSpaceCheck>::set(m_spaceCheck.get());
    HandedInstance<Media>::set(m_media.get());
    HandedInstance<FileManager>::set(m_fileManager.get());
    HandedInstance<Theme>::set(m_theme.get());
}

void WindowProgram::followColorScheme(const QDBusConnection &bus)
{
    m_colorScheme = std::make_unique<ColorSchemePortal>(bus);
    QObject::connect(m_colorScheme.get(), &ColorSchemePortal::preferenceChanged, m_theme.get(),
                     &Theme::setPreference);
}

WindowProgram::~WindowProgram()
{
    HandedInstance<Theme>::set(nullptr);
    // Back to the platform's palette, for whatever is made after this program.
    QGuiApplication::setPalette(QPalette());
    HandedInstance<FileManager>::set(nullptr);
    HandedInstance<Media>::set(nullptr);
    HandedInstance<BackupSpaceCheck>::set(nullptr);
    HandedInstance<FeedbackForms>::set(nullptr);
    HandedInstance<SettingsViewModel>::set(nullptr);
    HandedInstance<UpdaterService>::set(nullptr);
    HandedInstance<AppState>::set(nullptr);
    // What this run decrypted goes with it.
    removeDecryptedFiles();
}

bool WindowProgram::load(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setNetworkAccessManagerFactory(m_network.get());
    engine.addImageProvider(QString::fromLatin1(attachmentProviderName),
                            new AttachmentImageProvider(*m_pictures));
    engine.addImageProvider(QString::fromLatin1(contactPhotoProviderName), new ContactPhotoProvider);
    engine.load(mainWindowUrl());
    return !engine.rootObjects().isEmpty();
}

} // namespace quorlin::ui
