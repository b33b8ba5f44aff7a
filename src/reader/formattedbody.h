#pragma once

#include "model/textformatting.h"
#include "reader/archivedattributes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace quorlin {

// The text of an archived attributed body with its formatting.
struct FormattedBody {
    QString text;
    QList<TextRun> formatting; // normalised
};

// Whether an archived body can hold formatting at all: only then is its structure worth reading.
// Most bodies carry no attribute but the message part's, and this check costs a byte scan.
[[nodiscard]] bool mayCarryFormatting(QByteArrayView bytes);

// The text and formatting of an archived attributed body, a keyed archive or a typedstream.
// Absent when neither form's structure can be read (decodeAttributedBody still finds the text).
[[nodiscard]] std::optional<FormattedBody> readFormattedBody(const QByteArray &bytes);

// What the attribute runs of an attributed string mean for its text: bold, italic, underline and
// strikethrough from their text attributes (a non-zero number), the animated effect's number, and
// the handle of a confirmed mention. Normalised against the archive's text.
[[nodiscard]] QList<TextRun> formattingOfRuns(const ArchivedAttributedString &archived);

// The formatting of a message whose shown text is `text`: its archived body's, when that body's
// text is exactly `text`; otherwise none, so a run never lands on the wrong characters.
[[nodiscard]] QList<TextRun> formattingFor(const QString &text,
                                           const std::optional<QByteArray> &attributedBody);

} // namespace quorlin
