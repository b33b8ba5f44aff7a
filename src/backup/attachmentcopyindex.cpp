/*
 * Gives each attachment copied into a folder a stable file name and writes the file atomically.
 * AttachmentCopyIndex keeps a JSON record, beside the copies or at a given path, that maps each
 * name it handed out to the source and size it came from. The constructor takes a lock file and
 * loads the record, assign() reuses or creates names, and save() writes the record and releases
 * the lock. copyFileAtomically writes to a hidden partial file and renames it over the target.
 */
#include "backup/attachmentcopyindex.h"

#include "backup/attachmentnaming.h"
#include "support/logging.h"
#include "support/quorlinerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <cstdio>
#include <sys/stat.h>

namespace quorlin {

namespace {

const QString lockFileName = QStringLiteral(".quorlin-copies.lock");
// Far more than any conversation holds under one name; ends the search on a broken folder.
constexpr int maxNumberedNames = 100000;
constexpr int lockWaitMSecs = 30000;
constexpr qint64 maxIndexBytes = 64LL * 1024 * 1024;

// lstat does not follow links, so a symbolic link, even a broken one, counts as taken.
bool somethingAt(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool regularFileAt(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

QString AttachmentCopyIndex::indexFileName()
{
    return QStringLiteral(".quorlin-copies.json");
}

AttachmentCopyIndex::AttachmentCopyIndex(QString folder)
    : AttachmentCopyIndex(folder, folder + QLatin1Char('/') + indexFileName())
{
}

AttachmentCopyIndex::AttachmentCopyIndex(QString folder, QString recordPath)
    : m_folder(std::move(folder)), m_recordPath(std::move(recordPath)),
      m_lock(std::make_unique<QLockFile>(m_recordPath == m_folder + QLatin1Char('/') + indexFileName()
                                             ? m_folder + QLatin1Char('/') + lockFileName
                                             : m_recordPath + QStringLiteral(".lock")))
{
    // A lock that cannot be had (a stuck holder, a read-only folder) must not stop a load: the
    // names are still assigned, only without protection against a second writer.
    if (!m_lock->tryLock(lockWaitMSecs)) {
        qCDebug(lcSms).noquote().nospace() << QStringLiteral("Attachment index lock not taken: ") + m_folder;
        m_lock.reset();
    }
    load();
}

AttachmentCopyIndex::~AttachmentCopyIndex() = default;

void AttachmentCopyIndex::load()
{
    QFile file(m_recordPath);
    const QString legacy = m_folder + QLatin1Char('/') + indexFileName();
    // When a record kept outside the folder does not exist yet, an in-folder record left there is
    // read instead.
    if (!file.exists() && legacy != m_recordPath && QFileInfo::exists(legacy)) {
        file.setFileName(legacy);
        m_legacyRecord = true;
        m_changed = true; // moved to its own place at the next save
    }
    // A missing, unreadable or oversized record leaves the index empty, but assign() still skips
    // names already on disk.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxIndexBytes)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonArray copies = document.object().value(QStringLiteral("copies")).toArray();
    for (const QJsonValue &value : copies) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        bool ok = false;
        // Sizes are stored as strings and must parse as whole numbers, or the entry is dropped.
        const qint64 size = entry.value(QStringLiteral("size")).toString().toLongLong(&ok);
        if (!isPlainFileName(name) || !ok)
            continue; // a damaged entry only costs a fresh copy
        m_entries.insert(name, {entry.value(QStringLiteral("source")).toString(), size});
    }
}

AttachmentCopyIndex::Slot AttachmentCopyIndex::assign(const QString &baseName, const CopyOrigin &origin)
{
    // Numbered names are tried in order. A name recorded for this same origin is reused; a name
    // recorded for another origin, or held by an unrecorded file, is skipped; the first free name
    // is recorded.
    for (int n = 1; n <= maxNumberedNames; ++n) {
        const QString name = numberedCopyName(baseName, n);
        const QString path = m_folder + QLatin1Char('/') + name;
        const auto entry = m_entries.constFind(name);
        if (entry != m_entries.cend()) {
            if (*entry == origin)
                return {name, !regularFileAt(path)};
            continue;
        }
        if (somethingAt(path))
            continue;
        m_entries.insert(name, origin);
        m_changed = true;
        return {name, true};
    }
    throw FileSystemError(QStringLiteral("No free name for %1 in %2").arg(baseName, m_folder));
}

void AttachmentCopyIndex::save()
{
    if (m_changed) {
        QStringList names = m_entries.keys();
        // Sorting the names makes the same entries produce the same file.
        names.sort();
        QJsonArray copies;
        for (const QString &name : names) {
            const CopyOrigin &origin = m_entries.value(name);
            copies.append(QJsonObject{{QStringLiteral("name"), name},
                                      {QStringLiteral("source"), origin.source},
                                      {QStringLiteral("size"), QString::number(origin.size)}});
        }
        const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("copies"), copies}}).toJson();
        QSaveFile file(m_recordPath);
        // Owner-only: beside an encrypted backup's attachments it names what they were.
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
            file.write(bytes) != bytes.size() || !file.commit())
            throw FileSystemError(
                QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        m_changed = false;
        // The in-folder record is removed only after the new record has been committed.
        if (m_legacyRecord)
            QFile::remove(m_folder + QLatin1Char('/') + indexFileName());
        m_legacyRecord = false;
    }
    // The lock is released whether or not anything was written.
    m_lock.reset();
}

void copyFileAtomically(const QString &source, const QString &target)
{
    const QFileInfo targetInfo(target);
    // The partial file sits in the target's folder, so the rename stays on one file system, and
    // its random part keeps two copies for the same name apart.
    const QString partial = targetInfo.dir().filePath(QStringLiteral(".partial-") +
                                                      QUuid::createUuid().toString(QUuid::Id128).left(12) +
                                                      QLatin1Char('-') + targetInfo.fileName());
    QFile file(source);
    if (!file.copy(partial)) {
        const QString reason = file.errorString();
        QFile::remove(partial);
        throw FileSystemError(QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, reason));
    }
    // Whatever the source allowed, nobody but the user may change the copy.
    QFile::setPermissions(partial,
                          QFile::permissions(partial) & ~(QFileDevice::WriteGroup | QFileDevice::WriteOther));
    // rename replaces an existing target in one step, so readers see either the old file or the
    // whole new one.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        throw FileSystemError(QStringLiteral("Cannot copy %1 to %2").arg(source, target));
    }
}

} // namespace quorlin
