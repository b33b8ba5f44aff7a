#pragma once

#include <QUuid>

namespace quorlin {

// A new random (version 4) identifier for a record held in memory: a message, an attachment, a
// reaction or a conversation. It comes from a fast generator of the calling thread, which the
// system seeds once; QUuid::createUuid asks the system for every one, and a long conversation makes
// hundreds of thousands. Names of files and anything an attacker could guess at take QUuid::createUuid.
[[nodiscard]] QUuid newRecordId();

} // namespace quorlin
