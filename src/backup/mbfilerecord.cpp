/*
 * Reads and writes the keyed-archive form of a backup file record. parse checks the archive's
 * size, binary form and shape limits before libplist parses it. It then follows $top.root through
 * UID references into $objects to take out the key bytes and the size. mbFileArchive builds the
 * same structure slot by slot and serializes it. The parsed tree belongs to one PlistPtr, so every
 * early return in parse frees it.
 */
#include "backup/mbfilerecord.h"

#include "support/binaryplistshape.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace quorlin {

namespace {

// Deleter for PlistPtr: plist_free releases the node and every node under it.
struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// False for a null node, so a lookup of an absent key (which yields null) fails the type check
// instead of being dereferenced.
bool isType(plist_t node, plist_type type)
{
    return node != nullptr && plist_get_node_type(node) == type;
}

// Follows a UID into "$objects"; an inline value stands for itself.
plist_t resolve(plist_t objects, plist_t node)
{
    if (!isType(node, PLIST_UID))
        return node;
    uint64_t index = 0;
    plist_get_uid_val(node, &index);
    // Index 0 is the "$null" entry that mbFileArchive puts first, and it is refused like an index
    // past the end: UID 7 in a 6-item $objects gives null.
    if (index == 0 || index >= plist_array_get_size(objects))
        return nullptr;
    // The index is below the array's uint32_t size here, so the narrowing cast keeps its value.
    return plist_array_get_item(objects, uint32_t(index));
}

// Data inline, or an NSData / NSMutableData object holding it under "NS.data".
std::optional<QByteArray> dataValue(plist_t objects, plist_t node)
{
    plist_t value = resolve(objects, node);
    // An NSData object is a dictionary whose "NS.data" may itself be a UID, so it is resolved a
    // second time.
    if (isType(value, PLIST_DICT))
        value = resolve(objects, plist_dict_get_item(value, "NS.data"));
    if (!isType(value, PLIST_DATA))
        return std::nullopt;
    uint64_t length = 0;
    const char *bytes = plist_get_data_ptr(value, &length);
    // Only keys of 1 to 4096 bytes are accepted; an empty or longer blob reads as missing.
    if (bytes == nullptr || length == 0 || length > 4096)
        return std::nullopt;
    // Copies the bytes, because the pointer belongs to the tree, which parse frees on return.
    return QByteArray(bytes, qsizetype(length));
}

} // namespace

std::optional<MBFileRecord> MBFileRecord::parse(const QByteArray &archive)
{
    // The 16 MiB cap, the binary header and binaryPlistWithinLimits are all checked on the raw
    // bytes before libplist builds any tree from them.
    if (archive.size() < 8 || archive.size() > 16 * 1024 * 1024 ||
        !plist_is_binary(archive.constData(), uint32_t(archive.size())) || !binaryPlistWithinLimits(archive))
        return std::nullopt;
    plist_t parsed = nullptr;
    // A failed parse leaves parsed null, and the dictionary check below rejects it.
    plist_from_bin(archive.constData(), uint32_t(archive.size()), &parsed);
    const PlistPtr owner(parsed);
    if (!isType(parsed, PLIST_DICT))
        return std::nullopt;
    const plist_t objects = plist_dict_get_item(parsed, "$objects");
    const plist_t top = plist_dict_get_item(parsed, "$top");
    if (!isType(objects, PLIST_ARRAY) || !isType(top, PLIST_DICT))
        return std::nullopt;
    // "root" is normally a UID into $objects; resolve also accepts an inline dictionary standing
    // for itself.
    const plist_t root = resolve(objects, plist_dict_get_item(top, "root"));
    if (!isType(root, PLIST_DICT))
        return std::nullopt;
    const std::optional<QByteArray> key = dataValue(objects, plist_dict_get_item(root, "EncryptionKey"));
    const plist_t size = resolve(objects, plist_dict_get_item(root, "Size"));
    // A record without a usable key, or with a size stored as anything but an unsigned integer, is
    // rejected.
    if (!key || !isType(size, PLIST_UINT))
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(size, &value);
    // A negative size is stored as its two's complement: a huge unsigned value.
    if (value > uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // Reached only with value between 0 and qint64's maximum, so the cast keeps the number; a
    // stored 2^64 - 1 never gets here.
    return MBFileRecord{*key, qint64(value)};
}

// $objects is laid out so each UID names its slot: 0 "$null", 1 the MBFile dictionary (the root),
// 2 the NSMutableData holding the key, 3 the relative path, and 4 and 5 the class descriptions
// that the two "$class" UIDs point at.
QByteArray mbFileArchive(const QByteArray &encryptionKey, qint64 size, const QString &relativePath)
{
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t file = plist_new_dict();
    plist_dict_set_item(file, "$class", plist_new_uid(4));
    // With an empty key the "EncryptionKey" reference is left out, so parse of the result returns
    // nothing; slot 2 is still written, which keeps the later indexes fixed.
    if (!encryptionKey.isEmpty())
        plist_dict_set_item(file, "EncryptionKey", plist_new_uid(2));
    plist_dict_set_item(file, "RelativePath", plist_new_uid(3));
    // The size is cast as is, so a negative value becomes its two's complement, which parse
    // refuses.
    plist_dict_set_item(file, "Size", plist_new_uint(uint64_t(size)));
    plist_dict_set_item(file, "ProtectionClass", plist_new_uint(3));
    plist_dict_set_item(file, "Mode", plist_new_uint(0100644));
    plist_array_append_item(objects, file);
    plist_t data = plist_new_dict();
    plist_dict_set_item(data, "$class", plist_new_uid(5));
    plist_dict_set_item(data, "NS.data",
                        plist_new_data(encryptionKey.constData(), uint64_t(encryptionKey.size())));
    plist_array_append_item(objects, data);
    plist_array_append_item(objects, plist_new_string(relativePath.toUtf8().constData()));
    // Appended in this order to become slots 4 and 5, matching the UIDs given to "$class" above.
    for (const char *name : {"MBFile", "NSMutableData"}) {
        plist_t classInfo = plist_new_dict();
        plist_dict_set_item(classInfo, "$classname", plist_new_string(name));
        plist_t classes = plist_new_array();
        plist_array_append_item(classes, plist_new_string(name));
        plist_array_append_item(classes, plist_new_string("NSObject"));
        plist_dict_set_item(classInfo, "$classes", classes);
        plist_array_append_item(objects, classInfo);
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);
    // The dictionary and array setters take ownership of each added node, so freeing root below
    // releases the whole tree.
    plist_dict_set_item(root, "$objects", objects);

    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray archive(bytes, qsizetype(length));
    // The serialized buffer belongs to libplist and is released with its own free call after
    // QByteArray has copied it.
    plist_to_bin_free(bytes);
    plist_free(root);
    return archive;
}

} // namespace quorlin
