#include "sample/archivedbodies.h"

#include "sample/plistbytes.h"

#include <plist/plist.h>

#include <QHash>
#include <QtEndian>

#include <initializer_list>
#include <utility>
#include <variant>

namespace quorlin::sample {

namespace {

void appendLength(QByteArray &out, quint32 length)
{
    if (length < 0x80) {
        out.append(char(length));
    } else if (length <= 0xFFFF) {
        out.append(char(0x81));
        char bytes[2];
        qToLittleEndian(quint16(length), bytes);
        out.append(bytes, 2);
    } else {
        out.append(char(0x82));
        char bytes[4];
        qToLittleEndian(length, bytes);
        out.append(bytes, 4);
    }
}

// Builds a keyed archive from its object list; the caller fills objects and links them by UID.
class KeyedArchive {
public:
    KeyedArchive() : m_objects(plist_new_array())
    {
        plist_array_append_item(m_objects, plist_new_string("$null"));
    }
    ~KeyedArchive() { plist_free(m_objects); }
    KeyedArchive(const KeyedArchive &) = delete;
    KeyedArchive &operator=(const KeyedArchive &) = delete;

    quint64 add(plist_t object)
    {
        plist_array_append_item(m_objects, object);
        return plist_array_get_size(m_objects) - 1;
    }

    quint64 addClass(const char *name, std::initializer_list<const char *> superclasses)
    {
        plist_t classes = plist_new_array();
        plist_array_append_item(classes, plist_new_string(name));
        for (const char *superclass : superclasses)
            plist_array_append_item(classes, plist_new_string(superclass));
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$classname", plist_new_string(name));
        plist_dict_set_item(dict, "$classes", classes);
        return add(dict);
    }

    quint64 addString(const QString &text) { return add(plist_new_string(text.toUtf8().constData())); }

    // Reserves a slot so that objects can refer to each other before they are complete.
    quint64 reserve() { return add(plist_new_string("$placeholder")); }
    void fill(quint64 slot, plist_t object) { plist_array_set_item(m_objects, object, uint32_t(slot)); }

    QByteArray binary(quint64 root)
    {
        plist_t archive = plist_new_dict();
        plist_dict_set_item(archive, "$version", plist_new_uint(100000));
        plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "root", plist_new_uid(root));
        plist_dict_set_item(archive, "$top", top);
        plist_dict_set_item(archive, "$objects", plist_copy(m_objects));
        return binaryPlist(archive);
    }

private:
    plist_t m_objects;
};

plist_t dictWith(std::initializer_list<std::pair<const char *, plist_t>> items)
{
    plist_t dict = plist_new_dict();
    for (const auto &[key, value] : items)
        plist_dict_set_item(dict, key, value);
    return dict;
}

// Writes a typedstream the way the Messages app does: numbers in the shortest form, shared strings
// (type encodings, class names) and objects (classes, C strings, reused objects) written once and
// referred back to by number afterwards.
class TypedStreamWriter {
public:
    TypedStreamWriter() { m_out.append("\x04\x0bstreamtyped\x81\xe8\x03", 16); }

    void signedNumber(qint64 value)
    {
        if (value >= -110 && value <= 127) {
            m_out.append(char(qint8(value)));
        } else if (value >= -32768 && value <= 32767) {
            m_out.append(char(0x81));
            char bytes[2];
            qToLittleEndian(qint16(value), bytes);
            m_out.append(bytes, 2);
        } else {
            m_out.append(char(0x82));
            char bytes[4];
            qToLittleEndian(qint32(value), bytes);
            m_out.append(bytes, 4);
        }
    }

    void unsignedNumber(quint32 value) { appendLength(m_out, value); }

    void sharedString(const QByteArray &text)
    {
        if (const auto found = m_strings.constFind(text); found != m_strings.constEnd()) {
            signedNumber(*found - 110);
            return;
        }
        m_out.append(char(0x84));
        unsignedNumber(quint32(text.size()));
        m_out.append(text);
        m_strings.insert(text, int(m_strings.size()));
    }

    // The class and its superclasses, most derived first.
    void objectClass(const QList<QByteArray> &chain)
    {
        for (const QByteArray &name : chain) {
            if (const auto found = m_classes.constFind(name); found != m_classes.constEnd()) {
                signedNumber(*found - 110);
                return;
            }
            m_out.append(char(0x84));
            m_classes.insert(name, m_objectCount++);
            sharedString(name);
            signedNumber(name == "NSString" || name == "NSMutableString" ? 1 : 0); // class version
        }
        m_out.append(char(0x85)); // the root class's superclass
    }

