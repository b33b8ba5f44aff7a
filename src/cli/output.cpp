#include "output.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace quorlin::cli {

QString isoDate(const QDateTime &instant)
{
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

QJsonValue jsonDate(const std::optional<QDateTime> &instant)
{
    if (!instant || !instant->isValid())
        return QJsonValue::Null;
    return isoDate(*instant);
}

QJsonValue jsonText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

std::optional<int> parseArguments(QCommandLineParser &parser, const QStringList &arguments)
{
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        printOut(parser.helpText());
        return 0;
    }
    return std::nullopt;
}

QString folderArgument(const QString &argument)
{
    return QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
}

namespace {

bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString terminalSafe(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        if (c == u'\n' || c == u'\t' || (c >= 0x20 && c < 0x7F) || (c > 0x9F && !isBidiControl(c)))
            safe.append(character);
        else if (c < 0x20)
            safe.append(QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0')));
        else
            safe.append(QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')));
    }
    return safe;
}

void printOut(const QString &text)
{
    const QByteArray bytes = terminalSafe(text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString &text)
{
    const QByteArray bytes = terminalSafe(text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void printOutMarked(const QString &text, const QList<TextRange> &marks)
{
    const bool terminal = isatty(fileno(stdout)) == 1;
    QString line;
    qsizetype at = 0;
    for (const TextRange &mark : marks) {
        if (mark.start < at || mark.end() > text.size())
            continue;
        line += terminalSafe(text.mid(at, mark.start - at));
        if (terminal)
            line += QStringLiteral("\033[1;4m");
        line += terminalSafe(text.mid(mark.start, mark.length));
        if (terminal)
            line += QStringLiteral("\033[0m");
        at = mark.end();
    }
    line += terminalSafe(text.mid(at));
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void redrawLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = terminalSafe(text).toUtf8();
    std::fputs("\r\033[K", stream);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace quorlin::cli
