#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace quorlin {

// The one place that turns instants and byte counts into display text, so every screen and
// export writes them alike. Instants are shown in the local time zone.
class DisplayFormat {
public:
    explicit DisplayFormat(QLocale locale = QLocale());

    [[nodiscard]] QString shortDate(const QDateTime &instant) const;
    [[nodiscard]] QString shortTime(const QDateTime &instant) const;
    // The same styles for a calendar day and a wall-clock time already in local time.
    [[nodiscard]] QString shortDate(QDate localDate) const;
    [[nodiscard]] QString shortTime(QTime localTime) const;
    // The locale's date with an abbreviated month name, for example "Mar 2, 2025" in en_US.
    [[nodiscard]] QString mediumDate(const QDateTime &instant) const;
    [[nodiscard]] QString mediumDateShortTime(const QDateTime &instant) const;
    // Decimal (SI) units, for example "1.5 MB"; 0 gives "0 bytes".
    [[nodiscard]] QString byteCount(qint64 bytes) const;
    // Decimal megabytes below 1 GB and gigabytes from there on, one decimal: "0.5 MB", "1.2 GB".
    [[nodiscard]] QString megaOrGigabytes(qint64 bytes) const;

    [[nodiscard]] const QLocale &locale() const { return m_locale; }
    // The pattern shortTime() writes with: the locale's short time, without seconds.
    [[nodiscard]] const QString &shortTimePattern() const { return m_shortTimeFormat; }

private:
    QLocale m_locale;
    QString m_shortTimeFormat;
};

} // namespace quorlin