    // Starts an object; false (and a back-reference written) when `identity` was written before.
    bool beginObject(const QByteArray &identity, const QList<QByteArray> &chain)
    {
        if (!identity.isEmpty()) {
            if (const auto found = m_reused.constFind(identity); found != m_reused.constEnd()) {
                signedNumber(*found - 110);
                return false;
            }
            m_reused.insert(identity, m_objectCount);
        }
        m_out.append(char(0x84));
        ++m_objectCount;
        objectClass(chain);
        return true;
    }
    void endObject() { m_out.append(char(0x86)); }

    void cString(const QByteArray &text)
    {
        if (const auto found = m_cStrings.constFind(text); found != m_cStrings.constEnd()) {
            signedNumber(*found - 110);
            return;
        }
        m_out.append(char(0x84));
        m_cStrings.insert(text, m_objectCount++);
        sharedString(text);
    }

    void stringObject(const QString &text, const QByteArray &identity = {})
    {
        if (!beginObject(identity, {"NSString", "NSObject"}))
            return;
        const QByteArray utf8 = text.toUtf8();
        sharedString("+");
        unsignedNumber(quint32(utf8.size()));
        m_out.append(utf8);
        endObject();
    }

    // Numbers are stored with the smallest type that holds them, as NSNumber does for small ones.
    void numberObject(qint64 value)
    {
        const QByteArray type = value >= -128 && value <= 127 ? "c" : "i";
        beginObject({}, {"NSNumber", "NSValue", "NSObject"});
        sharedString("*");
        cString(value == 0 ? QByteArray("i") : type);
        sharedString(value == 0 ? QByteArray("i") : type);
        signedNumber(value);
        endObject();
    }

    QByteArray &bytes() { return m_out; }

private:
    QByteArray m_out;
    QHash<QByteArray, int> m_strings;
    QHash<QByteArray, int> m_classes;
    QHash<QByteArray, int> m_cStrings;
    QHash<QByteArray, int> m_reused;
    int m_objectCount = 0;
};

// The attribute runs of `text`: each normalised run of the ranges, and plain runs between them.
QList<TextRun> coveringRuns(const QString &text, const QList<TextRun> &ranges)
{
    QList<TextRun> runs;
    qint32 at = 0;
    for (const TextRun &run : normalisedRuns(ranges, text)) {
        if (run.start > at)
            runs.append({at, run.start - at, {}, 0, {}});
        runs.append(run);
        at = run.start + run.length;
    }
    if (at < text.size() || runs.isEmpty())
        runs.append({at, qint32(text.size()) - at, {}, 0, {}});
    return runs;
}

// A run's attributes in the order the Messages app writes them: the message part first.
QList<std::pair<QByteArray, std::variant<qint64, QString>>> runAttributes(const TextRun &run)
{
    QList<std::pair<QByteArray, std::variant<qint64, QString>>> attributes{
        {"__kIMMessagePartAttributeName", qint64(0)}};
    if (run.styles.testFlag(TextStyle::bold))
        attributes.append({"__kIMTextBoldAttributeName", qint64(1)});
    if (run.styles.testFlag(TextStyle::italic))
        attributes.append({"__kIMTextItalicAttributeName", qint64(1)});
    if (run.styles.testFlag(TextStyle::underline))
        attributes.append({"__kIMTextUnderlineAttributeName", qint64(1)});
    if (run.styles.testFlag(TextStyle::strikethrough))
        attributes.append({"__kIMTextStrikethroughAttributeName", qint64(1)});
    if (run.effect != 0)
        attributes.append({"__kIMTextEffectAttributeName", qint64(run.effect)});
    if (!run.mention.isEmpty())
        attributes.append({"__kIMMentionConfirmedMention", run.mention});
    return attributes;
}

// Identifies a run's formatting, so that runs formatted alike share one dictionary.
QByteArray formattingIdentity(const TextRun &run)
{
    return "dict:" + QByteArray::number(int(run.styles)) + ':' + QByteArray::number(run.effect) + ':' +
           run.mention.toUtf8();
}

} // namespace

