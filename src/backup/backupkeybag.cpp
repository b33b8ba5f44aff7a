/*
 * Parses the record stream of a backup keybag into its header values and class entries, and writes
 * one back in the same form. parse walks each record as an 8-byte header (tag, big-endian length)
 * followed by its value, in order. The first UUID belongs to the header; each later UUID closes
 * the open class entry and starts another, so class tags read after it are taken as that entry's.
 * serialiseKeybag emits the header records first and then each class under its own UUID, which is
 * the order parse needs to read the result back.
 */
#include "backup/backupkeybag.h"

#include "backup/backupcryptoerror.h"

#include <QtEndian>

namespace quorlin {

namespace {

// Class numbers of the data-protection scheme are small; anything past this is not a keybag.
constexpr uint32_t maxProtectionClass = 64;
// A keybag holds about a dozen classes; a long run of entries is a damaged or hostile one.
constexpr size_t maxClassEntries = 256;

// Reads exactly four bytes with no size check, so every caller must pass a value of at least four
// bytes; parse passes a 4-byte slice of a header it has already bounds-checked.
uint32_t bigEndian32(const QByteArray &value)
{
    return qFromBigEndian<uint32_t>(value.constData());
}

// A 4-byte big-endian number, refusing any other size.
uint32_t numberValue(const QByteArray &tag, const QByteArray &value)
{
    if (value.size() != 4)
        throw BackupCryptoError(QStringLiteral("The backup keybag's %1 is %2 bytes, not 4.")
                                    .arg(QString::fromLatin1(tag))
                                    .arg(value.size()));
    return bigEndian32(value);
}

// Copies the first four characters of `tag` as they stand, so every tag literal must be four
// characters long, then the value's length as a 4-byte big-endian number, then the value.
void appendRecord(QByteArray &out, const char *tag, const QByteArray &value)
{
    out.append(tag, 4);
    char length[4];
    qToBigEndian<uint32_t>(uint32_t(value.size()), length);
    out.append(length, 4);
    out.append(value);
}

QByteArray numberBytes(uint32_t number)
{
    char bytes[4];
    qToBigEndian<uint32_t>(number, bytes);
    return QByteArray(bytes, 4);
}

} // namespace

BackupKeybag BackupKeybag::parse(const QByteArray &bytes)
{
    BackupKeybag keybag;
    std::optional<uint32_t> rounds;
    bool headerUuidSeen = false;
    std::optional<KeybagClassEntry> entry;
    // Closes the open entry, if any. An entry without a class number or a wrapped key is refused,
    // and so is an entry past the first 256.
    const auto finishEntry = [&keybag, &entry] {
        if (!entry)
            return;
        if (entry->protectionClass == 0 || entry->wrappedKey.isEmpty())
            throw BackupCryptoError(
                QStringLiteral("A class entry of the backup keybag has no class or key."));
        if (keybag.classes.size() >= maxClassEntries)
            throw BackupCryptoError(QStringLiteral("The backup keybag holds too many class entries."));
        keybag.classes.push_back(*entry);
        entry.reset();
    };

    qsizetype offset = 0;
    const qsizetype size = bytes.size();
    while (offset < size) {
        // Each record needs its full 8-byte header. For example, three bytes left after the last
        // value is an error, not a short record.
        if (size - offset < 8)
            throw BackupCryptoError(QStringLiteral("The backup keybag ends inside a record header."));
        const QByteArray tag = bytes.mid(offset, 4);
        const uint32_t length = bigEndian32(bytes.mid(offset + 4, 4));
        offset += 8;
        // Compared in 64 bits so a length near 4 GiB cannot wrap. For example, with size 20 and
        // offset 8 after the header, a length of 12 fits exactly and a length of 13 is refused.
        if (length > uint64_t(size - offset))
            throw BackupCryptoError(QStringLiteral("A record of the backup keybag runs past its end."));
        const QByteArray value = bytes.mid(offset, qsizetype(length));
        offset += qsizetype(length);

        if (tag == "UUID") {
            // The header's own UUID comes first; each later one opens a class entry.
            if (!headerUuidSeen) {
                headerUuidSeen = true;
            } else {
                finishEntry();
                entry = KeybagClassEntry{};
            }
        } else if (entry) {
            if (tag == "CLAS") {
                entry->protectionClass = numberValue(tag, value);
                // Allows only class numbers 1 to 64; zero is refused here as well as in
                // finishEntry.
                if (entry->protectionClass == 0 || entry->protectionClass > maxProtectionClass)
                    throw BackupCryptoError(QStringLiteral("The backup keybag names protection class %1.")
                                                .arg(entry->protectionClass));
            } else if (tag == "WRAP") {
                entry->wrap = numberValue(tag, value);
            } else if (tag == "KTYP") {
                entry->keyType = numberValue(tag, value);
            } else if (tag == "WPKY") {
                entry->wrappedKey = value;
            }
        } else if (tag == "SALT") {
            keybag.salt = value;
        } else if (tag == "ITER") {
            rounds = numberValue(tag, value);
        } else if (tag == "DPSL") {
            keybag.passcodeSalt = value;
        } else if (tag == "DPIC") {
            keybag.passcodeRounds = numberValue(tag, value);
        }
    }
    // The last class entry has no following UUID to close it.
    finishEntry();

    // SALT must be present and non-empty, and ITER must be present.
    if (keybag.salt.isEmpty() || !rounds)
        throw BackupCryptoError(QStringLiteral("The backup keybag has no salt or round count."));
    keybag.rounds = *rounds;
    // The stage-one salt and round count must come together, and the salt must not be empty.
    if (keybag.passcodeSalt.has_value() != keybag.passcodeRounds.has_value() ||
        (keybag.passcodeSalt && keybag.passcodeSalt->isEmpty()))
        throw BackupCryptoError(QStringLiteral("The backup keybag has half of its first key stage."));
    if (keybag.classes.empty())
        throw BackupCryptoError(QStringLiteral("The backup keybag holds no class keys."));
    return keybag;
}

QByteArray serialiseKeybag(const BackupKeybag &keybag)
{
    QByteArray out;
    // The version is 4 when a stage-one salt is set and 3 otherwise.
    appendRecord(out, "VERS", numberBytes(keybag.passcodeSalt ? 4 : 3));
    appendRecord(out, "TYPE", numberBytes(1)); // a backup keybag
    // Fixed filler of the right sizes. parse uses a UUID only to mark where an entry starts and
    // ignores HMCK, so these values never affect a round trip.
    appendRecord(out, "UUID", QByteArray(16, '\x11'));
    appendRecord(out, "HMCK", QByteArray(40, '\x22'));
    appendRecord(out, "WRAP", numberBytes(1));
    appendRecord(out, "SALT", keybag.salt);
    appendRecord(out, "ITER", numberBytes(keybag.rounds));
    // The stage-one records are written only when both halves are set, which is the rule parse
    // enforces.
    if (keybag.passcodeSalt && keybag.passcodeRounds) {
        appendRecord(out, "DPWT", numberBytes(1));
        appendRecord(out, "DPIC", numberBytes(*keybag.passcodeRounds));
        appendRecord(out, "DPSL", *keybag.passcodeSalt);
    }
    for (const KeybagClassEntry &entry : keybag.classes) {
        // The fill byte comes from the class number, but parse only uses this record to mark where
        // an entry starts.
        appendRecord(out, "UUID", QByteArray(16, char(0x30 + entry.protectionClass)));
        appendRecord(out, "CLAS", numberBytes(entry.protectionClass));
        appendRecord(out, "WRAP", numberBytes(entry.wrap));
        // When keyType is unset, no KTYP record is written, so parsing the result leaves keyType
        // unset again.
        if (entry.keyType)
            appendRecord(out, "KTYP", numberBytes(*entry.keyType));
        appendRecord(out, "WPKY", entry.wrappedKey);
    }
    return out;
}

} // namespace quorlin
