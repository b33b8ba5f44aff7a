#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace quorlin::sample {

// How SnapshotBuilder encrypts a snapshot, as the phone does with "Encrypt local backup" on. The
// round counts are stored in the keybag, so readers follow them; small ones keep tests quick.
struct EncryptionSettings {
    QString password;
    uint32_t passcodeRounds = 10; // DPIC, the first stage
    uint32_t keyRounds = 10;      // ITER, the second stage
    // Before iOS 10.2: no first stage in the keybag, no ManifestKey, Manifest.db in the clear.
    bool beforeIos10_2 = false;
    // The class whose stored key is wrapped with another key, so it never unwraps.
    std::optional<uint32_t> brokenClass;
    uint32_t defaultFileClass = 3;
    uint32_t manifestClass = 4;
    // Per device path: the protection class of that file, or -1 for an MBFile without a key.
    QHash<QString, int> fileClasses;
};

// The keys of one encrypted snapshot being written: the keybag and each class's key.
class SnapshotEncryption {
public:
    explicit SnapshotEncryption(EncryptionSettings settings);

    [[nodiscard]] QByteArray keybag() const { return m_keybag; }

    // A stored file's bytes and its Files.file archive.
    struct EncryptedFile {
        QByteArray stored;
        QByteArray archive;
    };
    [[nodiscard]] EncryptedFile encryptFile(const QString &relativePath, const QByteArray &plain) const;

    // Manifest.db's stored bytes and the ManifestKey for Manifest.plist.
    struct EncryptedManifest {
        QByteArray stored;
        QByteArray manifestKey;
    };
    [[nodiscard]] EncryptedManifest encryptManifest(const QByteArray &plainDatabase) const;

    [[nodiscard]] const EncryptionSettings &settings() const { return m_settings; }

private:
    [[nodiscard]] QByteArray protectedKey(uint32_t protectionClass, const QByteArray &key) const;

    EncryptionSettings m_settings;
    std::map<uint32_t, QByteArray> m_classKeys;
    QByteArray m_keybag;
};

// Random bytes from the system's generator.
[[nodiscard]] QByteArray randomBytes(qsizetype count);

} // namespace quorlin::sample