QByteArray formattedTypedStreamBody(const QString &text, const QList<TextRun> &ranges)
{
    TypedStreamWriter writer;
    writer.sharedString("@");
    writer.beginObject({}, {"NSAttributedString", "NSObject"});
    writer.sharedString("@");
    writer.stringObject(text);
    QHash<QByteArray, int> indexes; // attribute index by formatting, counted from 1
    for (const TextRun &run : coveringRuns(text, ranges)) {
        const QByteArray identity = formattingIdentity(run);
        const auto found = indexes.constFind(identity);
        const int index = found != indexes.constEnd() ? *found : int(indexes.size()) + 1;
        indexes.insert(identity, index);
        writer.sharedString("iI");
        writer.signedNumber(index);
        writer.unsignedNumber(quint32(run.length));
        writer.sharedString("@");
        if (!writer.beginObject(identity, {"NSDictionary", "NSObject"}))
            continue;
        const auto attributes = runAttributes(run);
        writer.sharedString("i");
        writer.signedNumber(attributes.size());
        for (const auto &[key, value] : attributes) {
            writer.sharedString("@");
            writer.stringObject(QString::fromLatin1(key), "key:" + key);
            writer.sharedString("@");
            if (const auto *number = std::get_if<qint64>(&value))
                writer.numberObject(*number);
            else
                writer.stringObject(std::get<QString>(value));
        }
        writer.endObject();
    }
    writer.endObject();
    return writer.bytes();
}

QByteArray typedStreamAttributedBody(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.append("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01\x40\x84\x84\x84\x12", 23);
    out.append("NSAttributedString");
    out.append("\x00\x84\x84\x08", 4);
    out.append("NSObject");
    out.append("\x00\x85\x92\x84\x84\x84\x08", 7);
    out.append("NSString");
    out.append("\x01\x94\x84\x01\x2b", 5);
    appendLength(out, quint32(utf8.size()));
    out.append(utf8);
    out.append("\x86\x84\x02\x69\x49\x01", 6);
    appendLength(out, quint32(text.size())); // the attribute run covers the UTF-16 length
    out.append("\x92\x84\x84\x84\x0c", 5);
    out.append("NSDictionary");
    out.append("\x00\x94\x84\x01\x69\x01\x92\x84\x96\x96\x1d", 11);
    out.append("__kIMMessagePartAttributeName");
    out.append("\x86\x92\x84\x84\x84\x08", 6);
    out.append("NSNumber");
    out.append("\x00\x84\x84\x07", 4);
    out.append("NSValue");
    out.append("\x00\x94\x84\x01\x2a\x84\x99\x99\x00\x86\x86\x86", 12);
    return out;
}

QByteArray keyedArchiveAttributedBody(const QString &text)
{
    KeyedArchive archive;
    const quint64 root = archive.reserve();
    const quint64 string = archive.addString(text);
    const quint64 attributes = archive.reserve();
    const quint64 dictionaryClass = archive.addClass("NSDictionary", {"NSObject"});
    archive.fill(attributes, dictWith({{"NS.keys", plist_new_array()},
                                       {"NS.objects", plist_new_array()},
                                       {"$class", plist_new_uid(dictionaryClass)}}));
    const quint64 attributedClass = archive.addClass("NSAttributedString", {"NSObject"});
    archive.fill(root, dictWith({{"NSString", plist_new_uid(string)},
                                 {"NSAttributes", plist_new_uid(attributes)},
                                 {"$class", plist_new_uid(attributedClass)}}));
    return archive.binary(root);
}

