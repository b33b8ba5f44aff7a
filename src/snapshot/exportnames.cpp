#include "snapshot/exportnames.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace quorlin {

namespace {

// Leaves room for " (12345)", an extension and a temporary-file suffix under the usual 255-byte
// limit of a file name.
constexpr qsizetype maximumNameBytes = 200;

bool isForbidden(char32_t c)
{
    switch (c) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        return false;
    }
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Names that Windows file systems refuse whatever their extension.
bool isReservedDeviceName(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

// Cuts between user-perceived characters, so an emoji or an accented letter is never split.
QString cutToBytes(const QString &text, qsizetype bytes)
{
    if (text.toUtf8().size() <= bytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype used = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        const qsizetype size = text.mid(end, next - end).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        end = next;
    }
    return text.left(end);
}

QString trimmedEnds(QString name)
{
    // Leading dots would hide the file; trailing dots and spaces are dropped by Windows.
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || name.at(start).isSpace()))
        ++start;
    qsizetype end = name.size();
    while (end > start && (name.at(end - 1) == QLatin1Char('.') || name.at(end - 1).isSpace()))
        --end;
    return name.mid(start, end - start);
}

} // namespace

QString safeExportName(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (const char32_t c : title.toUcs4()) {
        if (isForbidden(c))
            name += QLatin1Char('-');
        else if (isControl(c) || c == 0x2028 || c == 0x2029)
            name += QLatin1Char(' ');
        else
            name += QString::fromUcs4(&c, 1);
    }
    name = trimmedEnds(cutToBytes(trimmedEnds(name.simplified()), maximumNameBytes));
    if (name.isEmpty())
        return QStringLiteral("Conversation");
    if (isReservedDeviceName(name))
        name += QLatin1Char('_');
    return name;
}

QString exportNameKey(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool ExportNamePool::take(const QString &name)
{
    const QString key = exportNameKey(name);
    if (m_taken.contains(key))
        return false;
    m_taken.insert(key);
    return true;
}

bool ExportNamePool::isTaken(const QString &name) const
{
    return m_taken.contains(exportNameKey(name));
}

QString ExportNamePool::claim(const QString &wanted)
{
    if (take(wanted))
        return wanted;
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(wanted).arg(number);
        if (take(candidate))
            return candidate;
    }
}

} // namespace quorlin
