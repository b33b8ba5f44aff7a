#pragma once

#include "model/textformatting.h"
#include "sample/snapshotbuilder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QList>
#include <QStringList>

#include <optional>

namespace quorlin::sample {

// A file sent in a message, stored in the snapshot the way the phone stores attachments.
struct SampleFile {
    QString transferName;
    QString mimeType;
    QString uti;
    QByteArray bytes;
    bool sticker = false;
};

// How a text is stored: in the text column, or only inside the attributedBody archive (typedstream,
// as older phones write it, or a keyed archive).
enum class TextForm { plain, typedStream, keyedArchive };

// Writes the messages of one chat into a snapshot in the order they are said. The clock moves
// forward with each message; `me` (0) as the sender makes a message outgoing.
class SampleConversation {
public:
    static constexpr qint64 me = 0;

    SampleConversation(SnapshotBuilder &snapshot, qint64 chatId, QString service, qint64 outgoingHandle);

    void startAt(const QDateTime &instant);
    void wait(qint64 minutes);

    QString say(qint64 from, const QString &text, TextForm form = TextForm::plain);
    QString send(qint64 from, const SampleFile &file, const std::optional<QString> &caption = std::nullopt);
    QString sendLink(qint64 from, const QString &url, const QByteArray &previewImage);
    QString sendBalloon(qint64 from, const QString &balloonBundleId);
    // An outgoing message the phone could not deliver.
    QString sayUndelivered(const QString &text);
    // A message whose date column is 0.
    QString sayUndated(qint64 from, const QString &text);
    // A message that was deleted minutesUntilDeleted later and waits in Recently Deleted.
    QString sayRecentlyDeleted(qint64 from, const QString &text, qint64 minutesUntilDeleted);
    // A tapback (2000 to 2005) or its removal (3000 to 3005) on the message with targetGuid.
    void react(qint64 from, const QString &targetGuid, int code, const QString &quotedText);
    // A message sent with a bubble or screen effect ("expressive_send_style_id").
    QString sayWithEffect(qint64 from, const QString &text, const QString &effectId);
    // A message sent by satellite, where the phone had no other network.
    QString sayViaSatellite(qint64 from, const QString &text);
    // An outgoing message scheduled with Send Later and since sent.
    QString saySentLater(const QString &text);
    // Any emoji laid on the message with targetGuid as a tapback.
    void reactWithEmoji(qint64 from, const QString &targetGuid, const QString &emoji,
                        const QString &quotedText);
    // A sticker laid on the message with targetGuid; the sticker is the tapback row's attachment.
    void reactWithSticker(qint64 from, const QString &targetGuid, const SampleFile &sticker);

    // A message with bold, italic, underline, strikethrough, a text effect or a mention on parts
    // of its text: the text column as the phone fills it, the runs in its archived body.
    QString sayFormatted(qint64 from, const QString &text, const QList<TextRun> &ranges);
    // A message whose text shows a Genmoji after `text`: the text ends in the attachment character
    // and the picture is an attachment described by `description`.
    QString sayWithGenmoji(qint64 from, const QString &text, const SampleFile &picture,
                           const QString &description);
    // A poll with its choices as (identifier, text) pairs, and a vote on it naming the choices the
    // voter holds now.
    QString askPoll(qint64 from, const QString &question, const QList<std::pair<QString, QString>> &choices);
    void vote(qint64 from, const QString &pollGuid, const QStringList &choiceIdentifiers);

private:
    void attach(const QString &messageGuid, const SampleFile &file);                 // to the last posted row
    AttachmentRow attachmentRow(const QString &messageGuid, const SampleFile &file); // its file stored
    QString post(MessageRow row, qint64 from);
    QString nextGuid();

    SnapshotBuilder &m_snapshot;
    qint64 m_chatId;
    QString m_service;
    qint64 m_outgoingHandle;
    QDateTime m_clock;
    qint64 m_lastRowId = 0;
    int m_posted = 0;
    std::optional<qint64> m_deleteAfter; // minutes, while posting a recently deleted message
};

} // namespace quorlin::sample
