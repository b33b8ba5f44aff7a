#pragma once

#include "model/backupinfo.h"
#include "model/deviceinfo.h"
#include "reader/chatsummary.h"

#include <QVariantMap>

namespace quorlin {

// The records as QML sees them: a map of their fields (absent optionals are left out).
[[nodiscard]] QVariantMap toVariantMap(const DeviceInfo &device);
// With "label" (device name — date) and "isReadOnly" (not made by Quorlin) besides the fields.
[[nodiscard]] QVariantMap toVariantMap(const BackupInfo &backup);
// With the derived "title" besides the fields.
[[nodiscard]] QVariantMap toVariantMap(const ChatSummary &summary);

} // namespace quorlin
