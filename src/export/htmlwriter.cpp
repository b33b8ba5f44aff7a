#include "export/htmlwriter.h"

#include "export/attachmentfile.h"
#include "export/exportheader.h"
#include "support/displayformat.h"
#include "support/htmlescape.h"

#include <QColor>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorlin {

namespace {

const QString stylesheetStart =
    QStringLiteral("</title>\n<style>\n") + htmlPageBaseStyle() +
    QStringLiteral(
        "  .meta { color: #8e8e93; font-size: 13px; margin-bottom: 24px; }\n"
        "  .msg { display: flex; margin: 4px 0; flex-direction: column; max-width: 75%; }\n"
        "  .msg.out { margin-left: auto; align-items: flex-end; }\n"
        "  .msg.in { margin-right: auto; align-items: flex-start; }\n"
        "  .ts { font-size: 12px; color: #8e8e93; margin: 10px 0 2px; text-align: center; }\n"
        "  .bubble { padding: 8px 12px; border-radius: 16px; word-wrap: break-word; line-height: 1.35; }\n"
        "  .out .bubble { background: ");

const QString stylesheetEnd = QStringLiteral(
    " }\n"
    "  .sender { font-size: 11px; font-weight: 600; color: #007aff; margin: 0 12px 2px; }\n"
    "  .reply { border-left: 3px solid currentColor; opacity: 0.7; padding-left: 8px; margin-bottom: 4px; "
    "font-size: 12px; }\n"
    "  .reactions { font-size: 12px; margin-top: 2px; opacity: 0.75; }\n"
    "  .reaction-sticker { width: 20px; height: 20px; object-fit: contain; vertical-align: middle; }\n"
    "  .attachment img, .attachment video { max-width: 100%; border-radius: 10px; margin-top: 6px; }\n"
    "  .attachment audio { display: block; margin-top: 6px; }\n"
    "  .attachment .file { font-size: 13px; opacity: 0.8; }\n"
    "  .edited { font-size: 11px; }\n"
    "  .recently-deleted .bubble { opacity: 0.6; }\n"
    "  .deleted-label, .effect-label { font-size: 11px; color: #8e8e93; margin: 2px 12px 0; }\n"
    "  img.genmoji { height: 1.2em; width: auto; vertical-align: -0.25em; }\n"
    "  .poll-title { font-weight: 600; margin-bottom: 4px; }\n"
    "  .poll-options { list-style: none; margin: 0; padding: 0; }\n"
    "  .poll-options li { border-top: 1px solid rgba(128, 128, 128, 0.35); padding: 4px 0; }\n"
    "  .poll-votes { float: right; margin-left: 12px; opacity: 0.8; }\n"
    "  .poll-voters { display: block; font-size: 12px; opacity: 0.75; }\n"
    "  .system { font-size: 13px; color: #8e8e93; margin: 6px 0; text-align: center; font-style: italic; }\n"
    "</style>\n</head><body>");

constexpr int replyCharacterLimit = 120;

// The page's resolved colours, computed once per export.
struct PageColors {
    QString outgoingBubble;
    QString incomingBubble;
    QString outgoingText;
    QString incomingText;
};

PageColors pageColors(const ChatStyle &style, bool inkSaving)
{
    const QString black = QStringLiteral("#000000");
    const QString white = QStringLiteral("#FFFFFF");
    PageColors colors;
    colors.outgoingBubble = htmlHexColor(style.outgoingBubbleColor(Message::ServiceType::iMessage));
    colors.incomingBubble = htmlHexColor(style.incomingBubbleColor());
    switch (style.type) {
    case ChatStyle::Type::imessage:
        colors.outgoingText = white;
        colors.incomingText = black;
        break;
    case ChatStyle::Type::whatsapp:
        colors.outgoingText = black;
        colors.incomingText = black;
        break;
    case ChatStyle::Type::custom:
        colors.outgoingText =
            style.customOutgoingTextColor ? htmlHexColor(style.customOutgoingTextColor->toColor()) : white;
        colors.incomingText =
            style.customIncomingTextColor ? htmlHexColor(style.customIncomingTextColor->toColor()) : black;
        break;
    }
    if (inkSaving) {
        colors.outgoingText = black;
        colors.incomingText = black;
    }
    return colors;
}

bool isGroup(const Chat &chat)
{
    return (chat.roomName && !chat.roomName->isEmpty()) || chat.participants.size() > 2;
}

// The first `limit` user-perceived characters, so an emoji or a combined letter is never split.
QString leadingCharacters(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < limit && finder.toNextBoundary() != -1)
        ++count;
    const qsizetype end = finder.position() < 0 ? text.size() : finder.position();
    return text.left(end);
}

