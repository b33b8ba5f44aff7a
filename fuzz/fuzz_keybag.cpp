// Arbitrary bytes through the backup keybag parser and the MBFile record reader; a parsed keybag
// must serialise back to one that parses to the same values.
#include "backup/backupcryptoerror.h"
#include "backup/backupkeybag.h"
#include "backup/mbfilerecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)quorlin::MBFileRecord::parse(bytes);
    quorlin::BackupKeybag keybag;
    try {
        keybag = quorlin::BackupKeybag::parse(bytes);
    } catch (const quorlin::BackupCryptoError &) {
        return 0;
    }
    const quorlin::BackupKeybag again = quorlin::BackupKeybag::parse(quorlin::serialiseKeybag(keybag));
    if (again.salt != keybag.salt || again.rounds != keybag.rounds || again.passcodeSalt != keybag.passcodeSalt ||
        again.passcodeRounds != keybag.passcodeRounds || again.classes.size() != keybag.classes.size())
        std::abort();
    for (size_t i = 0; i < keybag.classes.size(); ++i) {
        if (again.classes[i].protectionClass != keybag.classes[i].protectionClass ||
            again.classes[i].wrappedKey != keybag.classes[i].wrappedKey)
            std::abort();
    }
    return 0;
}
