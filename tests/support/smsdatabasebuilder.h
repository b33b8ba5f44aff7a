#pragma once

// The Messages database builder lives in the sample library; tests keep their old names.
#include "sample/smsdatabasebuilder.h"

namespace quorlin::testing {
using quorlin::sample::AttachmentRow;
using quorlin::sample::ChatRow;
using quorlin::sample::DatabaseLayout;
using quorlin::sample::MessageRow;
using quorlin::sample::SmsDatabaseBuilder;

// A conversation row with only its identifiers set.
inline ChatRow chatRow(const QString &guid, const QString &identifier)
{
    ChatRow row;
    row.guid = guid;
    row.chatIdentifier = identifier;
    return row;
}
} // namespace quorlin::testing