QString senderLines(const Chat &chat, const Message &message, const ExportOptions &options, bool group)
{
    const auto senderDiv = [](const QString &inner) {
        return QStringLiteral("<div class='sender'>") + inner + QStringLiteral("</div>");
    };
    if (group) {
        if (message.direction == Message::Direction::in && message.sender)
            return senderDiv(htmlEscape(nameForHandle(chat.contacts, *message.sender)));
        return {};
    }
    if (!options.showContactInIndividual)
        return {};
    if (message.direction == Message::Direction::out) {
        const QString device = chat.deviceName.value_or(QString()).trimmed();
        return device.isEmpty() ? QString() : senderDiv(htmlEscape(device));
    }
    // A blank display name stays blank: the title is only used when there is no name at all.
    const QString name = chat.displayName.value_or(chat.title).trimmed();
    const QString handle = chat.chatIdentifier.trimmed();
    QString parts;
    if (!name.isEmpty())
        parts += QStringLiteral("<div>") + htmlEscape(name) + QStringLiteral("</div>");
    if (!handle.isEmpty() && handle != name)
        parts += QStringLiteral("<div>") + htmlEscape(handle) + QStringLiteral("</div>");
    return parts.isEmpty() ? QString() : senderDiv(parts);
}

QString fileLinkMarkup(const QString &link, const QString &label)
{
    return QStringLiteral("<div class='attachment'><a class='file' href='") + link +
           QStringLiteral("'>\U0001F4CE ") + htmlEscape(label) + QStringLiteral("</a></div>");
}

QString attachmentMarkup(const Attachment &attachment, const AttachmentLink &attachmentLink)
{
    const QString &rawLink = attachmentLink.path;
    // No link: the attachment has no file, so the page says so instead of pointing at nothing.
    if (rawLink.isEmpty() && attachment.kind != Attachment::Kind::link)
        return QStringLiteral("<div class='attachment'><span class='file missing'>\U0001F4CE ") +
               htmlEscape(missingAttachmentLabel(attachment)) + QStringLiteral("</span></div>");
    const QString link = htmlEscape(percentEncodedPath(rawLink));
    switch (attachment.kind) {
    case Attachment::Kind::video:
        return QStringLiteral("<div class='attachment'><video controls src='") + link +
               QStringLiteral("'></video></div>");
    case Attachment::Kind::audio:
        return QStringLiteral("<div class='attachment'><audio controls src='") + link +
               QStringLiteral("'></audio></div>");
    case Attachment::Kind::link:
        return {};
    case Attachment::Kind::other:
        return fileLinkMarkup(link, attachment.originalFilename);
    case Attachment::Kind::image:
    case Attachment::Kind::sticker:
        break;
    }
    switch (attachmentLink.picture) {
    case PictureVerdict::decodable:
        break;
    case PictureVerdict::tooLarge:
        return fileLinkMarkup(link, tooLargePictureLabel(attachment));
    case PictureVerdict::notAPicture:
        return fileLinkMarkup(link, attachment.originalFilename);
    }
    return QStringLiteral("<div class='attachment'><img src='") + link + QStringLiteral("' alt='") +
           htmlEscape(attachment.originalFilename) + QStringLiteral("'></div>");
}

// A tapback as the window shows it: its emoji, or a sticker's picture at text size, which falls
// back to the words "a sticker" when the picture cannot be shown.
QString reactionMarkup(const Reaction &reaction, const AttachmentLinkCallback &linkFor)
{
    if (reaction.sticker && linkFor) {
        const AttachmentLink link = linkFor(*reaction.sticker);
        if (!link.path.isEmpty() && link.picture == PictureVerdict::decodable)
            return QStringLiteral("<img class='reaction-sticker' src='") +
                   htmlEscape(percentEncodedPath(link.path)) + QStringLiteral("' alt='") +
                   htmlEscape(reaction.symbol()) + QStringLiteral("'>");
    }
    return htmlEscape(reaction.symbol());
}

