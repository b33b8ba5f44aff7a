#include "reader/smsreaderservice.h"
#include "reader/textcaps.h"

namespace quorlin {

QHash<QString, QString> SMSReaderService::fetchHandleCountries() const
{
    QHash<QString, QString> countries;
    read([&countries](SqliteDatabase &db) {
        const QSet<QString> columns = tableColumns(db, QStringLiteral("handle"));
        if (!columns.contains(QStringLiteral("id")))
            return;
        constexpr qsizetype cap = textcaps::fieldCharacters;
        const QString country =
            columns.contains(QStringLiteral("country"))
                ? textcaps::select(QStringLiteral("country"), QStringLiteral("country"), cap)
                : QStringLiteral("NULL AS country");
        SqliteStatement statement = db.prepare(
            QStringLiteral("SELECT ") + textcaps::select(QStringLiteral("id"), QStringLiteral("id"), cap) +
            QStringLiteral(", ") + country + QStringLiteral(" FROM handle"));
        while (statement.next()) {
            const QString id = textcaps::capped(statement.optionalText("id"), cap).value_or(QString());
            if (id.isEmpty())
                continue;
            // One address may have several rows (one per service); a known country wins.
            const QString value =
                textcaps::capped(statement.optionalText("country"), cap).value_or(QString()).trimmed();
            QString &known = countries[id];
            if (known.isEmpty())
                known = value;
        }
    });
    return countries;
}

} // namespace quorlin