QByteArray formattedKeyedArchiveBody(const QString &text, const QList<TextRun> &ranges)
{
    KeyedArchive archive;
    const quint64 root = archive.reserve();
    const quint64 string = archive.addString(text);
    const quint64 dictionaryClass = archive.addClass("NSDictionary", {"NSObject"});
    const auto dictionary = [&](const TextRun &run) {
        plist_t keys = plist_new_array();
        plist_t values = plist_new_array();
        for (const auto &[key, value] : runAttributes(run)) {
            plist_array_append_item(keys, plist_new_uid(archive.addString(QString::fromLatin1(key))));
            if (const auto *number = std::get_if<qint64>(&value))
                plist_array_append_item(values, plist_new_uint(uint64_t(*number)));
            else
                plist_array_append_item(values, plist_new_uid(archive.addString(std::get<QString>(value))));
        }
        return archive.add(dictWith(
            {{"NS.keys", keys}, {"NS.objects", values}, {"$class", plist_new_uid(dictionaryClass)}}));
    };
    const QList<TextRun> runs = coveringRuns(text, ranges);
    plist_t attributedString = dictWith({{"NSString", plist_new_uid(string)}});
    if (runs.size() == 1) {
        plist_dict_set_item(attributedString, "NSAttributes", plist_new_uid(dictionary(runs.first())));
    } else {
        QHash<QByteArray, quint64> indexes;
        plist_t dictionaries = plist_new_array();
        QByteArray info;
        const auto appendNumber = [&info](quint64 value) {
            do {
                const auto low = quint8(value & 0x7F);
                value >>= 7;
                info.append(char(value != 0 ? low | 0x80 : low));
            } while (value != 0);
        };
        for (const TextRun &run : runs) {
            const QByteArray identity = formattingIdentity(run);
            if (!indexes.contains(identity)) {
                indexes.insert(identity, quint64(indexes.size()));
                plist_array_append_item(dictionaries, plist_new_uid(dictionary(run)));
            }
            appendNumber(quint64(run.length));
            appendNumber(indexes.value(identity));
        }
        const quint64 arrayClass = archive.addClass("NSArray", {"NSObject"});
        const quint64 array =
            archive.add(dictWith({{"NS.objects", dictionaries}, {"$class", plist_new_uid(arrayClass)}}));
        plist_dict_set_item(attributedString, "NSAttributes", plist_new_uid(array));
        plist_dict_set_item(
            attributedString, "NSAttributeInfo",
            plist_new_uid(archive.add(plist_new_data(info.constData(), uint64_t(info.size())))));
    }
    const quint64 attributedClass =
        archive.addClass("NSMutableAttributedString", {"NSAttributedString", "NSObject"});
    plist_dict_set_item(attributedString, "$class", plist_new_uid(attributedClass));
    archive.fill(root, attributedString);
    return archive.binary(root);
}

QByteArray linkPayloadData(const QString &url)
{
    KeyedArchive archive;
    const quint64 root = archive.reserve();
    const quint64 metadata = archive.reserve();
    const quint64 urlObject = archive.reserve();
    const quint64 urlText = archive.addString(url);
    const quint64 urlClass = archive.addClass("NSURL", {"NSObject"});
    archive.fill(urlObject, dictWith({{"NS.base", plist_new_uid(0)},
                                      {"NS.relative", plist_new_uid(urlText)},
                                      {"$class", plist_new_uid(urlClass)}}));
    const quint64 title = archive.addString(QStringLiteral("Example page"));
    const quint64 metadataClass = archive.addClass("LPLinkMetadata", {"NSObject"});
    archive.fill(metadata, dictWith({{"originalURL", plist_new_uid(urlObject)},
                                     {"URL", plist_new_uid(urlObject)},
                                     {"title", plist_new_uid(title)},
                                     {"$class", plist_new_uid(metadataClass)}}));
    const quint64 rootClass = archive.addClass("RichLink", {"NSObject"});
    archive.fill(root, dictWith({{"richLinkMetadata", plist_new_uid(metadata)},
                                 {"richLinkIsPlaceholder", plist_new_bool(0)},
                                 {"$class", plist_new_uid(rootClass)}}));
    return archive.binary(root);
}

QByteArray messageSummaryInfo(const QMap<int, QList<TextVersion>> &edits,
                              const std::optional<QList<int>> &retractedParts)
{
    plist_t root = plist_new_dict();
    plist_t parts = plist_new_dict();
    plist_t edited = plist_new_array();
    for (auto part = edits.cbegin(); part != edits.cend(); ++part) {
        plist_t versions = plist_new_array();
        for (const TextVersion &version : part.value()) {
            const QByteArray body = formattedTypedStreamBody(version.text, version.formatting);
            plist_array_append_item(
                versions, dictWith({{"d", plist_new_real(version.appleSeconds)},
                                    {"t", plist_new_data(body.constData(), uint64_t(body.size()))}}));
        }
        plist_dict_set_item(parts, QByteArray::number(part.key()).constData(), versions);
        plist_array_append_item(edited, plist_new_uint(uint64_t(part.key())));
    }
    plist_dict_set_item(root, "ec", parts);
    plist_dict_set_item(root, "ep", edited);
    if (retractedParts) {
        plist_t retracted = plist_new_array();
        for (const int index : *retractedParts)
            plist_array_append_item(retracted, plist_new_uint(uint64_t(index)));
        plist_dict_set_item(root, "rp", retracted);
    }
    plist_dict_set_item(root, "otr", plist_new_dict());
    plist_dict_set_item(root, "ust", plist_new_bool(1));
    return binaryPlist(root);
}

} // namespace quorlin::sample
