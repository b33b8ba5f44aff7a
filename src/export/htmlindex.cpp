#include "export/htmlindex.h"

#include "export/htmlwriter.h"
#include "support/displayformat.h"
#include "support/htmlescape.h"

#include <QLocale>

#include <algorithm>

namespace quorlin {

namespace {

const QString indexStylesheet =
    QStringLiteral("<style>\n") + htmlPageBaseStyle() +
    QStringLiteral("  ul.conversations { list-style: none; padding: 0; margin: 0; }\n"
                   "  ul.conversations li { padding: 10px 12px; margin: 6px 0; border-radius: 16px; "
                   "background: #E9E9EB; }\n"
                   "  ul.conversations a { color: #007AFF; font-weight: 600; text-decoration: none; }\n"
                   "  .meta { color: #8e8e93; font-size: 13px; margin-top: 2px; }\n"
                   "</style>\n");

QString dateRange(const HtmlIndexEntry &entry, const DisplayFormat &display)
{
    if (!entry.note.isEmpty())
        return entry.note;
    if (!entry.firstDate && !entry.lastDate)
        return QString();
    const QString first = display.mediumDate(entry.firstDate.value_or(*entry.lastDate));
    const QString last = display.mediumDate(entry.lastDate.value_or(*entry.firstDate));
    return first == last ? first : first + QStringLiteral(" \u2013 ") + last;
}

QString messageCount(qint64 count)
{
    return QLocale().toString(count) +
           (count == 1 ? QStringLiteral(" message") : QStringLiteral(" messages"));
}

} // namespace

QString renderHTMLIndex(QList<HtmlIndexEntry> entries, const QString &deviceName)
{
    std::stable_sort(entries.begin(), entries.end(), [](const HtmlIndexEntry &a, const HtmlIndexEntry &b) {
        if (!b.lastDate)
            return a.lastDate.has_value();
        if (!a.lastDate)
            return false;
        return *a.lastDate > *b.lastDate;
    });
    const DisplayFormat display;
    const QString device = deviceName.trimmed().isEmpty() ? QStringLiteral("iPhone") : deviceName.trimmed();
    QString page = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\">"
                                  "<title>Conversations</title>\n");
    page += indexStylesheet;
    page += QStringLiteral("</head><body><div class=\"export-header\"><div>Messages exported from: ") +
            htmlEscape(device) + QStringLiteral("</div><div>") + QLocale().toString(entries.size()) +
            (entries.size() == 1 ? QStringLiteral(" conversation") : QStringLiteral(" conversations")) +
            QStringLiteral("</div></div>\n<h1>Conversations</h1>\n<ul class=\"conversations\">\n");
    for (const HtmlIndexEntry &entry : entries) {
        page += QStringLiteral("<li><a href=\"") +
                htmlEscape(percentEncodedPath(entry.folder + QStringLiteral("/chat.html"))) +
                QStringLiteral("\">") + htmlEscape(entry.title) + QStringLiteral("</a><div class=\"meta\">");
        const QString range = dateRange(entry, display);
        if (!range.isEmpty())
            page += htmlEscape(range) + QStringLiteral(" \u00B7 ");
        page += messageCount(entry.messages) + QStringLiteral("</div></li>\n");
    }
    page += QStringLiteral("</ul>\n</body></html>");
    return page;
}

} // namespace quorlin
