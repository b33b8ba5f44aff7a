#include "ui/windowprogram.h"

#include "app/appstate.h"
#include "backup/decryptedfiles.h"
#include "device/mobiledeviceservice.h"
#include "export/picturepolicy.h"
#include "support/supportfolders.h"
#include "ui/attachmentimageprovider.h"
#include "ui/contactphotoprovider.h"
#include "ui/iconnames.h"
#include "ui/mediaurl.h"
#include "ui/offlinenetwork.h"
#include "ui/sheetservices.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

namespace quorlin::ui {

void prepareProcess()
{
    // Fusion draws the same on every desktop; the views colour it with the design tokens.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

void prepareApplication(QGuiApplication &app)
{
    Q_UNUSED(app)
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
    : m_state(std::make_unique<AppState>(MobileDeviceService::shared(), backupsFolder()))
{
    AppState::setSharedInstance(m_state.get());
    m_sheets = std::make_unique<SheetServices>(*m_state, MobileDeviceService::shared());
    m_network = std::make_unique<OfflineNetworkFactory>();
}

WindowProgram::~WindowProgram()
{
    m_sheets.reset();
    AppState::setSharedInstance(nullptr);
    // What this run decrypted goes with it.
    removeDecryptedFiles();
}

bool WindowProgram::load(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setNetworkAccessManagerFactory(m_network.get());
    engine.addImageProvider(QString::fromLatin1(attachmentProviderName), new AttachmentImageProvider);
    engine.addImageProvider(QString::fromLatin1(contactPhotoProviderName), new ContactPhotoProvider);
    engine.load(mainWindowUrl());
    return !engine.rootObjects().isEmpty();
}

} // namespace quorlin::ui
