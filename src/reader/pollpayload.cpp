#include "reader/pollpayload.h"

#include "reader/keyedarchive.h"
#include "reader/textcaps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace quorlin {

namespace {

// No real poll comes near these; a hostile payload must not cost more than its own size.
constexpr qsizetype maxPayloadBytes = 1024 * 1024;
constexpr qsizetype maxEntries = 256;

QString firstString(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return textcaps::capped(value.toString(), textcaps::fieldCharacters);
    }
    return {};
}

QJsonArray firstArray(const QJsonObject &object, std::initializer_list<const char *> keys, bool &found)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isArray()) {
            found = true;
            return value.toArray();
        }
    }
    return {};
}

std::optional<QJsonObject> jsonObjectIn(const QString &candidate)
{
    const QString trimmed = candidate.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QByteArray json;
    if (trimmed.startsWith(QLatin1Char('{'))) {
        json = trimmed.toUtf8();
    } else {
        const QByteArray encoded = trimmed.toLatin1();
        for (const auto encoding : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
            auto decoded =
                QByteArray::fromBase64Encoding(encoded, encoding | QByteArray::AbortOnBase64DecodingErrors);
            if (decoded) {
                json = std::move(*decoded);
                break;
            }
        }
    }
    if (json.isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// The places in the balloon's address where the JSON may be, most likely first.
QStringList jsonCandidates(const QString &address)
{
    QStringList candidates;
    QString rest = address;
    if (address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const qsizetype comma = address.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            rest = address.mid(comma + 1);
            candidates.append(QUrl::fromPercentEncoding(rest.toUtf8()));
        }
        if (rest.startsWith(QLatin1Char('?')))
            rest = QStringLiteral("data:") + rest;
    }
    const QUrl url(rest);
    if (url.hasQuery()) {
        const QUrlQuery query(url);
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (!value.isEmpty())
                candidates.append(value);
            else
                candidates.append(key); // a bare "?<base64>"
        }
        candidates.append(url.query(QUrl::FullyDecoded));
    }
    if (url.hasFragment())
        candidates.append(url.fragment(QUrl::FullyDecoded));
    return candidates;
}

std::optional<PollPayload> pollFromJson(const QJsonObject &root)
{
    const QJsonValue itemValue = root.value(QLatin1String("item"));
    const QJsonObject item = itemValue.isObject() ? itemValue.toObject() : root;

    PollPayload payload;
    payload.question = firstString(item, {"title", "question"});
    bool hasChoices = false;
    const QJsonArray choices = firstArray(item, {"orderedPollOptions", "options"}, hasChoices);
    for (const QJsonValue &value : choices) {
        if (payload.choices.size() >= maxEntries)
            break;
        if (!value.isObject())
            continue;
        const QJsonObject choice = value.toObject();
        payload.choices.append({firstString(choice, {"optionIdentifier", "identifier"}),
                                firstString(choice, {"text", "title"})});
    }
    bool hasVotes = false;
    const QJsonArray votes = firstArray(item, {"votes"}, hasVotes);
    if (hasVotes) {
        QStringList ids;
        for (const QJsonValue &value : votes) {
            if (ids.size() >= maxEntries)
                break;
            if (value.isString())
                ids.append(textcaps::capped(value.toString(), textcaps::fieldCharacters));
            else if (value.isObject())
                ids.append(firstString(value.toObject(), {"voteOptionIdentifier", "optionIdentifier"}));
        }
        payload.votedIds = ids;
    }
    if (payload.question.isEmpty() && !hasChoices && !hasVotes)
        return std::nullopt;
    return payload;
}

} // namespace

std::optional<PollPayload> readPollURL(const QString &address)
{
    for (const QString &candidate : jsonCandidates(address)) {
        if (const std::optional<QJsonObject> json = jsonObjectIn(candidate)) {
            if (std::optional<PollPayload> payload = pollFromJson(*json))
                return payload;
        }
    }
    return std::nullopt;
}

std::optional<PollPayload> readPollPayload(const std::optional<QByteArray> &payloadData)
{
    if (!payloadData || payloadData->isEmpty() || payloadData->size() > maxPayloadBytes)
        return std::nullopt;
    const std::optional<QString> address = keyedArchiveMessageAppURL(*payloadData);
    if (!address || address->size() > maxPayloadBytes)
        return std::nullopt;
    return readPollURL(*address);
}

} // namespace quorlin
