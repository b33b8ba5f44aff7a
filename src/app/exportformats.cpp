#include "app/exportformats.h"

#include "snapshot/exportdestination.h"
#include "support/preferences.h"

#include <QVariantMap>

namespace quorlin {

namespace {

struct FormatCard {
    ExportFormat format;
    const char *description;
    const char *everyDescription; // the same card when every conversation is exported
    const char *icon;
};

constexpr FormatCard formatCards[] = {
    {ExportFormat::pdf, "Styled bubbles with attachments. Great for sharing or printing.",
     "One PDF per conversation, styled bubbles with attachments.", "doc.richtext"},
    {ExportFormat::csv, "Spreadsheet-friendly. One row per message.", "One spreadsheet per conversation.",
     "tablecells"},
    {ExportFormat::text, "Plain text transcript.", "One plain text transcript per conversation.", "doc.text"},
    {ExportFormat::html, "Folder with chat.html and an attachments subfolder.",
     "One folder per conversation, and an index page of them all.", "globe"},
};

} // namespace

QVariantList exportFormatCards(ExportScope scope)
{
    QVariantList cards;
    for (const FormatCard &card : formatCards)
        cards.append(
            QVariantMap{{QStringLiteral("key"), exportFormatKey(card.format)},
                        {QStringLiteral("title"), toStoredValue(card.format)},
                        {QStringLiteral("description"),
                         QString::fromUtf8(scope == ExportScope::conversation ? card.description
                                                                              : card.everyDescription)},
                        {QStringLiteral("icon"), QString::fromUtf8(card.icon)}});
    return cards;
}

ExportOptions storedExportOptions()
{
    ExportOptions options;
    options.hideDates = preferences::hideDatesEnabled();
    options.inkSaving = preferences::inkSavingEnabled();
    options.showContactInIndividual = preferences::showContactInIndividualEnabled();
    return options;
}

} // namespace quorlin
