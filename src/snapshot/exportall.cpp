#include "snapshot/exportall.h"

#include "export/daterangefilter.h"
#include "export/exportservice.h"
#include "export/htmlindex.h"
#include "snapshot/exportdestination.h"
#include "snapshot/exportnames.h"
#include "snapshot/exportrecord.h"
#include "snapshot/snapshotsession.h"
#include "support/filetree.h"
#include "support/quorlinerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quorlin {

namespace {

// The id an entry is recorded and listed by: the conversation id, or "orphaned-" and the handle's
// row id for messages outside any conversation (whose summary ids are negative).
QString keyOf(qint64 id)
{
    return id < 0 ? QStringLiteral("orphaned-%1").arg(-id - 1) : QString::number(id);
}

// Conversations in id order, then the entries of messages outside any conversation.
bool inIdOrder(qint64 a, qint64 b)
{
    if ((a < 0) != (b < 0))
        return b < 0;
    return a < 0 ? a > b : a < b;
}

QString plural(const QLocale &locale, qint64 count, const char *one, const char *many)
{
    return locale.toString(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// Everything that decides the bytes of one conversation's export except its messages.
QString settingsKey(const ExportAllSettings &settings)
{
    const auto day = [](const std::optional<QDate> &date) {
        return date ? date->toString(Qt::ISODate) : QStringLiteral("-");
    };
    return QStringLiteral("format=%1;hideDates=%2;inkSaving=%3;showContact=%4;from=%5;to=%6;names=%7")
        .arg(exportFormatKey(settings.format))
        .arg(int(settings.options.hideDates))
        .arg(int(settings.options.inkSaving))
        .arg(int(settings.options.showContactInIndividual))
        .arg(day(settings.from), day(settings.to))
        .arg(settings.names == ContactNames::on ? 1 : 0);
}

// What decides a conversation's export besides its messages' contents: the settings, its name and
// the reader's cheap change mark (its chats, their message counts and newest message, its name and
// participants).
QString fingerprint(const QString &mark, const QString &settings, const QString &name)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : {settings, name, mark}) {
        hash.addData(part.toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The path with symbolic links resolved as far as it exists, so that a folder yet to be made is
// judged by where it would be made.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

bool isInside(const QString &path, const QString &folder)
{
    const QString child = resolvedPath(path);
    const QString parent = resolvedPath(folder);
    return child == parent || child.startsWith(parent + QLatin1Char('/'));
}

QString fileNameFor(const QString &name, ExportFormat format)
{
    return format == ExportFormat::html ? name : name + QLatin1Char('.') + exportFormatKey(format);
}

// Names in the folder that no record accounts for: someone else's files, which are never replaced.
void takeNamesOnDisk(ExportNamePool &pool, const QString &folder, ExportFormat format)
{
    const QString suffix = QLatin1Char('.') + exportFormatKey(format);
    const QFileInfoList present =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : present) {
        const QString name = entry.fileName();
        if (format == ExportFormat::html)
            pool.take(name);
        else if (name.endsWith(suffix, Qt::CaseInsensitive))
            pool.take(name.chopped(suffix.size()));
    }
    if (format == ExportFormat::html)
        pool.take(QStringLiteral("index.html"));
}

qint64 attachmentCount(const Chat &chat)
{
    qint64 count = 0;
    for (const Message &message : chat.items)
        count += message.attachments.size();
    return count;
}

std::pair<std::optional<QDateTime>, std::optional<QDateTime>> dateSpan(const Chat &chat)
{
    std::optional<QDateTime> first;
    std::optional<QDateTime> last;
    for (const Message &message : chat.items) {
        if (!message.rawDate)
            continue;
        if (!first || *message.rawDate < *first)
            first = message.rawDate;
        if (!last || *message.rawDate > *last)
            last = message.rawDate;
    }
    return {first, last};
}

ExportedConversation fromRecord(const QString &key, const ExportRecordEntry &entry, const QString &folder)
{
    ExportedConversation file;
    file.key = key;
    file.title = entry.title;
    file.path = QDir(folder).filePath(entry.file);
    file.messages = entry.messages;
    file.attachments = entry.attachments;
    file.missingAttachments = entry.missingAttachments;
    file.unchanged = true;
    return file;
}

// Lists every conversation of the snapshot that has a page in the folder: those of this run, and
// after a cancelled run also those an earlier run wrote.
void writeIndex(const ExportRecord &record, const QSet<QString> &present, const QString &folder,
                const QString &deviceName)
{
    QList<HtmlIndexEntry> entries;
    for (auto it = record.entries.cbegin(); it != record.entries.cend(); ++it) {
        if (!present.contains(it.key()) || !QFileInfo::exists(QDir(folder).filePath(it->file)))
            continue;
        const QString note = it.key().startsWith(QLatin1String("orphaned-"))
                                 ? QStringLiteral("Messages outside any conversation")
                                 : QString();
        entries.append({it->title, it->file, it->firstDate, it->lastDate, it->messages, note});
    }
    QSaveFile file(QDir(folder).filePath(QStringLiteral("index.html")));
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(file.errorString());
    file.write(renderHTMLIndex(entries, deviceName).toUtf8());
    if (!file.commit())
        throw FileSystemError(file.errorString());
}

} // namespace

void ExportSummary::addWritten(const ExportedConversation &file)
{
    ++conversations;
    messages += file.messages;
    attachments += file.attachments;
    missingAttachments += file.missingAttachments;
    files.append(file);
}

QString exportSummaryText(const ExportSummary &summary, const QLocale &locale)
{
    return QStringLiteral("Exported %1 (%2, %3); %4 missing; %5 unchanged.")
        .arg(plural(locale, summary.conversations, "conversation", "conversations"),
             plural(locale, summary.messages, "message", "messages"),
             plural(locale, summary.attachments, "attachment", "attachments"),
             plural(locale, summary.missingAttachments, "attachment", "attachments"),
             locale.toString(summary.unchanged));
}

ExportAllRun::ExportAllRun(std::shared_ptr<SnapshotSession> session, ExportAllSettings settings)
    : m_session(std::move(session)), m_settings(std::move(settings))
{
}

QString ExportAllRun::recordFileName()
{
    return ExportRecord::fileName();
}

bool ExportAllRun::isCancelled() const
{
    return m_cancelled || (m_cancelCheck && m_cancelCheck());
}

ExportSummary ExportAllRun::run()
{
    const QString folder = QDir::cleanPath(QFileInfo(m_settings.folder).absoluteFilePath());
    const BackupInfo &backup = m_session->backup();
    // The export must never land in the snapshot it reads.
    if (isInside(folder, backup.location))
        throw FileSystemError(QStringLiteral("The export folder is inside the snapshot: ") + folder);
    makeFolder(folder);

    ExportRecord record = ExportRecord::load(folder);
    // The folder may be shared: it names the phone only by a digest of its identifier.
    const QString phone =
        backup.udid.isEmpty()
            ? QString()
            : QString::fromLatin1(
                  QCryptographicHash::hash(backup.udid.toUtf8(), QCryptographicHash::Sha256).toHex());
    if (!record.phone.isEmpty() && !phone.isEmpty() && record.phone != phone)
        throw FileSystemError(
            QStringLiteral("%1 holds an export of another phone; choose another folder.").arg(folder));
    record.phone = phone;

    // The cheap marks first: when nothing changed, the conversation list is not even read.
    const SMSReaderService::ConversationChanges changes = m_session->conversationChanges(record.editedUpTo);
    // With names on, a name changed in the address book changes what every export shows.
    const QString settings =
        settingsKey(m_settings) + (m_settings.names == ContactNames::on
                                       ? QStringLiteral(";contacts=") + m_session->contactNamesDigest()
                                       : QString());
    const auto unchangedEntry = [&](qint64 id) -> const ExportRecordEntry * {
        const auto recorded = record.entries.constFind(keyOf(id));
        if (recorded == record.entries.cend() || changes.edited.contains(id) ||
            recorded->fingerprint != fingerprint(changes.marks.value(id), settings, recorded->name) ||
            recorded->file != fileNameFor(recorded->name, m_settings.format) ||
            !QFileInfo::exists(QDir(folder).filePath(recorded->file)))
            return nullptr;
        return &*recorded;
    };
    bool everythingUnchanged = true;
    for (auto it = changes.marks.cbegin(); it != changes.marks.cend() && everythingUnchanged; ++it)
        everythingUnchanged = unchangedEntry(it.key()) != nullptr;

    // The conversations in the list's order, newest first; from the record when the list is not read.
    struct Item {
        qint64 id = 0;
        const ChatSummary *summary = nullptr;
    };
    QList<ChatSummary> summaries;
    QList<Item> items;
    if (everythingUnchanged) {
        for (auto it = changes.marks.cbegin(); it != changes.marks.cend(); ++it)
            items.append({it.key(), nullptr});
        std::sort(items.begin(), items.end(), [&record](const Item &a, const Item &b) {
            const auto lastOf = [&record](const Item &item) {
                return record.entries.value(keyOf(item.id)).lastDate.value_or(QDateTime());
            };
            return lastOf(a) > lastOf(b);
        });
    } else {
        summaries = m_session->chatSummaries(m_settings.names);
        for (const ChatSummary &summary : summaries)
            items.append({summary.id, &summary});
    }

    // Recorded names stay with their conversations; new ones are numbered in conversation id order.
    ExportNamePool pool;
    for (const ExportRecordEntry &entry : std::as_const(record.entries))
        pool.take(entry.name);
    takeNamesOnDisk(pool, folder, m_settings.format);
    QList<Item> byId = items;
    std::sort(byId.begin(), byId.end(), [](const Item &a, const Item &b) { return inIdOrder(a.id, b.id); });
    QHash<QString, QString> names;
    for (const Item &item : byId) {
        const QString key = keyOf(item.id);
        const auto recorded = record.entries.constFind(key);
        if (recorded != record.entries.cend())
            names.insert(key, recorded->name);
        else if (item.summary)
            names.insert(key, pool.claim(safeExportName(item.summary->title())));
    }

    const ExportService exporter;
    ExportSummary result;
    QStringList exportedKeys;
    QSet<QString> present;
    for (const Item &item : items)
        present.insert(keyOf(item.id));
    const auto finish = [&] {
        for (auto it = record.entries.cbegin(); it != record.entries.cend(); ++it) {
            if (!present.contains(it.key()))
                result.stale.append(fromRecord(it.key(), it.value(), folder));
        }
        // An edited conversation that this run did not get to is rewritten by the next one.
        for (const qint64 id : changes.edited) {
            const QString key = keyOf(id);
            if (!exportedKeys.contains(key) && record.entries.contains(key))
                record.entries[key].fingerprint.clear();
        }
        record.editedUpTo = changes.editedUpTo;
        if (m_settings.format == ExportFormat::html)
            writeIndex(record, present, folder, backup.deviceName);
        record.save(folder);
    };

    try {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (isCancelled()) {
                result.cancelled = true;
                break;
            }
            const qint64 id = items.at(i).id;
            const QString key = keyOf(id);
            if (const ExportRecordEntry *recorded = unchangedEntry(id)) {
                ++result.unchanged;
                result.files.append(fromRecord(key, *recorded, folder));
                exportedKeys.append(key);
                continue;
            }
            // Only reached when the list was read.
            const ChatSummary &summary = *items.at(i).summary;
            const QString name = names.value(key);
            const QString fileName = fileNameFor(name, m_settings.format);
            const QString path = QDir(folder).filePath(fileName);
            const QString print = fingerprint(changes.marks.value(id), settings, name);

            ExportAllProgress progress{int(i), int(items.size()), summary.title(), {}};
            if (m_progress)
                m_progress(progress);
            const Chat chat = filteredToDays(m_session->assembleConversation(summary, m_settings.names),
                                             m_settings.from, m_settings.to);
            ExportProgressCallback forward;
            if (m_progress) {
                forward = [this, progress](const ExportProgress &current) mutable {
                    progress.conversation = current;
                    m_progress(progress);
                };
            }
            const ExportResult written =
                exporter.exportChat(chat, m_settings.format, path, m_settings.options, forward);

            const auto [first, last] = dateSpan(chat);
            ExportRecordEntry entry{chat.title,
                                    name,
                                    fileName,
                                    print,
                                    chat.items.size(),
                                    attachmentCount(chat),
                                    written.missingAttachments,
                                    first,
                                    last};
            record.entries.insert(key, entry);
            exportedKeys.append(key);
            ExportedConversation file = fromRecord(key, entry, folder);
            file.unchanged = false;
            result.addWritten(file);
        }
    } catch (...) {
        // What was written stays recorded, so the next run picks up from there.
        try {
            finish();
        } catch (const QuorlinError &) {
        }
        throw;
    }
    finish();
    return result;
}

} // namespace quorlin
