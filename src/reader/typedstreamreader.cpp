#include "reader/typedstreamreader.h"

#include <QHash>
#include <QStringDecoder>
#include <QtEndian>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace quorlin {

namespace {

// The typedstream's tag bytes; every other byte starts a number. Numbers that do not fit in one
// byte follow a two- or four-byte tag, floats that are not whole numbers follow the float tag.
constexpr quint8 tagInteger2 = 0x81;
constexpr quint8 tagInteger4 = 0x82;
constexpr quint8 tagFloat = 0x83;
constexpr quint8 tagNew = 0x84;
constexpr quint8 tagNil = 0x85;
constexpr quint8 tagEnd = 0x86;
constexpr quint8 firstTag = 0x80;
constexpr quint8 lastTag = 0x91;
// Back-references count from the first byte after the tags (-110 as a signed byte).
constexpr qint64 firstReference = -110;

// A message body nests a handful of objects; deeper is damaged or hostile.
constexpr int maxNesting = 24;
constexpr int maxClassChain = 32;
constexpr qsizetype maxStreamBytes = 4 * 1024 * 1024;

struct Malformed {};

// One decoded value. Objects keep their contents in the order they were written, which is all a
// typedstream says about them.
struct Node {
    enum class Kind : quint8 { integer, real, bytes, object, objectClass, cString };
    Kind kind = Kind::integer;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;          // a "+" string, a C string's text, a class's name
    int classNode = -1;        // an object's class, a class's superclass
    std::vector<int> contents; // an object's values; -1 is nil
};

class Reader {
public:
    explicit Reader(const QByteArray &bytes)
        : m_data(reinterpret_cast<const quint8 *>(bytes.constData())), m_size(bytes.size()),
          m_steps(4 * qint64(bytes.size()) + 4096)
    {
    }

    std::optional<ArchivedAttributedString> read()
    {
        try {
            readHeader();
            std::vector<int> top;
            readGroup(top, 0);
            if (top.empty() || top.front() < 0)
                return std::nullopt;
            return attributedString(top.front());
        } catch (const Malformed &) {
            return std::nullopt;
        }
    }

private:
    quint8 byte()
    {
        if (m_at >= m_size)
            throw Malformed{};
        return m_data[m_at++];
    }

    quint8 peek() const
    {
        if (m_at >= m_size)
            throw Malformed{};
        return m_data[m_at];
    }

    const char *take(qint64 count)
    {
        if (count < 0 || count > m_size - m_at)
            throw Malformed{};
        const char *start = reinterpret_cast<const char *>(m_data + m_at);
        m_at += count;
        return start;
    }

    void step()
    {
        if (--m_steps < 0)
            throw Malformed{};
    }

    // A number whose first byte is `head`; unsigned types read a lone byte as unsigned.
    qint64 numberAfter(quint8 head, bool isUnsigned)
    {
        if (head == tagInteger2) {
            const auto value = qFromLittleEndian<quint16>(take(2));
            return isUnsigned ? qint64(value) : qint64(qint16(value));
        }
        if (head == tagInteger4) {
            const auto value = qFromLittleEndian<quint32>(take(4));
            return isUnsigned ? qint64(value) : qint64(qint32(value));
        }
        if (head >= firstTag && head <= lastTag)
            throw Malformed{};
        return isUnsigned ? qint64(head) : qint64(qint8(head));
    }

    qint64 number(bool isUnsigned) { return numberAfter(byte(), isUnsigned); }

    // The table index a back-reference's number names.
    static qint64 referenceIndex(qint64 value) { return value - firstReference; }

    void readHeader()
    {
        if (number(false) != 4) // the streamer version every Apple system writes
            throw Malformed{};
        const qint64 length = number(true);
        if (length != 11 || std::memcmp(take(11), "streamtyped", 11) != 0)
            throw Malformed{}; // "typedstream" is the big-endian form, which phones do not write
        number(false);         // the system version
    }

