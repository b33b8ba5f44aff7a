#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

// "Save As…" for an attachment: asks the window for a place, then copies the file there. The
// extracted copy itself stays where it is.
class AttachmentSaving : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AttachmentSaving(QObject *parent = nullptr);

    // Asks for a place through `saveFileWanted`; a file that is not there asks nothing.
    Q_INVOKABLE void saveAs(const QString &file, const QString &fileName);
    // The answer: copies the file there, replacing what the user agreed to replace.
    Q_INVOKABLE void saveTo(const QUrl &location);
    Q_INVOKABLE void cancel();

signals:
    void saveFileWanted(const QString &proposedName, const QStringList &nameFilters, const QString &suffix);
    // The copy was written (an empty error) or failed with the file system's description.
    void saved(const QString &target, const QString &error);
    // The same, said for the window's banner.
    void reported(const QString &text, bool isError, const QString &target);

private:
    void report(const QString &target, const QString &error);

    QString m_source;
};

} // namespace quorlin
