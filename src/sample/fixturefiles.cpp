#include "sample/fixturefiles.h"

#include "support/quorlinerror.h"

#include <QFile>

namespace quorlin::sample {

QByteArray readFixtureFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Quorlin could not read %1.").arg(path));
    return file.readAll();
}

} // namespace quorlin::sample
