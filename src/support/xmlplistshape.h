#pragma once

#include <QByteArray>

namespace quorlin {

// Checks an XML property list before libplist parses it: its parser and plist_free recurse once
// per nesting level, so a few megabytes of nested <array> tags would exhaust the stack. True when
// the bytes are well-formed XML of at most `maxBytes` bytes, nesting at most `maxDepth` elements
// and `maxElements` elements in all, with no internal DTD subset and no entity declarations or
// references beyond XML's five predefined ones and character references.
[[nodiscard]] bool xmlPlistWithinLimits(const QByteArray &bytes, int maxDepth = 256,
                                        qint64 maxElements = 1000000, qint64 maxBytes = 64 * 1024 * 1024);

} // namespace quorlin
