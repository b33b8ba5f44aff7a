/*
 * Sends the window's desktop requests either to the QML dialogs by signal or to an installed
 * responder. Each request gets a number from m_lastRequest. The dialog path answers through
 * answer(), and the responder path answers through answerLater(). Both end in the answered signal
 * with that number, carrying an empty path for a cancel.
 */
#include "app/desktoprequests.h"

#include "support/filemanagerreveal.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QStandardPaths>
#include <QTimer>

namespace quorlin {

DesktopRequests *DesktopRequests::instance()
{
    // Lives as long as the application, so that QML and C++ share it.
    static DesktopRequests *shared = [] {
        // Parented to the application object and kept in C++ ownership so that the QML engine
        // never deletes it; create() returns the same pointer.
        auto *requests = new DesktopRequests(QCoreApplication::instance());
        QJSEngine::setObjectOwnership(requests, QJSEngine::CppOwnership);
        return requests;
    }();
    return shared;
}

DesktopRequests::DesktopRequests(QObject *parent) : QObject(parent)
{
}

DesktopRequests *DesktopRequests::create(QQmlEngine *, QJSEngine *)
{
    return instance();
}

QUrl DesktopRequests::documentsFolder()
{
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

int DesktopRequests::requestSaveFile(const SaveFileRequest &request)
{
    // Numbers start at 1 and rise by one for each request of either kind, so a caller can match an
    // answer to its request.
    const int number = ++m_lastRequest;
    if (m_responder)
        answerLater(number, m_responder->saveFile(request));
    else
        emit saveFileDialogRequested(number, request.title, request.proposedName, request.nameFilters,
                                     request.defaultSuffix);
    return number;
}

int DesktopRequests::requestFolder(const QString &title)
{
    const int number = ++m_lastRequest;
    if (m_responder)
        answerLater(number, m_responder->folder(title));
    else
        emit folderDialogRequested(number, title);
    return number;
}

void DesktopRequests::reveal(const QString &path)
{
    if (m_responder)
        m_responder->reveal(path);
    else
        revealInFileManager(path);
}

void DesktopRequests::answer(int request, const QUrl &location)
{
    // An empty URL from the dialog means the user cancelled.
    if (location.isEmpty()) {
        emit answered(request, QString());
        return;
    }
    // Only local places can be written; anything else is treated as a cancel.
    emit answered(request, location.isLocalFile() ? location.toLocalFile() : QString());
}

void DesktopRequests::answerLater(int request, const std::optional<QString> &path)
{
    // A zero-delay timer on this object queues the signal, so even a responder that answers at
    // once reports only after the request has returned its number. No answer from the responder
    // becomes an empty path.
    QTimer::singleShot(0, this, [this, request, path] { emit answered(request, path.value_or(QString())); });
}

} // namespace quorlin
