#include "support/xmlplistshape.h"

#include <QXmlStreamReader>

namespace quorlin {

bool xmlPlistWithinLimits(const QByteArray &bytes, int maxDepth, qint64 maxElements, qint64 maxBytes)
{
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return false;
    // Property lists never declare entities; refusing the declaration outright keeps entity
    // expansion ("billion laughs") away from both XML parsers.
    if (bytes.contains("<!ENTITY"))
        return false;
    QXmlStreamReader reader(bytes);
    int depth = 0;
    qint64 elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // libplist skips an internal subset by searching for "]>", which need not be where XML
            // ends it; a property list's DOCTYPE has none.
            if (reader.text().contains(QLatin1Char('[')) || !reader.entityDeclarations().isEmpty() ||
                !reader.notationDeclarations().isEmpty())
                return false;
            break;
        case QXmlStreamReader::EntityReference:
            return false;
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth || ++elements > maxElements)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

} // namespace quorlin
