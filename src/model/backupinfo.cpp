#include "model/backupinfo.h"

#include "model/storedvalues.h"
#include "support/displayformat.h"

namespace quorlin {

namespace {
constexpr StoredValueTable<BackupInfo::Source, 2> sourceNames{{
    {BackupInfo::Source::appManaged, "appManaged"},
    {BackupInfo::Source::finder, "finder"},
}};
} // namespace

QString BackupInfo::displayLabel() const
{
    return deviceName + QStringLiteral(" \u2014 ") + DisplayFormat().mediumDateShortTime(backupDate);
}

QString toStoredValue(BackupInfo::Source source)
{
    return storedValueOf(sourceNames, source);
}

std::optional<BackupInfo::Source> sourceFromStoredValue(const QString &raw)
{
    return caseFromStoredValue(sourceNames, raw);
}

} // namespace quorlin
