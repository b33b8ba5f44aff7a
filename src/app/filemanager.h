#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace quorlin {

// What the window asks of the desktop's files: showing a result in the file manager, where a save
// dialog opens, and whether a chosen file is already there. The program makes the one object;
// the window tests record what would be shown instead of opening a file manager.
class FileManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Revealer = std::function<void(const QString &path)>;

    // Shows through the desktop's file manager when the revealer is empty. Not default-constructible
    // on purpose: QML would make its own object instead of asking create() for the program's.
    explicit FileManager(Revealer revealer, QObject *parent = nullptr);
    static FileManager *create(QQmlEngine *, QJSEngine *);

    void setRevealer(Revealer revealer);

    // Shows the file or folder selected in the file manager. Takes a path or a file: URL; anything
    // else is ignored.
    Q_INVOKABLE void reveal(const QString &pathOrUrl) const;

    // Where a save or folder dialog opens: the folder last chosen, else the documents folder
    // (made when missing), else the home folder.
    Q_INVOKABLE [[nodiscard]] static QUrl startFolder();
    // Remembers the folder of a chosen file, or a chosen folder itself, for the next dialog.
    Q_INVOKABLE static void rememberChoice(const QUrl &chosen, bool isFolder);
    // Whether a local file or folder is there, for the question before replacing it.
    Q_INVOKABLE [[nodiscard]] static bool exists(const QUrl &location);
    // A name with the extension added when it has another or none, and the same for a location.
    Q_INVOKABLE [[nodiscard]] static QString withSuffix(const QString &name, const QString &suffix);
    Q_INVOKABLE [[nodiscard]] static QUrl urlWithSuffix(const QUrl &location, const QString &suffix);
    // What a folder dialog's user chose: the folder picked in its list, else the one it shows, since
    // Qt's own dialog leaves the selection empty when the user accepts the folder they are in.
    Q_INVOKABLE [[nodiscard]] static QUrl chosenFolder(const QUrl &selected, const QUrl &current);
    // A file of that name in a folder.
    Q_INVOKABLE [[nodiscard]] static QUrl fileIn(const QUrl &folder, const QString &name);
    // The local path of a file: URL, or empty.
    Q_INVOKABLE [[nodiscard]] static QString localPath(const QUrl &location);
    // The last part of a location, for messages that name it.
    Q_INVOKABLE [[nodiscard]] static QString fileName(const QUrl &location);

private:
    Revealer m_revealer;
};

} // namespace quorlin
