// Arbitrary bytes through the keyed-archive reader and the whole attributed-body decoder; the
// attribute runs read from an archive never reach past its text.
#include "reader/formattedbody.h"
#include "reader/keyedarchive.h"
#include "reader/messagebody.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<QString> archived = quorlin::keyedArchiveAttributedString(bytes);
    const QString decoded = quorlin::bodyText(std::nullopt, bytes);
    // The decoder prefers the archive's string whenever there is one.
    if (archived && decoded != *archived)
        std::abort();
    if (const auto runs = quorlin::keyedArchiveAttributedRuns(bytes)) {
        if (!archived || runs->text != *archived)
            std::abort();
        for (const quorlin::TextRun &run : quorlin::formattingOfRuns(*runs)) {
            if (run.start < 0 || run.length <= 0 || run.start + qint64(run.length) > runs->text.size())
                std::abort();
        }
    }
    return 0;
}
