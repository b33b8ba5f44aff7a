#include "sample/pollpayloads.h"

#include "sample/plistbytes.h"

#include <plist/plist.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorlin::sample {

namespace {

plist_t classInfo(const char *name)
{
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string(name));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_t info = plist_new_dict();
    plist_dict_set_item(info, "$classname", plist_new_string(name));
    plist_dict_set_item(info, "$classes", classes);
    return info;
}

QByteArray compactJson(const QJsonObject &item)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("item"), item}}).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray pollJson(const QString &question, const QList<PollChoiceRow> &choices)
{
    QJsonArray options;
    for (const PollChoiceRow &choice : choices)
        options.append(QJsonObject{{QStringLiteral("optionIdentifier"), choice.identifier},
                                   {QStringLiteral("text"), choice.text},
                                   {QStringLiteral("creatorHandle"), QString()}});
    return compactJson(
        QJsonObject{{QStringLiteral("title"), question}, {QStringLiteral("orderedPollOptions"), options}});
}

QByteArray pollVoteJson(const QStringList &choiceIdentifiers, const QString &voter)
{
    QJsonArray votes;
    for (const QString &identifier : choiceIdentifiers)
        votes.append(QJsonObject{{QStringLiteral("voteOptionIdentifier"), identifier},
                                 {QStringLiteral("participantHandle"), voter}});
    return compactJson(QJsonObject{{QStringLiteral("votes"), votes}});
}

QString pollDataURL(const QByteArray &json)
{
    return QStringLiteral("data:,") + QString::fromLatin1(json.toBase64());
}

QByteArray messageAppPayloadData(const QString &url)
{
    // $objects: $null, the root, the NSURL, its text, the two class descriptions.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "URL", plist_new_uid(2));
    plist_dict_set_item(root, "an", plist_new_string("Polls"));
    plist_dict_set_item(root, "$class", plist_new_uid(5));
    plist_array_append_item(objects, root);
    plist_t address = plist_new_dict();
    plist_dict_set_item(address, "NS.base", plist_new_uid(0));
    plist_dict_set_item(address, "NS.relative", plist_new_uid(3));
    plist_dict_set_item(address, "$class", plist_new_uid(4));
    plist_array_append_item(objects, address);
    plist_array_append_item(objects, plist_new_string(url.toUtf8().constData()));
    plist_array_append_item(objects, classInfo("NSURL"));
    plist_array_append_item(objects, classInfo("MSMessageExtensionBalloonPayload"));

    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(archive, "$top", top);
    plist_dict_set_item(archive, "$objects", objects);
    return binaryPlist(archive);
}

QByteArray pollPayloadData(const QString &question, const QList<PollChoiceRow> &choices)
{
    return messageAppPayloadData(pollDataURL(pollJson(question, choices)));
}

QByteArray pollVotePayloadData(const QStringList &choiceIdentifiers, const QString &voter)
{
    return messageAppPayloadData(pollDataURL(pollVoteJson(choiceIdentifiers, voter)));
}

} // namespace quorlin::sample
