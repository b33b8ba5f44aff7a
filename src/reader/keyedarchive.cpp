#include "reader/keyedarchive.h"

#include "support/binaryplistshape.h"

#include <plist/plist.h>

#include <QSet>
#include <QStringList>
#include <QUrl>

#include <limits>
#include <memory>

namespace quorlin {

namespace {

// Object graphs of message bodies are a few levels deep; anything deeper is malformed or cyclic.
constexpr int maxReferenceDepth = 32;

struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

bool isType(plist_t node, plist_type type)
{
    return node != nullptr && plist_get_node_type(node) == type;
}

std::optional<QString> stringValue(plist_t node)
{
    if (!isType(node, PLIST_STRING))
        return std::nullopt;
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    if (text == nullptr)
        return QString();
    if (length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max()))
        return std::nullopt;
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

// The object graph of one archive: "$objects" with "$top" naming the root.
class KeyedArchive {
public:
    explicit KeyedArchive(plist_t objects) : m_objects(objects) {}

    // Follows a UID (or takes an inline value) to the object it names; null when it names nothing.
    // UID 0 is the archive's nil ("$null").
    plist_t resolve(plist_t node) const
    {
        if (!isType(node, PLIST_UID))
            return node;
        uint64_t index = 0;
        plist_get_uid_val(node, &index);
        if (index == 0 || index >= plist_array_get_size(m_objects))
            return nullptr;
        return plist_array_get_item(m_objects, static_cast<uint32_t>(index));
    }

    // The class names of an object, most derived first: "$classname" then "$classes".
    QStringList classNames(plist_t object) const
    {
        QStringList names;
        if (!isType(object, PLIST_DICT))
            return names;
        const plist_t classInfo = resolve(plist_dict_get_item(object, "$class"));
        if (!isType(classInfo, PLIST_DICT))
            return names;
        if (const auto name = stringValue(plist_dict_get_item(classInfo, "$classname")))
            names.append(*name);
        const plist_t classes = plist_dict_get_item(classInfo, "$classes");
        if (isType(classes, PLIST_ARRAY)) {
            const uint32_t count = plist_array_get_size(classes);
            for (uint32_t i = 0; i < count; ++i) {
                if (const auto name = stringValue(plist_array_get_item(classes, i)))
                    names.append(*name);
            }
        }
        return names;
    }

    bool isAttributedString(plist_t object) const
    {
        static const QSet<QString> known = {QStringLiteral("NSAttributedString"),
                                            QStringLiteral("NSMutableAttributedString"),
                                            QStringLiteral("NSConcreteAttributedString"),
                                            QStringLiteral("NSConcreteMutableAttributedString")};
        const QStringList names = classNames(object);
        for (const QString &name : names) {
            if (known.contains(name))
                return true;
        }
        return false;
    }

    // The value of a string object: an inline string, or an NSString / NSMutableString object whose
    // characters are under "NS.string" (text or a reference to it) or "NS.bytes" (UTF-8 data).
    std::optional<QString> stringObject(plist_t node, int depth) const
    {
        if (depth > maxReferenceDepth)
            return std::nullopt;
        const plist_t object = resolve(node);
        if (const auto text = stringValue(object))
            return text;
        if (!isType(object, PLIST_DICT))
            return std::nullopt;
        if (const plist_t inner = plist_dict_get_item(object, "NS.string"))
            return stringObject(inner, depth + 1);
        const plist_t data = resolve(plist_dict_get_item(object, "NS.bytes"));
        if (isType(data, PLIST_DATA)) {
            uint64_t length = 0;
            const char *bytes = plist_get_data_ptr(data, &length);
            if (bytes == nullptr || length == 0)
                return QString();
            if (length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max()))
                return std::nullopt;
            return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
        }
        return std::nullopt;
    }

    // The address of an NSURL object: "NS.relative" resolved against "NS.base" when that is not
    // nil (the base is an NSURL itself). A plain string stands for itself.
    std::optional<QString> urlObject(plist_t node, int depth) const
    {
        if (depth > maxReferenceDepth)
            return std::nullopt;
        const plist_t object = resolve(node);
        if (const auto text = stringValue(object))
            return text;
        if (!isType(object, PLIST_DICT))
            return std::nullopt;
        const std::optional<QString> relative =
            stringObject(plist_dict_get_item(object, "NS.relative"), depth + 1);
        if (!relative)
            return std::nullopt;
        const plist_t baseNode = plist_dict_get_item(object, "NS.base");
        if (baseNode == nullptr || resolve(baseNode) == nullptr)
            return relative;
        const std::optional<QString> base = urlObject(baseNode, depth + 1);
        if (!base)
            return std::nullopt;
        return QUrl(*base).resolved(QUrl(*relative)).toString();
    }