    // A string kept once and referred to afterwards: type encodings and class names.
    std::optional<QByteArray> sharedString()
    {
        const quint8 head = byte();
        if (head == tagNil)
            return std::nullopt;
        if (head == tagNew) {
            const qint64 length = number(true);
            QByteArray text(take(length), qsizetype(length));
            m_strings.push_back(text);
            return text;
        }
        const qint64 index = referenceIndex(numberAfter(head, false));
        if (index < 0 || index >= qint64(m_strings.size()))
            throw Malformed{};
        return m_strings[size_t(index)];
    }

    int addNode(Node node)
    {
        step();
        m_nodes.push_back(std::move(node));
        return int(m_nodes.size() - 1);
    }

    int referencedObject(quint8 head)
    {
        const qint64 index = referenceIndex(numberAfter(head, false));
        if (index < 0 || index >= qint64(m_objects.size()))
            throw Malformed{};
        return m_objects[size_t(index)];
    }

    // A class and its superclasses, each registered before the next is read; -1 for nil.
    int readClass(int chain)
    {
        if (chain > maxClassChain)
            throw Malformed{};
        const quint8 head = byte();
        if (head == tagNil)
            return -1;
        if (head != tagNew) {
            const int node = referencedObject(head);
            if (node < 0 || m_nodes[size_t(node)].kind != Node::Kind::objectClass)
                throw Malformed{};
            return node;
        }
        const std::optional<QByteArray> name = sharedString();
        if (!name)
            throw Malformed{};
        number(false); // the class version
        Node node;
        node.kind = Node::Kind::objectClass;
        node.bytes = *name;
        const int index = addNode(std::move(node));
        m_objects.push_back(index);
        const int superclass = readClass(chain + 1);
        m_nodes[size_t(index)].classNode = superclass;
        return index;
    }

    // An object: registered before its class is read, then its values up to the end tag.
    int readObject(int depth)
    {
        if (depth > maxNesting)
            throw Malformed{};
        const quint8 head = byte();
        if (head == tagNil)
            return -1;
        if (head != tagNew)
            return referencedObject(head);
        const int index = addNode({Node::Kind::object, 0, 0, {}, -1, {}});
        m_objects.push_back(index);
        const int objectClass = readClass(0);
        m_nodes[size_t(index)].classNode = objectClass;
        std::vector<int> contents;
        while (peek() != tagEnd)
            readGroup(contents, depth + 1);
        ++m_at;
        m_nodes[size_t(index)].contents = std::move(contents);
        return index;
    }

    int readCString()
    {
        const quint8 head = byte();
        if (head == tagNil)
            return -1;
        if (head != tagNew)
            return referencedObject(head);
        const std::optional<QByteArray> text = sharedString();
        if (!text)
            throw Malformed{};
        const int index = addNode({Node::Kind::cString, 0, 0, *text, -1, {}});
        m_objects.push_back(index);
        return index;
    }

    // A type encoding followed by one value per type in it.
    void readGroup(std::vector<int> &into, int depth)
    {
        const std::optional<QByteArray> types = sharedString();
        if (!types || types->isEmpty())
            throw Malformed{};
        qsizetype at = 0;
        while (at < types->size())
            readValue(*types, at, into, depth);
    }

