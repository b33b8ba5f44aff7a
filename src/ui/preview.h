#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorlin::ui {

// What the preview window does with an attachment: show a picture, play a video or a sound, or
// hand the file on. Files come out of other people's messages, so only what is judged by its
// content is shown or played in the window, and only passive types reach the desktop's programs.
class Preview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Kind { picture, video, audio, other };
    Q_ENUM(Kind)

    using QObject::QObject;

    // The file is a path or a file: URL; anything missing or unreadable is "other".
    [[nodiscard]] static Kind kindOf(const QString &file);
    Q_INVOKABLE [[nodiscard]] static QString kindName(const QString &file);

    // Whether the desktop's default program may be given the file.
    Q_INVOKABLE [[nodiscard]] static bool mayOpenOutside(const QString &file);
    // Opens the file in the desktop's default program when that is allowed. True when the default
    // program was asked; otherwise the window shows the file in the file manager instead.
    Q_INVOKABLE static bool openOutside(const QString &file);

    // The file's name without its folders, for the window title; empty for no file.
    Q_INVOKABLE [[nodiscard]] static QString fileName(const QString &file);
    // A player's position or length, "4:05".
    Q_INVOKABLE [[nodiscard]] static QString playbackTime(qint64 milliseconds);
};

} // namespace quorlin::ui
