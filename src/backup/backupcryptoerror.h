#pragma once

#include "support/quorlinerror.h"

#include <QString>

namespace quorlin {

// A failure of reading or decrypting an encrypted backup: a keybag that does not parse, a key that
// does not unwrap, a stored file that is cut short. The description says which.
class BackupCryptoError : public QuorlinError {
public:
    explicit BackupCryptoError(QString description) : m_description(std::move(description)) {}
    [[nodiscard]] QString description() const override { return m_description; }

private:
    QString m_description;
};

} // namespace quorlin
