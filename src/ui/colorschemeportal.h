#pragma once

#include "ui/theme.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;

namespace quorlin::ui {

// The desktop's colour-scheme preference as the settings portal reports it: read once, then
// followed as the portal announces changes. Without a portal nothing is reported, and the theme
// keeps what the platform palette suggests.
class ColorSchemePortal : public QObject {
    Q_OBJECT

public:
    explicit ColorSchemePortal(QDBusConnection bus, QObject *parent = nullptr);

    // The value of `org.freedesktop.appearance` `color-scheme` in a reply or a change signal,
    // however deeply the portal wrapped it in variants; nothing for anything else.
    [[nodiscard]] static std::optional<SchemePreference> preferenceFrom(const QVariant &value);

signals:
    void preferenceChanged(quorlin::ui::SchemePreference preference);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QDBusConnection m_bus;
};

} // namespace quorlin::ui
