#pragma once

#include "model/contact.h"
#include "model/poll.h"

#include <QVariantMap>

namespace quorlin {

// What the window's poll card shows, one value per label:
//   "title"    "Poll: <question>", or "Poll";
//   "options"  a list, one map per option and a last one for the other votes when there are any:
//              "text", "votes" ("2 votes"), "voters" (contact names joined, or empty), "other" (true
//              for the other votes), "accessibleName" ("Pizza, 2 votes: Ana, Me").
[[nodiscard]] QVariantMap pollCardValues(const Poll &poll, const ContactsByHandle &contacts);

} // namespace quorlin
