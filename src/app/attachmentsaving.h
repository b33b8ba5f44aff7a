#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

// "Save As…" for an attachment: asks for a place through the desktop requests, then copies the file
// there. The extracted copy itself stays where it is.
class AttachmentSaving : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AttachmentSaving(QObject *parent = nullptr);

    Q_INVOKABLE void saveAs(const QString &file, const QString &fileName);

signals:
    // The copy was written (an empty error) or failed with the file system's description.
    void saved(const QString &target, const QString &error);

private:
    void onAnswered(int request, const QString &path);

    int m_request = 0;
    QString m_source;
};

} // namespace quorlin
