#include "support/htmlescape.h"

namespace quorlin {

namespace {

bool needsEscaping(QChar c, HtmlLineBreaks breaks)
{
    switch (c.unicode()) {
    case u'&':
    case u'<':
    case u'>':
    case u'"':
    case u'\'':
        return true;
    case u'\n':
    case u'\r':
        return breaks == HtmlLineBreaks::asBreaks;
    default:
        return false;
    }
}

} // namespace

void appendHtmlEscaped(QString &out, QStringView text, HtmlLineBreaks breaks)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        case u'\n':
            if (breaks == HtmlLineBreaks::asBreaks)
                out += QLatin1String("<br>");
            else
                out += c;
            break;
        case u'\r':
            if (breaks == HtmlLineBreaks::keep)
                out += c;
            break;
        default:
            out += c;
        }
    }
}

QString htmlEscape(const QString &text, HtmlLineBreaks breaks)
{
    qsizetype special = 0;
    for (const QChar c : text) {
        if (needsEscaping(c, breaks))
            ++special;
    }
    if (special == 0)
        return text;
    QString escaped;
    escaped.reserve(text.size() + special * 5);
    appendHtmlEscaped(escaped, text, breaks);
    return escaped;
}

} // namespace quorlin
