#pragma once

#include <QList>
#include <QString>

namespace quorlin {

// One web, mail or telephone address found in free text.
struct DetectedLink {
    qsizetype start = 0;  // position of the first character in the text
    qsizetype length = 0; // number of characters taken from the text
    QString scheme;       // lower case: "http", "https", "mailto" or "tel"
    QString url;          // the full address; bare hosts get "http://", mail addresses "mailto:"
};

// Finds addresses in text, in text order: URLs with a scheme ("https://...", "mailto:..."), mail
// addresses, "www." hosts and bare domain names with a known top-level domain. Only web, mail and
// telephone addresses are links: an address with any other scheme ("smb://...", "file://...") is
// no link, and nothing inside it is taken for one.
[[nodiscard]] QList<DetectedLink> detectLinks(const QString &text);

// Whether a link of this scheme may be followed: "http", "https", "mailto" and "tel", in any case.
[[nodiscard]] bool isLinkScheme(const QString &scheme);

} // namespace quorlin
