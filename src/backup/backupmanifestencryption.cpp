/*
 * Reads Manifest.plist to tell whether a backup is encrypted and to take out what is needed to
 * unlock it. Both file paths read it with readRegularFile under a 64 MiB cap and parse it with
 * parsePropertyListSafely. The parsed tree is freed before each function returns.
 */
#include "backup/backupmanifestencryption.h"

#include "support/binaryplistshape.h"
#include "support/safefile.h"

#include <plist/plist.h>

#include <QFile>

#include <limits>

namespace quorlin {

bool isEncryptedManifestPlist(const QByteArray &bytes)
{
    // Empty input, or input larger than a 32-bit size can express, counts as not encrypted and is
    // never parsed.
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return false;
    plist_t root = nullptr;
    root = parsePropertyListSafely(bytes);
    bool encrypted = false;
    if (root && plist_get_node_type(root) == PLIST_DICT) {
        plist_t value = plist_dict_get_item(root, "IsEncrypted");
        if (value && plist_get_node_type(value) == PLIST_BOOLEAN) {
            uint8_t flag = 0;
            plist_get_bool_val(value, &flag);
            // Any non-zero boolean counts as true.
            encrypted = flag != 0;
        }
    }
    if (root)
        plist_free(root);
    return encrypted;
}

bool isBackupEncrypted(const QString &manifestPlistPath)
{
    // A Manifest.plist is a few kilobytes; a FIFO, a link or a huge file is not one.
    const std::optional<QByteArray> bytes = readRegularFile(manifestPlistPath, 64 * 1024 * 1024);
    // An unreadable or refused file gives false, not an error.
    return bytes && isEncryptedManifestPlist(*bytes);
}

std::optional<BackupEncryptionMaterial> readBackupEncryptionMaterial(const QString &manifestPlistPath)
{
    const std::optional<QByteArray> bytes = readRegularFile(manifestPlistPath, 64 * 1024 * 1024);
    if (!bytes || bytes->isEmpty() || bytes->size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t root = parsePropertyListSafely(*bytes);
    // A missing key, a value that is not data, and zero-length data all give nothing. The lambda
    // is called only after root has been checked to be a dictionary.
    const auto dataOf = [root](const char *key) -> std::optional<QByteArray> {
        const plist_t value = plist_dict_get_item(root, key);
        if (!value || plist_get_node_type(value) != PLIST_DATA)
            return std::nullopt;
        uint64_t length = 0;
        const char *data = plist_get_data_ptr(value, &length);
        if (data == nullptr || length == 0)
            return std::nullopt;
        return QByteArray(data, qsizetype(length));
    };
    std::optional<BackupEncryptionMaterial> material;
    if (root && plist_get_node_type(root) == PLIST_DICT) {
        // The keybag is required; the manifest key may be absent, and then material carries none.
        if (const std::optional<QByteArray> keybag = dataOf("BackupKeyBag"))
            material = BackupEncryptionMaterial{*keybag, dataOf("ManifestKey")};
    }
    if (root)
        plist_free(root);
    return material;
}

} // namespace quorlin