QString escapedWithBreaks(QStringView text)
{
    return htmlEscape(text.toString()).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// A text with its runs: <b>, <i>, <u> and <s> for the styles, a span with the effect's class
// ("effect-shake") around an animated stretch, and a "mention" span, bold in the conversation's
// accent (none in its own bubble) and titled with the contact's name, around a mention.
QString formattedHtml(const QString &text, const QList<TextRun> &runs, const ContactsByHandle &contacts,
                      const QString &mentionColor)
{
    QString html;
    qsizetype at = 0;
    for (const TextRun &run : runs) {
        const qsizetype start = std::clamp<qsizetype>(run.start, at, text.size());
        const qsizetype end = std::clamp<qsizetype>(qsizetype(run.start) + run.length, start, text.size());
        html += escapedWithBreaks(QStringView(text).mid(at, start - at));
        QString closing;
        if (run.effect != 0) {
            html += QStringLiteral("<span class=\"") + textEffectClass(run.effect) + QStringLiteral("\">");
            closing.prepend(QStringLiteral("</span>"));
        }
        if (!run.mention.isEmpty()) {
            html += QStringLiteral("<span class=\"mention\" title=\"") +
                    htmlEscape(nameForHandle(contacts, run.mention)) +
                    QStringLiteral("\" style=\"font-weight: 600") +
                    (mentionColor.isEmpty() ? QString() : QStringLiteral("; color: ") + mentionColor) +
                    QStringLiteral("\">");
            closing.prepend(QStringLiteral("</span>"));
        }
        closing.prepend(appendStyleTags(html, run.styles));
        html += escapedWithBreaks(QStringView(text).mid(start, end - start)) + closing;
        at = end;
    }
    html += escapedWithBreaks(QStringView(text).mid(at));
    return html;
}

// The earlier versions of an edited message under its bubble, oldest first, each with when it was
// written (unless dates are hidden) and its own formatting. Styled inline: the page's style sheet is
// the same for every conversation.
QString editHistoryHtml(const Chat &chat, const Message &message, bool hidesTimes)
{
    static const DisplayFormat display;
    const QString mentionColor = message.direction == Message::Direction::out
                                     ? QString()
                                     : htmlHexColor(chat.style.outgoingBubbleColor(message.serviceType));
    QString html =
        QStringLiteral("<div class='edit-history' style='font-size: 12px; color: #8e8e93; margin: 2px "
                       "12px 0;'>");
    for (const EditedVersion &version : message.editHistory) {
        html += QStringLiteral("<div class='edit-version'>");
        if (version.date && !hidesTimes)
            html += QStringLiteral("<span class='edit-time'>") +
                    htmlEscape(display.shortDate(*version.date) + QLatin1Char(' ') +
                               display.shortTime(*version.date)) +
                    QStringLiteral("</span> ");
        html += formattedHtml(version.text, version.formatting, chat.contacts, mentionColor);
        html += QStringLiteral("</div>");
    }
    return html + QStringLiteral("</div>");
}

// The card of a poll: its title, then each option with its count and voters.
QString pollMarkup(const Poll &poll, const ContactsByHandle &contacts)
{
    QString markup = QStringLiteral("<div class='poll'><div class='poll-title'>") + htmlEscape(poll.title()) +
                     QStringLiteral("</div>");
    if (poll.options.isEmpty() && poll.otherVoters.isEmpty())
        return markup + QStringLiteral("</div>");
    const auto item = [&contacts](const QString &cssClass, const QString &label, const QStringList &voters) {
        QString li =
            QStringLiteral("<li class='") + cssClass + QStringLiteral("'><span class='poll-votes'>") +
            htmlEscape(voteCountText(voters.size())) + QStringLiteral("</span><span class='poll-option'>") +
            htmlEscape(label) + QStringLiteral("</span>");
        if (!voters.isEmpty())
            li += QStringLiteral("<span class='poll-voters'>") + htmlEscape(voterNames(voters, contacts)) +
                  QStringLiteral("</span>");
        return li + QStringLiteral("</li>");
    };
    markup += QStringLiteral("<ul class='poll-options'>");
    for (const Poll::Option &option : poll.options)
        markup += item(QStringLiteral("option"), option.text, option.voters);
    if (!poll.otherVoters.isEmpty())
        markup += item(QStringLiteral("other"), QStringLiteral("Other votes"), poll.otherVoters);
    return markup + QStringLiteral("</ul></div>");
}

// The text with each Genmoji drawn in its place at the size of the text, described by its alt text;
// a Genmoji without its file is written as its label.
QString genmojiBodyMarkup(const Message &message, const AttachmentLinkCallback &linkFor)
{
    QString markup;
    for (const TextPiece &piece : splitAtGenmoji(message.message, message.attachments)) {
        if (!piece.genmoji) {
            markup += escapedWithBreaks(piece.text);
            continue;
        }
        const AttachmentLink link = linkFor ? linkFor(*piece.genmoji) : AttachmentLink();
        if (link.path.isEmpty() || link.picture != PictureVerdict::decodable)
            markup += QStringLiteral("<span class='genmoji missing'>") +
                      htmlEscape(genmojiLabel(*piece.genmoji)) + QStringLiteral("</span>");
        else
            markup += QStringLiteral("<img class='genmoji' src='") +
                      htmlEscape(percentEncodedPath(link.path)) + QStringLiteral("' alt='") +
                      htmlEscape(genmojiName(*piece.genmoji)) + QStringLiteral("'>");
    }
    return markup;
}

void appendMessage(QString &page, const Chat &chat, const Message &message, const ExportOptions &options,
                   const PageColors &colors, bool group, const AttachmentLinkCallback &linkFor)
{
    const bool outgoing = message.direction == Message::Direction::out;
    const bool showsTime = message.date && message.time && !options.hideDates && !chat.hideTimestamps;
    const bool hidesTimes = options.hideDates || chat.hideTimestamps;
    const QString edited = message.isEdited && !message.isUnsent
                               ? QStringLiteral("<span class='edited'>Edited</span>")
                               : QString();
    if (showsTime) {
        page += QStringLiteral("<div class='ts'>") + htmlEscape(*message.date) + QLatin1Char(' ') +
                htmlEscape(*message.time) + (edited.isEmpty() ? QString() : QLatin1Char(' ') + edited) +
                QStringLiteral("</div>");
    } else if (!edited.isEmpty()) {
        page += QStringLiteral("<div class='ts'>") + edited + QStringLiteral("</div>");
    }
    if (message.isUnsent) {
        // A withdrawn message leaves a line in the conversation, not an empty bubble.
        page += QStringLiteral("\n<div class=\"system\">") + htmlEscape(message.message) +
                QStringLiteral("</div>");
        return;
    }
    page += QStringLiteral("\n<div class=\"msg ");
    page += outgoing ? QStringLiteral("out") : QStringLiteral("in");
    if (message.isRecentlyDeleted)
        page += QStringLiteral(" recently-deleted");
    page += QStringLiteral("\">\n  ");
    page += senderLines(chat, message, options, group);
    page += QStringLiteral("\n  <div class=\"bubble\"");
    if (outgoing) {
        page += options.inkSaving ? QStringLiteral(" style=\"background: transparent; border: 1.5px solid ")
                                  : QStringLiteral(" style=\"background: ");
        page += htmlHexColor(chat.style.outgoingBubbleColor(message.serviceType));
        page += QStringLiteral("; color: ") + colors.outgoingText + QStringLiteral(";\"");
    }
    page += QLatin1Char('>');
    if (message.replyToText) {
        page += QStringLiteral("<div class='reply'><b>") +
                htmlEscape(message.replyToSender ? nameForHandle(chat.contacts, *message.replyToSender)
                                                 : QStringLiteral("?")) +
                QStringLiteral("</b>: ") +
                htmlEscape(leadingCharacters(*message.replyToText, replyCharacterLimit)) +
                QStringLiteral("</div>");
    }
    const QString body = message.exportBody();
    if (message.poll)
        page += pollMarkup(*message.poll, chat.contacts);
    else if (message.hasGenmoji())
        page += genmojiBodyMarkup(message, linkFor);
    else if (body == message.message && !message.formatting.isEmpty())
        page += formattedHtml(body, message.formatting, chat.contacts,
                              outgoing ? QString()
                                       : htmlHexColor(chat.style.outgoingBubbleColor(message.serviceType)));
    else
        // Escaping first, so a "<br>" typed in a message stays visible text.
        page += escapedWithBreaks(body);
    for (const Attachment &attachment : message.attachments) {
        if (!isGenmoji(attachment)) // drawn within the text
            page += attachmentMarkup(attachment, linkFor ? linkFor(attachment) : AttachmentLink());
    }
    page += QStringLiteral("</div>\n  ");
    if (message.isEdited && !message.editHistory.isEmpty())
        page += editHistoryHtml(chat, message, hidesTimes);
    if (!message.reactions.isEmpty()) {
        page += QStringLiteral("<div class='reactions'>");
        bool first = true;
        for (const Reaction &reaction : message.reactions) {
            if (!first)
                page += QStringLiteral(" \u00B7 ");
            first = false;
            page += reactionMarkup(reaction, linkFor) + QLatin1Char(' ') +
                    htmlEscape(nameForHandle(chat.contacts, reaction.sender));
        }
        page += QStringLiteral("</div>");
    }
    for (const QString &note : message.bubbleNotes())
        page += QStringLiteral("<div class='effect-label'>") + htmlEscape(note) + QStringLiteral("</div>");
    if (message.isRecentlyDeleted)
        page += QStringLiteral("<div class='deleted-label'>Recently Deleted</div>");
    page += QStringLiteral("\n</div>");
}

} // namespace