    // The entries of an NSDictionary object ("NS.keys" and "NS.objects"); entries whose key is not
    // a string are left out. Absent when the object is not a dictionary.
    std::optional<QList<std::pair<QString, QVariant>>> dictionaryObject(plist_t node) const
    {
        const plist_t object = resolve(node);
        if (!isType(object, PLIST_DICT))
            return std::nullopt;
        const plist_t keys = plist_dict_get_item(object, "NS.keys");
        const plist_t values = plist_dict_get_item(object, "NS.objects");
        if (!isType(keys, PLIST_ARRAY) || !isType(values, PLIST_ARRAY) ||
            plist_array_get_size(keys) != plist_array_get_size(values))
            return std::nullopt;
        QList<std::pair<QString, QVariant>> entries;
        const uint32_t count = plist_array_get_size(keys);
        for (uint32_t i = 0; i < count; ++i) {
            const std::optional<QString> key = stringObject(plist_array_get_item(keys, i), 0);
            if (key)
                entries.append({*key, scalarValue(plist_array_get_item(values, i))});
        }
        return entries;
    }

    // An NSNumber (a number or boolean) as qint64 or double, an NSString as text, anything else
    // invalid.
    QVariant scalarValue(plist_t node) const
    {
        const plist_t object = resolve(node);
        if (isType(object, PLIST_UINT)) {
            uint64_t value = 0;
            plist_get_uint_val(object, &value);
            return qint64(value);
        }
        if (isType(object, PLIST_REAL)) {
            double value = 0;
            plist_get_real_val(object, &value);
            return value;
        }
        if (isType(object, PLIST_BOOLEAN)) {
            uint8_t value = 0;
            plist_get_bool_val(object, &value);
            return qint64(value != 0);
        }
        if (const std::optional<QString> text = stringObject(object, 0))
            return *text;
        return {};
    }

    // The bytes of an NSData: inline data, or an object holding it under "NS.bytes".
    std::optional<QByteArray> dataObject(plist_t node) const
    {
        plist_t object = resolve(node);
        if (isType(object, PLIST_DICT))
            object = resolve(plist_dict_get_item(object, "NS.bytes"));
        if (!isType(object, PLIST_DATA))
            return std::nullopt;
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(object, &length);
        if (bytes == nullptr || length > uint64_t(std::numeric_limits<qsizetype>::max()))
            return QByteArray();
        return QByteArray(bytes, qsizetype(length));
    }

    // The items of an NSArray object ("NS.objects"); absent when the object is not one.
    std::optional<QList<plist_t>> arrayObject(plist_t node) const
    {
        const plist_t object = resolve(node);
        if (!isType(object, PLIST_DICT))
            return std::nullopt;
        const plist_t items = plist_dict_get_item(object, "NS.objects");
        if (!isType(items, PLIST_ARRAY) || plist_dict_get_item(object, "NS.keys") != nullptr)
            return std::nullopt;
        QList<plist_t> list;
        const uint32_t count = plist_array_get_size(items);
        for (uint32_t i = 0; i < count; ++i)
            list.append(plist_array_get_item(items, i));
        return list;
    }

private:
    plist_t m_objects;
};

// Reads the unsigned variable-length number at `at`: seven bits a byte, the lowest first, the high
// bit set on every byte but the last.
std::optional<quint64> variableLengthNumber(const QByteArray &bytes, qsizetype &at)
{
    quint64 value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= bytes.size())
            return std::nullopt;
        const auto byte = quint8(bytes.at(at++));
        value |= quint64(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
    return std::nullopt;
}

// A parsed archive: the property list, its "$objects" and "$top". Absent when the bytes are not a
// binary keyed archive. Only binary property lists: that is how message blobs are stored, and it
// keeps the XML parser away from arbitrary blobs. The shape check keeps libplist's recursive parser
// safe.
struct ParsedArchive {
    PlistPtr plist;
    plist_t objects = nullptr;
    plist_t top = nullptr;
};

std::optional<ParsedArchive> parseArchive(const QByteArray &bytes)
{
    if (bytes.size() < 8 || bytes.size() > std::numeric_limits<uint32_t>::max() ||
        !plist_is_binary(bytes.constData(), static_cast<uint32_t>(bytes.size())) ||
        !binaryPlistWithinLimits(bytes))
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &parsed);
    ParsedArchive archive{PlistPtr(parsed)};
    if (!isType(parsed, PLIST_DICT))
        return std::nullopt;
    archive.objects = plist_dict_get_item(parsed, "$objects");
    archive.top = plist_dict_get_item(parsed, "$top");
    if (!isType(archive.objects, PLIST_ARRAY) || !isType(archive.top, PLIST_DICT))
        return std::nullopt;
    return archive;
}

// The archive's root when it is an attributed string; null otherwise.
plist_t attributedStringRoot(const KeyedArchive &archive, const ParsedArchive &parsed)
{
    const plist_t rootObject = archive.resolve(plist_dict_get_item(parsed.top, "root"));
    return archive.isAttributedString(rootObject) ? rootObject : nullptr;
}

} // namespace

