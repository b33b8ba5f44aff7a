#pragma once

#include "export/exportoptions.h"

#include <QVariantList>

namespace quorlin {

// What an export sheet offers: one conversation, or every conversation of the snapshot at once.
enum class ExportScope { conversation, everyConversation };

// The sheet's format cards, in order: key, title, description and icon of each.
[[nodiscard]] QVariantList exportFormatCards(ExportScope scope);

// The display settings an export follows, as the conversation view last had them.
[[nodiscard]] ExportOptions storedExportOptions();

} // namespace quorlin