    // Reads the value of the type that starts at `at` in `types` and moves `at` past that type.
    void readValue(const QByteArray &types, qsizetype &at, std::vector<int> &into, int depth)
    {
        if (depth > maxNesting)
            throw Malformed{};
        step();
        const char type = types.at(at++);
        switch (type) {
        case '@':
            into.push_back(readObject(depth));
            return;
        case '#':
            into.push_back(readClass(0));
            return;
        case '*':
            into.push_back(readCString());
            return;
        case ':':
        case '%': {
            const std::optional<QByteArray> text = sharedString();
            into.push_back(addNode({Node::Kind::cString, 0, 0, text.value_or(QByteArray()), -1, {}}));
            return;
        }
        case '+': {
            const qint64 length = number(true);
            into.push_back(
                addNode({Node::Kind::bytes, 0, 0, QByteArray(take(length), qsizetype(length)), -1, {}}));
            return;
        }
        case 'c':
        case 's':
        case 'i':
        case 'l':
        case 'q':
            into.push_back(addNode({Node::Kind::integer, number(false), 0, {}, -1, {}}));
            return;
        case 'C':
        case 'S':
        case 'I':
        case 'L':
        case 'Q':
        case 'B':
            into.push_back(addNode({Node::Kind::integer, number(true), 0, {}, -1, {}}));
            return;
        case 'f':
        case 'd': {
            const quint8 head = byte();
            double value = 0;
            if (head == tagFloat) {
                value = type == 'f' ? double(qFromLittleEndian<float>(take(4)))
                                    : qFromLittleEndian<double>(take(8));
            } else {
                value = double(numberAfter(head, false));
            }
            into.push_back(addNode({Node::Kind::real, 0, value, {}, -1, {}}));
            return;
        }
        case '[': {
            qint64 count = 0;
            while (at < types.size() && types.at(at) >= '0' && types.at(at) <= '9') {
                count = count * 10 + (types.at(at++) - '0');
                if (count > m_size)
                    throw Malformed{};
            }
            if (at >= types.size())
                throw Malformed{};
            const qsizetype element = at;
            if (types.at(element) == 'c' || types.at(element) == 'C') {
                into.push_back(
                    addNode({Node::Kind::bytes, 0, 0, QByteArray(take(count), qsizetype(count)), -1, {}}));
                at = element + 1;
            } else {
                if (count == 0)
                    skipType(types, at, depth + 1);
                for (qint64 i = 0; i < count; ++i) {
                    at = element;
                    readValue(types, at, into, depth + 1);
                }
            }
            if (at >= types.size() || types.at(at) != ']')
                throw Malformed{};
            ++at;
            return;
        }
        case '{': {
            while (at < types.size() && types.at(at) != '=' && types.at(at) != '}')
                ++at;
            if (at < types.size() && types.at(at) == '=')
                ++at;
            while (at < types.size() && types.at(at) != '}')
                readValue(types, at, into, depth + 1);
            if (at >= types.size())
                throw Malformed{};
            ++at;
            return;
        }
        case 'r':
        case 'n':
        case 'N':
        case 'o':
        case 'O':
        case 'R':
        case 'V':
            if (at >= types.size())
                throw Malformed{};
            readValue(types, at, into, depth + 1); // a qualifier of the type after it
            return;
        default:
            throw Malformed{};
        }
    }

    // Moves past one type without reading a value: the element type of an empty array.
    void skipType(const QByteArray &types, qsizetype &at, int depth)
    {
        if (depth > maxNesting || at >= types.size())
            throw Malformed{};
        step();
        const char type = types.at(at++);
        if (type == '[') {
            while (at < types.size() && types.at(at) >= '0' && types.at(at) <= '9')
                ++at;
            skipType(types, at, depth + 1);
            if (at >= types.size() || types.at(at) != ']')
                throw Malformed{};
            ++at;
        } else if (type == '{') {
            while (at < types.size() && types.at(at) != '=' && types.at(at) != '}')
                ++at;
            if (at < types.size() && types.at(at) == '=')
                ++at;
            while (at < types.size() && types.at(at) != '}')
                skipType(types, at, depth + 1);
            if (at >= types.size())
                throw Malformed{};
            ++at;
        } else if (QByteArrayView("rnNoORV").contains(type)) {
            skipType(types, at, depth + 1);
        }
    }

    // Whether the object's class or one of its superclasses has one of the names.
    bool isKindOf(int node, std::initializer_list<const char *> names) const
    {
        if (node < 0 || m_nodes[size_t(node)].kind != Node::Kind::object)
            return false;
        int current = m_nodes[size_t(node)].classNode;
        for (int chain = 0; current >= 0 && chain <= maxClassChain; ++chain) {
            const Node &objectClass = m_nodes[size_t(current)];
            for (const char *name : names) {
                if (objectClass.bytes == name)
                    return true;
            }
            current = objectClass.classNode;
        }
        return false;
    }

    const Node *node(int index) const { return index < 0 ? nullptr : &m_nodes[size_t(index)]; }

