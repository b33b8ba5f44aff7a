#pragma once

#include <QByteArray>
#include <QString>

namespace quorlin::sample {

// The whole content of a file the builders just wrote; throws FileSystemError when it cannot be read.
[[nodiscard]] QByteArray readFixtureFile(const QString &path);

} // namespace quorlin::sample
