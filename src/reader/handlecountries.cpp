#include "reader/smsreaderservice.h"

namespace quorlin {

QHash<QString, QString> SMSReaderService::fetchHandleCountries() const
{
    QHash<QString, QString> countries;
    read([&countries](SqliteDatabase &db) {
        const QSet<QString> columns = tableColumns(db, QStringLiteral("handle"));
        if (!columns.contains(QStringLiteral("id")))
            return;
        const QString country =
            columns.contains(QStringLiteral("country")) ? QStringLiteral("country") : QStringLiteral("NULL");
        SqliteStatement statement =
            db.prepare(QStringLiteral("SELECT id, ") + country + QStringLiteral(" AS country FROM handle"));
        while (statement.next()) {
            const QString id = statement.optionalText("id").value_or(QString());
            if (id.isEmpty())
                continue;
            // One address may have several rows (one per service); a known country wins.
            const QString value = statement.optionalText("country").value_or(QString()).trimmed();
            QString &known = countries[id];
            if (known.isEmpty())
                known = value;
        }
    });
    return countries;
}

} // namespace quorlin