QString htmlPageBaseStyle()
{
    return QStringLiteral(
        "  body { font-family: -apple-system, BlinkMacSystemFont, 'Helvetica Neue', sans-serif; background: "
        "#fff; "
        "max-width: 640px; margin: 24px auto; padding: 0 16px; color: #000; }\n"
        "  h1 { font-size: 22px; margin-bottom: 4px; }\n"
        "  .export-header { color: #555; font-size: 12px; line-height: 1.5; border-bottom: 1px solid "
        "#e5e5ea; "
        "padding-bottom: 12px; margin-bottom: 16px; }\n"
        "  .export-header div { margin: 0; }\n");
}

QString percentEncodedPath(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    QStringList encoded;
    encoded.reserve(segments.size());
    for (const QString &segment : segments)
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    return encoded.join(QLatin1Char('/'));
}

QString htmlHexColor(const QColor &color)
{
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    const auto component = [](float value) { return int(std::lround(double(value) * 255.0)); };
    return QStringLiteral("#%1%2%3")
        .arg(component(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString renderHTML(const Chat &chat, const ExportOptions &options, const AttachmentLinkCallback &linkFor)
{
    const PageColors colors = pageColors(chat.style, options.inkSaving);
    const bool group = isGroup(chat);
    const QString title = htmlEscape(chat.title);

    QString page;
    page.reserve(4096 + chat.items.size() * 200);
    page += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>");
    page += title;
    page += stylesheetStart;
    page += options.inkSaving ? QStringLiteral("transparent") : colors.outgoingBubble;
    page += QStringLiteral("; color: ") + colors.outgoingText + QLatin1Char(';');
    if (options.inkSaving)
        page += QStringLiteral(" border: 1.5px solid ") + colors.outgoingBubble + QLatin1Char(';');
    page += QStringLiteral(" }\n  .in .bubble { background: ");
    page += options.inkSaving ? QStringLiteral("transparent") : colors.incomingBubble;
    page += QStringLiteral("; color: ") + colors.incomingText + QLatin1Char(';');
    if (options.inkSaving)
        page += QStringLiteral(" border: 1.5px solid ") + colors.incomingBubble + QLatin1Char(';');
    page += stylesheetEnd;

    page += QStringLiteral("<div class=\"export-header\">");
    for (const QString &line : headerLines(chat, ExportFormat::html))
        page += QStringLiteral("<div>") + htmlEscape(line) + QStringLiteral("</div>");
    page += QStringLiteral("</div>\n<h1>") + title + QStringLiteral("</h1>");

    for (const Message &message : chat.items)
        appendMessage(page, chat, message, options, colors, group, linkFor);
    page += QStringLiteral("</body></html>");
    return page;
}

} // namespace quorlin
