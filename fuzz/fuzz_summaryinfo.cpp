// Arbitrary bytes through the reader of a message's edit and unsend summary: it must give a summary
// or nothing, never crash, hang or grow without bound.
#include "reader/summaryinfo.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<quorlin::SummaryInfo> info = quorlin::parseSummaryInfo(bytes);
    if (!info)
        return 0;
    // The part list is distinct and ascending, so coverage answers without a loop over the count.
    for (qsizetype i = 1; i < info->retractedParts.size(); ++i) {
        if (info->retractedParts.at(i - 1) >= info->retractedParts.at(i))
            __builtin_trap();
    }
    (void)info->retractsAllOf(std::numeric_limits<qint64>::max());
    (void)info->retractsAllOf(info->retractedParts.size());
    return 0;
}
