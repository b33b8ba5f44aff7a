#pragma once

#include "support/textsearch.h"

namespace quorlin {

// One match of the conversation search: the message's index among the messages inside the date
// range, and the match's position in that message's text.
struct SearchResult {
    int messageIndex = 0;
    TextRange range;

    friend bool operator==(const SearchResult &, const SearchResult &) = default;
};

} // namespace quorlin
