#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quorlin {

// What the window asks of the desktop: a file to save to, a folder to put something in, and showing
// a result in the file manager. One shared instance. The window's dialogs answer the requests; a
// responder installed instead (by the window tests) answers them itself, so that no real dialog or
// file manager opens.
class DesktopRequests : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl documentsFolder READ documentsFolder CONSTANT)

public:
    struct SaveFileRequest {
        QString title;
        QString proposedName; // without the extension
        QStringList nameFilters;
        QString defaultSuffix; // without the dot
    };

    // Answers in place of the dialogs and the file manager. A location, or nothing for a cancel.
    class Responder {
    public:
        virtual ~Responder() = default;
        virtual std::optional<QString> saveFile(const SaveFileRequest &request) = 0;
        virtual std::optional<QString> folder(const QString &title) = 0;
        virtual void reveal(const QString &path) = 0;
    };

    static DesktopRequests *instance();
    static DesktopRequests *create(QQmlEngine *, QJSEngine *);

    // Where the dialogs open first.
    [[nodiscard]] static QUrl documentsFolder();

    // Not owned; null gives the window's dialogs and the file manager back.
    void setResponder(Responder *responder) { m_responder = responder; }

    // Each request returns its number; the answer comes later through `answered`, never before the
    // caller regains control.
    int requestSaveFile(const SaveFileRequest &request);
    Q_INVOKABLE int requestFolder(const QString &title);
    Q_INVOKABLE void reveal(const QString &path);

    // The window's dialog answers request `request`: a local file URL, or an empty URL for a cancel.
    Q_INVOKABLE void answer(int request, const QUrl &location);

signals:
    // For the window's dialogs, only when no responder is installed.
    void saveFileDialogRequested(int request, const QString &title, const QString &proposedName,
                                 const QStringList &nameFilters, const QString &defaultSuffix);
    void folderDialogRequested(int request, const QString &title);
    // A path, or an empty one when the user cancelled.
    void answered(int request, const QString &path);

private:
    // Made by instance() alone, so that QML asks create() for the one shared object.
    explicit DesktopRequests(QObject *parent);
    void answerLater(int request, const std::optional<QString> &path);

    Responder *m_responder = nullptr;
    int m_lastRequest = 0;
};

} // namespace quorlin
