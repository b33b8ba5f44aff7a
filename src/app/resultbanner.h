#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

// A line above the conversation that says how a piece of work ended: where its result is, or
// what went wrong. Stays until dismissed or replaced.
class ResultBanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Whoever runs the work shows its banner")

    Q_PROPERTY(bool isShown READ isShown NOTIFY changed)
    Q_PROPERTY(bool isError READ isError NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] bool isShown() const { return !m_text.isEmpty(); }
    [[nodiscard]] bool isError() const { return m_isError; }
    [[nodiscard]] QString text() const { return m_text; }
    // The file or folder the banner speaks of, for "Show in file manager"; empty for an error.
    [[nodiscard]] QString path() const { return m_path; }

    Q_INVOKABLE void show(const QString &text, bool isError, const QString &path);
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    QString m_text;
    QString m_path;
    bool m_isError = false;
};

} // namespace quorlin
