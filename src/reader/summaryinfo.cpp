#include "reader/summaryinfo.h"

#include "reader/formattedbody.h"
#include "reader/messagebody.h"
#include "reader/smsreaderservice.h"
#include "support/binaryplistshape.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace quorlin {

namespace {

// A real summary is a few kilobytes; libplist copies an object once per reference to it, so both
// the size and the node count stay small enough that a hostile list cannot grow in memory.
constexpr qsizetype maxSummaryBytes = 256 * 1024;
constexpr int maxDepth = 8;
constexpr qint64 maxNodes = 512;
// Part indexes beyond these are not real parts of a message.
constexpr qint64 maxPartIndex = 1'000'000;
constexpr qint64 maxParts = 256; // of those with edit histories

struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};

bool isType(plist_t node, plist_type type)
{
    return node != nullptr && plist_get_node_type(node) == type;
}

std::optional<qint64> integerValue(plist_t node)
{
    if (isType(node, PLIST_UINT)) {
        // Negative integers come back as their two's-complement bit pattern.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    if (isType(node, PLIST_REAL)) {
        double value = 0;
        plist_get_real_val(node, &value);
        if (std::isfinite(value) && std::fabs(value) < 9.0e15)
            return qint64(value);
    }
    return std::nullopt;
}

std::optional<QDateTime> versionDate(plist_t node)
{
    if (isType(node, PLIST_REAL)) {
        double seconds = 0;
        plist_get_real_val(node, &seconds);
        // Beyond a few hundred thousand years is not a date; it must not overflow the milliseconds.
        if (!std::isfinite(seconds) || seconds == 0 || std::fabs(seconds) > 1.0e13)
            return std::nullopt;
        static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        return reference.addMSecs(qint64(std::floor(seconds * 1000.0)));
    }
    if (const std::optional<qint64> raw = integerValue(node))
        return dateFromAppleTimestamp(*raw);
    return std::nullopt;
}

// A version's text with its formatting; absent when "t" is neither data nor text.
std::optional<EditedVersion> versionText(plist_t node)
{
    if (isType(node, PLIST_DATA)) {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        if (bytes == nullptr || length == 0 || length > uint64_t(maxSummaryBytes))
            return EditedVersion{};
        const QByteArray body(bytes, qsizetype(length));
        EditedVersion version;
        version.text = decodeAttributedBody(body);
        version.formatting = formattingFor(version.text, body);
        return version;
    }
    if (isType(node, PLIST_STRING)) {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (text == nullptr || length > uint64_t(maxSummaryBytes))
            return EditedVersion{};
        return EditedVersion{std::nullopt, QString::fromUtf8(text, qsizetype(length)), {}};
    }
    return std::nullopt;
}

struct PartHistory {
    qint64 index = 0;
    QList<EditedVersion> versions;
};

QList<PartHistory> partHistories(plist_t edits)
{
    QList<PartHistory> parts;
    if (!isType(edits, PLIST_DICT))
        return parts;
    // The parts are looked up by index rather than by walking the keys: libplist aborts when it
    // walks to a key with a NUL inside, which a damaged list can hold.
    const uint32_t keys = plist_dict_get_size(edits);
    uint32_t found = 0;
    for (qint64 index = 0; index < maxParts && found < keys; ++index) {
        const plist_t value = plist_dict_get_item(edits, QByteArray::number(index).constData());
        if (value == nullptr)
            continue;
        ++found;
        if (!isType(value, PLIST_ARRAY))
            continue;
        PartHistory part{index, {}};
        const uint32_t count = plist_array_get_size(value);
        for (uint32_t i = 0; i < count; ++i) {
            const plist_t version = plist_array_get_item(value, i);
            if (!isType(version, PLIST_DICT))
                continue;
            std::optional<EditedVersion> read = versionText(plist_dict_get_item(version, "t"));
            if (!read)
                continue;
            read->date = versionDate(plist_dict_get_item(version, "d"));
            part.versions.append(std::move(*read));
        }
        parts.append(std::move(part));
    }
    return parts;
}

} // namespace

bool SummaryInfo::retractsAllOf(qint64 partCount) const
{
    if (partCount <= 0)
        return false;
    // retractedParts is distinct and sorted, so counting those below partCount is enough; no loop
    // runs over a part count read from the database.
    const auto below = std::lower_bound(retractedParts.cbegin(), retractedParts.cend(), partCount);
    const auto first = std::lower_bound(retractedParts.cbegin(), retractedParts.cend(), 0);
    return below - first == partCount;
}

std::optional<SummaryInfo> parseSummaryInfo(const QByteArray &bytes)
{
    if (bytes.size() < 8 || bytes.size() > maxSummaryBytes ||
        !plist_is_binary(bytes.constData(), uint32_t(bytes.size())) ||
        !binaryPlistWithinLimits(bytes, maxDepth, maxNodes))
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &parsed);
    const std::unique_ptr<void, PlistDeleter> root(parsed);
    if (!isType(parsed, PLIST_DICT))
        return std::nullopt;

    SummaryInfo info;
    const QList<PartHistory> parts = partHistories(plist_dict_get_item(parsed, "ec"));
    for (const PartHistory &part : parts) {
        for (qsizetype i = 0; i + 1 < part.versions.size(); ++i)
            info.earlierVersions.append(part.versions.at(i));
    }
    // Versions of different parts interleave by when they were written; undated ones go first.
    if (parts.size() > 1) {
        const auto key = [](const EditedVersion &v) {
            return v.date ? v.date->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        };
        std::stable_sort(info.earlierVersions.begin(), info.earlierVersions.end(),
                         [&key](const EditedVersion &a, const EditedVersion &b) { return key(a) < key(b); });
    }

    const plist_t retracted = plist_dict_get_item(parsed, "rp");
    if (isType(retracted, PLIST_ARRAY)) {
        info.hasRetractedParts = true;
        const uint32_t count = plist_array_get_size(retracted);
        for (uint32_t i = 0; i < count; ++i) {
            const std::optional<qint64> index = integerValue(plist_array_get_item(retracted, i));
            if (index && *index >= 0 && *index <= maxPartIndex)
                info.retractedParts.append(*index);
        }
        std::sort(info.retractedParts.begin(), info.retractedParts.end());
        info.retractedParts.erase(std::unique(info.retractedParts.begin(), info.retractedParts.end()),
                                  info.retractedParts.end());
    }
    return info;
}

} // namespace quorlin
