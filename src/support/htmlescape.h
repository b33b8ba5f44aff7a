#pragma once

#include <QString>
#include <QStringView>

namespace quorlin {

// What an escaped line break becomes: kept as it is (a page's own text, where CSS keeps it), or a
// "<br>" with carriage returns dropped (rich text, where a line break is markup).
enum class HtmlLineBreaks { keep, asBreaks };

// Appends `text` with "&", "<", ">", '"' and "'" as entities, so that it is only ever text, in an
// element or in a quoted attribute.
void appendHtmlEscaped(QString &out, QStringView text, HtmlLineBreaks breaks = HtmlLineBreaks::keep);

// The same as a new string; the text itself, shared, when it holds nothing to escape.
[[nodiscard]] QString htmlEscape(const QString &text, HtmlLineBreaks breaks = HtmlLineBreaks::keep);

} // namespace quorlin
