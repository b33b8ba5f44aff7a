/*
 * Builds a large HEIC picture cheaply. One 512 x 512 solid tile, and optionally a thumbnail, is
 * encoded through encodeHEIC. A small box walker then pulls its hvcC box and coded bytes out of
 * the encoder's file, and a new file is assembled by hand around them. In that file a grid item
 * has one hidden item per cell, and all the cells point at the same tile bytes in mdat. The meta
 * box's item locations depend on where mdat starts, so meta is built once with zero offsets to
 * measure it, then again with the real offsets.
 */
#include "sample/tiledheic.h"

#include "sample/heicencoding.h"

#include <QList>
#include <QtEndian>

namespace quorlin::sample {

namespace {

// The side of every tile; the grid's row and column counts are derived from it.
constexpr int tileSide = 512;

// A one-picture HEIC file of a solid colour, as libheif writes it.
std::optional<QByteArray> encodeSolid(const QSize &size, const QColor &colour)
{
    // RGB888 filled with one colour, encoded at quality 50; the result is empty when encodeHEIC
    // fails.
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(colour);
    return encodeHEIC(picture, 50);
}

// Boxes of an ISO base media file, as far as the files libheif writes need.
struct Box {
    QByteArray type;
    qsizetype start = 0; // of the contents, after the header
    // One past the box's last byte, so end - start is the contents' length.
    qsizetype end = 0;
};

// Walks consecutive box headers from start to end. A 32-bit size of 1 means a 64-bit size follows
// and the header is 16 bytes; a size of 0 means the box runs to end. For example, bytes 00 00 00
// 10 'ftyp' at offset 0 give Box{ftyp, 8, 16}, and the walk continues at 16.
QList<Box> childBoxes(const QByteArray &file, qsizetype start, qsizetype end)
{
    QList<Box> boxes;
    qsizetype at = start;
    while (at + 8 <= end) {
        quint64 size = qFromBigEndian<quint32>(file.constData() + at);
        qsizetype header = 8;
        if (size == 1 && at + 16 <= end) {
            size = qFromBigEndian<quint64>(file.constData() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        // A size smaller than its header, or one running past the range, ends the walk; the boxes
        // found so far are still returned.
        if (size < quint64(header) || quint64(end - at) < size)
            break;
        boxes.append({file.mid(at + 4, 4), at + header, at + qsizetype(size)});
        at += qsizetype(size);
    }
    return boxes;
}

// Returns the first box of that type only.
std::optional<Box> findBox(const QList<Box> &boxes, const char *type)
{
    for (const Box &box : boxes) {
        if (box.type == type)
            return box;
    }
    return std::nullopt;
}

// Reads a big-endian number of `bytes` bytes and advances `at`. A width of 0 returns 0 without
// moving, which is how absent iloc fields are skipped. At the end of the file it stops early with
// a partial value.
quint64 readNumber(const QByteArray &file, qsizetype &at, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes && at < file.size(); ++i)
        value = (value << 8) | quint8(file.at(at++));
    return value;
}

// The coding parameters (the whole hvcC box) and the coded data of a one-picture file.
struct CodedPicture {
    QByteArray hvcC;
    QByteArray data;
};

// Descends meta to iprp to ipco to hvcC for the coding parameters, and meta to iloc for the data;
// any missing box gives nothing.
std::optional<CodedPicture> codedPicture(const QByteArray &file)
{
    const std::optional<Box> meta = findBox(childBoxes(file, 0, file.size()), "meta");
    if (!meta)
        return std::nullopt;
    // meta is a full box, so its 4 bytes of version and flags come before its children.
    const QList<Box> inMeta = childBoxes(file, meta->start + 4, meta->end); // a full box
    const std::optional<Box> iprp = findBox(inMeta, "iprp");
    const std::optional<Box> iloc = findBox(inMeta, "iloc");
    if (!iprp || !iloc)
        return std::nullopt;
    const std::optional<Box> ipco = findBox(childBoxes(file, iprp->start, iprp->end), "ipco");
    if (!ipco)
        return std::nullopt;
    const std::optional<Box> hvcC = findBox(childBoxes(file, ipco->start, ipco->end), "hvcC");
    if (!hvcC)
        return std::nullopt;
    CodedPicture picture;
    // Copies the whole hvcC box including its 8-byte header, so it can be placed into the new ipco
    // unchanged.
    picture.hvcC = file.mid(hvcC->start - 8, hvcC->end - hvcC->start + 8);

    // The one item's extents, stored in the file (construction method 0).
    qsizetype at = iloc->start;
    // The iloc version sets the field widths: item count and ID are 2 bytes below version 2 and 4
    // from version 2, and the index size and construction method exist only from version 1.
    const int version = quint8(file.at(at));
    at += 4;
    const int sizes = int(readNumber(file, at, 1));
    // The widths are in bytes, offset size in the high nibble and length size in the low one; 0x44
    // gives 4 and 4.
    const int offsetSize = sizes >> 4;
    const int lengthSize = sizes & 0xF;
    const int moreSizes = int(readNumber(file, at, 1));
    const int baseOffsetSize = moreSizes >> 4;
    const int indexSize = version >= 1 ? (moreSizes & 0xF) : 0;
    const quint64 items = readNumber(file, at, version < 2 ? 2 : 4);
    // Only the single-item layout of the encoder's one-picture output is understood.
    if (items != 1)
        return std::nullopt;
    readNumber(file, at, version < 2 ? 2 : 4); // item ID
    // The construction method is in the low 4 bits; only 0, offsets into this file, is accepted.
    if (version >= 1 && (readNumber(file, at, 2) & 0xF) != 0)
        return std::nullopt;
    readNumber(file, at, 2); // data reference index
    const quint64 base = readNumber(file, at, baseOffsetSize);
    const quint64 extents = readNumber(file, at, 2);
    for (quint64 e = 0; e < extents; ++e) {
        readNumber(file, at, indexSize);
        const quint64 offset = base + readNumber(file, at, offsetSize);
        const quint64 length = readNumber(file, at, lengthSize);
        // An extent running past the file's end rejects the whole picture.
        if (offset + length > quint64(file.size()))
            return std::nullopt;
        // Extents are concatenated in order into one run of coded data.
        picture.data += file.mid(qsizetype(offset), qsizetype(length));
    }
    if (picture.data.isEmpty())
        return std::nullopt;
    return picture;
}

// Writes the low `bytes` bytes of value big-endian; any higher bits are dropped.
void appendNumber(QByteArray &out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The 32-bit size includes the 8-byte header; type must be exactly 4 characters.
QByteArray box(const char *type, const QByteArray &contents)
{
    QByteArray out;
    appendNumber(out, quint64(contents.size()) + 8, 4);
    out.append(type, 4);
    return out + contents;
}

// A full box puts a version byte and 24-bit flags before the contents.
QByteArray fullBox(const char *type, int version, int flags, const QByteArray &contents)
{
    QByteArray head;
    appendNumber(head, quint64(version), 1);
    appendNumber(head, quint64(flags), 3);
    return box(type, head + contents);
}

// A version 2 infe entry; flag 1 marks the item hidden, which is used for the grid's cells.
QByteArray itemInfo(int id, const char *type, bool hidden)
{
    QByteArray contents;
    appendNumber(contents, quint64(id), 2);
    appendNumber(contents, 0, 2); // no protection
    contents.append(type, 4);
    contents.append('\0'); // no name
    return fullBox("infe", 2, hidden ? 1 : 0, contents);
}

// Width and height, 32 bits each.
QByteArray spatialExtent(const QSize &size)
{
    QByteArray contents;
    appendNumber(contents, quint64(size.width()), 4);
    appendNumber(contents, quint64(size.height()), 4);
    return fullBox("ispe", 0, 0, contents);
}

// One iref entry: the source item, a count, then each target as a 16-bit ID.
QByteArray reference(const char *type, int from, const QList<int> &to)
{
    QByteArray contents;
    appendNumber(contents, quint64(from), 2);
    appendNumber(contents, quint64(to.size()), 2);
    for (int id : to)
        appendNumber(contents, quint64(id), 2);
    return box(type, contents);
}

} // namespace

std::optional<QByteArray> tiledHEIC(const TiledHEIC &picture)
{
    // Ceiling division: a width of 1000 gives (1000 + 511) / 512 = 2 columns.
    const int columns = (picture.size.width() + tileSide - 1) / tileSide;
    const int rows = (picture.size.height() + tileSide - 1) / tileSide;
    // Rows - 1 and columns - 1 are stored in one byte each, so at most 256 a side; the cap on the
    // cell count keeps tiles + 2 within 16-bit item IDs, and with 256 x 256 = 65536 cells it is
    // what limits the grid.
    if (picture.size.isEmpty() || columns > 256 || rows > 256 || rows * columns > 0xFFF0)
        return std::nullopt;
    // Only this one tile is encoded; every cell reuses its bytes.
    const std::optional<QByteArray> tileFile = encodeSolid(QSize(tileSide, tileSide), picture.colour);
    if (!tileFile)
        return std::nullopt;
    const std::optional<CodedPicture> tile = codedPicture(*tileFile);
    if (!tile)
        return std::nullopt;
    std::optional<CodedPicture> thumbnail;
    // A thumbnail that fails to encode fails the whole picture rather than being dropped.
    if (picture.thumbnail) {
        const std::optional<QByteArray> thumbnailFile =
            encodeSolid(*picture.thumbnail, picture.thumbnailColour);
        if (thumbnailFile)
            thumbnail = codedPicture(*thumbnailFile);
        if (!thumbnail)
            return std::nullopt;
    }

    // Items: 1 the grid (primary), 2 to tiles + 1 the cells, all stored as one run of coded data
    // (libheif refuses a grid that names one item twice), then the thumbnail.
    const int tiles = rows * columns;
    // The thumbnail follows the last cell: a 2 x 2 grid has cells 2 to 5 and thumbnail 6.
    const int thumbnailItem = tiles + 2;
    QByteArray grid;
    // Output sizes above 16 bits switch the grid description to 32-bit fields, signalled by flag
    // 1.
    const bool wide = picture.size.width() > 0xFFFF || picture.size.height() > 0xFFFF;
    appendNumber(grid, 0, 1);
    appendNumber(grid, wide ? 1 : 0, 1);
    // The grid stores rows - 1 and columns - 1.
    appendNumber(grid, quint64(rows - 1), 1);
    appendNumber(grid, quint64(columns - 1), 1);
    appendNumber(grid, quint64(picture.size.width()), wide ? 4 : 2);
    appendNumber(grid, quint64(picture.size.height()), wide ? 4 : 2);

    QByteArray infos;
    // The item count: the grid, every cell and the optional thumbnail.
    appendNumber(infos, quint64(tiles + (thumbnail ? 2 : 1)), 2);
    infos += itemInfo(1, "grid", false);
    QList<int> cells;
    for (int i = 0; i < tiles; ++i) {
        infos += itemInfo(i + 2, "hvc1", true);
        cells.append(i + 2);
    }
    if (thumbnail)
        infos += itemInfo(thumbnailItem, "hvc1", false);
    // dimg lists the cells from grid item 1 in row-major order; thmb ties the thumbnail to the
    // grid.
    QByteArray references = reference("dimg", 1, cells);
    if (thumbnail)
        references += reference("thmb", thumbnailItem, {1});

    // Properties: 1 the tile's coding, 2 the tile's size, 3 the grid's size, 4 and 5 the thumbnail's.
    QByteArray properties =
        tile->hvcC + spatialExtent(QSize(tileSide, tileSide)) + spatialExtent(picture.size);
    if (thumbnail)
        properties += thumbnail->hvcC + spatialExtent(*picture.thumbnail);
    QByteArray associations;
    // One ipma entry per item that has properties.
    appendNumber(associations, quint64(tiles + (thumbnail ? 2 : 1)), 4);
    // Each entry is a 16-bit item ID, an 8-bit count and 8-bit property indexes whose high bit
    // 0x80 marks the property essential.
    const auto associate = [&associations](int item, const QList<int> &indexes) {
        appendNumber(associations, quint64(item), 2);
        appendNumber(associations, quint64(indexes.size()), 1);
        for (int index : indexes)
            appendNumber(associations, quint64(index), 1);
    };
    // The grid gets only its output size, property 3.
    associate(1, {3});
    for (int cell : cells)
        associate(cell, {0x80 | 1, 2}); // the coding parameters are essential
    if (thumbnail)
        associate(thumbnailItem, {0x80 | 4, 5});

    // Data: the grid description, the one tile, the thumbnail.
    const QByteArray thumbnailData = thumbnail ? thumbnail->data : QByteArray();
    // Builds iloc with offsets from the start of the file; mdatContents is the file offset of
    // mdat's first content byte. Every cell is given the same offset and length.
    const auto locations = [&](quint64 mdatContents) {
        QByteArray contents;
        appendNumber(contents, 0x44, 1); // four-byte offsets and lengths
        appendNumber(contents, 0, 1);    // no base offset
        appendNumber(contents, quint64(tiles + (thumbnail ? 2 : 1)), 2);
        const auto locate = [&contents](int item, quint64 offset, qsizetype length) {
            appendNumber(contents, quint64(item), 2);
            appendNumber(contents, 0, 2); // this file
            appendNumber(contents, 1, 2); // one extent
            appendNumber(contents, offset, 4);
            appendNumber(contents, quint64(length), 4);
        };
        // The tile's bytes follow the grid description inside mdat.
        const quint64 tileOffset = mdatContents + quint64(grid.size());
        locate(1, mdatContents, grid.size());
        for (int cell : cells)
            locate(cell, tileOffset, tile->data.size());
        if (thumbnail)
            locate(thumbnailItem, tileOffset + quint64(tile->data.size()), thumbnailData.size());
        return fullBox("iloc", 0, 0, contents);
    };

    // The hdlr contents: pre_defined 0, handler type 'pict', three reserved words, and an empty
    // name.
    QByteArray handler;
    appendNumber(handler, 0, 4);
    handler.append("pict", 4);
    handler.append(QByteArray(12, '\0')); // three reserved words
    handler.append('\0');
    QByteArray primary;
    // The primary item is 1, the grid.
    appendNumber(primary, 1, 2);

    // ftyp: major brand heic, minor version 0, compatible brands mif1 and heic.
    QByteArray type("heic", 4);
    appendNumber(type, 0, 4);
    type.append("mif1heic", 8);
    const QByteArray fileType = box("ftyp", type);
    const auto metaWith = [&](const QByteArray &iloc) {
        return fullBox("meta", 0, 0,
                       fullBox("hdlr", 0, 0, handler) + fullBox("pitm", 0, 0, primary) +
                           fullBox("iinf", 0, 0, infos) + fullBox("iref", 0, 0, references) +
                           box("iprp", box("ipco", properties) + fullBox("ipma", 0, 0, associations)) + iloc);
    };
    // The locations' size does not depend on their values: measure once, then write them.
    const qsizetype metaSize = metaWith(locations(0)).size();
    // mdat's contents start after ftyp, meta and mdat's own 8-byte header: a 24-byte ftyp and a
    // 600-byte meta put them at 632.
    const quint64 mdatContents = quint64(fileType.size() + metaSize + 8);
    // The mdat order, grid description then tile then thumbnail, matches the offsets given to
    // locate.
    return fileType + metaWith(locations(mdatContents)) + box("mdat", grid + tile->data + thumbnailData);
}

} // namespace quorlin::sample
