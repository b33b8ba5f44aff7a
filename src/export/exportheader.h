#pragma once

#include "export/exportoptions.h"
#include "model/chat.h"
#include "model/reaction.h"

#include <QString>
#include <QStringList>

namespace quorlin {

// The lines printed at the top of the text, HTML and PDF exports.
[[nodiscard]] QStringList headerLines(const Chat &chat, ExportFormat format);

// The emoji of one of the six classic tapbacks; a tapback's own `symbol` is what exports write.
[[nodiscard]] QString reactionEmoji(Reaction::Type type);

} // namespace quorlin
