#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorlin::ui {

// What the views ask of the desktop: the mail program, and small texts that
// need the locale.
class Desktop : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static constexpr auto supportAddress = "support@quorlin.app";

    // The mail link of the damaged-backup panel, handed to the desktop's mail program. Nothing
    // happens when no program takes it.
    [[nodiscard]] static QUrl damagedBackupMailLink();
    Q_INVOKABLE static void contactSupportAboutDamagedBackup();

    // Opens a link of a message (a tapped address, a link preview) in the desktop's program for it,
    // when it is a web, mail or telephone address; anything else (a file, a share, a script) is
    // refused. True when the link was handed on.
    Q_INVOKABLE static bool openLink(const QString &address);

    // A progress percentage as a whole number followed by "%", in the locale's digits.
    Q_INVOKABLE [[nodiscard]] static QString percentText(double percent);
};

} // namespace quorlin::ui