std::optional<QString> keyedArchiveAttributedString(const QByteArray &bytes)
{
    const std::optional<ParsedArchive> parsed = parseArchive(bytes);
    if (!parsed)
        return std::nullopt;
    const KeyedArchive archive(parsed->objects);
    const plist_t rootObject = attributedStringRoot(archive, *parsed);
    if (!rootObject)
        return std::nullopt;
    return archive.stringObject(plist_dict_get_item(rootObject, "NSString"), 0);
}

std::optional<ArchivedAttributedString> keyedArchiveAttributedRuns(const QByteArray &bytes)
{
    // Runs beyond this are not a real message's.
    constexpr qsizetype maxRuns = 4096;
    const std::optional<ParsedArchive> parsed = parseArchive(bytes);
    if (!parsed)
        return std::nullopt;
    const KeyedArchive archive(parsed->objects);
    const plist_t rootObject = attributedStringRoot(archive, *parsed);
    if (!rootObject)
        return std::nullopt;
    const std::optional<QString> text = archive.stringObject(plist_dict_get_item(rootObject, "NSString"), 0);
    if (!text)
        return std::nullopt;
    ArchivedAttributedString result;
    result.text = *text;
    const plist_t attributes = plist_dict_get_item(rootObject, "NSAttributes");
    if (attributes == nullptr || archive.resolve(attributes) == nullptr)
        return result;
    if (const auto single = archive.dictionaryObject(attributes)) {
        result.runs.append({result.text.size(), *single});
        return result;
    }
    const std::optional<QList<plist_t>> list = archive.arrayObject(attributes);
    const std::optional<QByteArray> info =
        archive.dataObject(plist_dict_get_item(rootObject, "NSAttributeInfo"));
    if (!list || !info || list->size() > maxRuns)
        return std::nullopt;
    QList<QList<std::pair<QString, QVariant>>> dictionaries;
    for (const plist_t item : *list) {
        std::optional<QList<std::pair<QString, QVariant>>> entries = archive.dictionaryObject(item);
        if (!entries)
            return std::nullopt;
        dictionaries.append(std::move(*entries));
    }
    for (qsizetype at = 0; at < info->size();) {
        const std::optional<quint64> length = variableLengthNumber(*info, at);
        const std::optional<quint64> index = variableLengthNumber(*info, at);
        if (!length || !index || *index >= quint64(dictionaries.size()) ||
            *length > quint64(result.text.size()) || result.runs.size() >= maxRuns)
            return std::nullopt;
        result.runs.append({qint64(*length), dictionaries.at(qsizetype(*index))});
    }
    return result;
}

namespace {

// Calls `visit` with each link metadata dictionary of the archive, in the order it is preferred.
template <typename Visit> void forEachLinkMetadata(const QByteArray &bytes, Visit visit)
{
    const std::optional<ParsedArchive> parsed = parseArchive(bytes);
    if (!parsed)
        return;
    const KeyedArchive archive(parsed->objects);
    // The metadata hangs off the root object; some writers put it straight under "$top".
    QList<plist_t> holders = {archive.resolve(plist_dict_get_item(parsed->top, "root")), parsed->top};
    for (const plist_t holder : holders) {
        if (!isType(holder, PLIST_DICT))
            continue;
        for (const char *rootKey : {"richLinkMetadata", "metadata"}) {
            const plist_t metadata = archive.resolve(plist_dict_get_item(holder, rootKey));
            if (isType(metadata, PLIST_DICT))
                visit(archive, metadata);
        }
    }
}

} // namespace

QStringList keyedArchiveLinkURLs(const QByteArray &bytes)
{
    QStringList addresses;
    forEachLinkMetadata(bytes, [&addresses](const KeyedArchive &archive, plist_t metadata) {
        for (const char *urlKey : {"URL", "originalURL"}) {
            const std::optional<QString> address =
                archive.urlObject(plist_dict_get_item(metadata, urlKey), 0);
            if (address && !address->isEmpty() && !addresses.contains(*address))
                addresses.append(*address);
        }
    });
    return addresses;
}

std::optional<QString> keyedArchiveLinkTitle(const QByteArray &bytes)
{
    std::optional<QString> title;
    forEachLinkMetadata(bytes, [&title](const KeyedArchive &archive, plist_t metadata) {
        if (title)
            return;
        std::optional<QString> found = archive.stringObject(plist_dict_get_item(metadata, "title"), 0);
        if (found && !found->trimmed().isEmpty())
            title = std::move(found);
    });
    return title;
}

std::optional<QString> keyedArchiveMessageAppURL(const QByteArray &bytes)
{
    const std::optional<ParsedArchive> parsed = parseArchive(bytes);
    if (!parsed)
        return std::nullopt;
    const KeyedArchive archive(parsed->objects);
    for (const plist_t holder : {archive.resolve(plist_dict_get_item(parsed->top, "root")), parsed->top}) {
        if (!isType(holder, PLIST_DICT))
            continue;
        for (const char *key : {"URL", "url"}) {
            std::optional<QString> address = archive.urlObject(plist_dict_get_item(holder, key), 0);
            if (address && !address->isEmpty())
                return address;
        }
    }
    return std::nullopt;
}

} // namespace quorlin