    std::optional<QString> stringValue(int index) const
    {
        if (!isKindOf(index, {"NSString", "NSMutableString"}))
            return std::nullopt;
        for (const int part : m_nodes[size_t(index)].contents) {
            const Node *value = node(part);
            if (value && value->kind == Node::Kind::bytes) {
                QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                QString text = decoder.decode(value->bytes);
                if (decoder.hasError())
                    return std::nullopt;
                return text;
            }
        }
        return std::nullopt;
    }

    QVariant attributeValue(int index) const
    {
        if (const std::optional<QString> text = stringValue(index))
            return *text;
        if (isKindOf(index, {"NSNumber"})) {
            for (const int part : m_nodes[size_t(index)].contents) {
                const Node *value = node(part);
                if (value && value->kind == Node::Kind::integer)
                    return value->integer;
                if (value && value->kind == Node::Kind::real)
                    return value->real;
            }
        }
        return {};
    }

    // A dictionary's entries: its count, then key and value by turns.
    QList<std::pair<QString, QVariant>> dictionary(int index) const
    {
        if (!isKindOf(index, {"NSDictionary", "NSMutableDictionary"}))
            throw Malformed{};
        const std::vector<int> &contents = m_nodes[size_t(index)].contents;
        if (contents.empty() || !node(contents[0]) || node(contents[0])->kind != Node::Kind::integer)
            throw Malformed{};
        const qint64 count = node(contents[0])->integer;
        if (count < 0 || 1 + 2 * count != qint64(contents.size()))
            throw Malformed{};
        QList<std::pair<QString, QVariant>> entries;
        entries.reserve(qsizetype(count));
        for (qint64 i = 0; i < count; ++i) {
            const std::optional<QString> key = stringValue(contents[size_t(1 + 2 * i)]);
            if (key)
                entries.append({*key, attributeValue(contents[size_t(2 + 2 * i)])});
        }
        return entries;
    }

    bool isInteger(int index) const { return node(index) && node(index)->kind == Node::Kind::integer; }

    // The string first, then per run its attribute index and length, and its dictionary unless the
    // index names a dictionary written before.
    ArchivedAttributedString attributedString(int root) const
    {
        if (!isKindOf(root, {"NSAttributedString", "NSMutableAttributedString"}))
            throw Malformed{};
        const std::vector<int> &contents = m_nodes[size_t(root)].contents;
        if (contents.empty())
            throw Malformed{};
        const std::optional<QString> text = stringValue(contents[0]);
        if (!text)
            throw Malformed{};
        ArchivedAttributedString result;
        result.text = *text;
        QHash<qint64, QList<std::pair<QString, QVariant>>> byIndex;
        size_t at = 1;
        while (at < contents.size()) {
            if (at + 1 >= contents.size() || !isInteger(contents[at]) || !isInteger(contents[at + 1]))
                throw Malformed{};
            const qint64 attributeIndex = node(contents[at])->integer;
            const qint64 length = node(contents[at + 1])->integer;
            at += 2;
            ArchivedAttributedString::Run run;
            run.length = length;
            if (at < contents.size() && !isInteger(contents[at])) {
                run.attributes = dictionary(contents[at]);
                byIndex.insert(attributeIndex, run.attributes);
                ++at;
            } else {
                run.attributes = byIndex.value(attributeIndex);
            }
            result.runs.append(std::move(run));
            if (result.runs.size() > maxRuns)
                throw Malformed{};
        }
        return result;
    }

    static constexpr qsizetype maxRuns = 4096;

    const quint8 *m_data;
    qint64 m_size;
    qint64 m_at = 0;
    qint64 m_steps;
    std::vector<Node> m_nodes;
    std::vector<QByteArray> m_strings; // type encodings and class names
    std::vector<int> m_objects;        // objects, classes and C strings, by reference number
};

} // namespace

std::optional<ArchivedAttributedString> readTypedStreamAttributedString(const QByteArray &bytes)
{
    if (bytes.size() > maxStreamBytes)
        return std::nullopt;
    return Reader(bytes).read();
}

} // namespace quorlin
