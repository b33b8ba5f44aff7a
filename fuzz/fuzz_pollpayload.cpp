// Arbitrary bytes through the reader of a Polls message's payload, as an archive and as the
// balloon's address: it must give a poll or nothing, never crash, hang or grow without bound.
#include "reader/pollpayload.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(const std::optional<quorlin::PollPayload> &payload)
{
    if (!payload)
        return;
    // The reader takes no more than a few hundred choices or votes, however many the JSON lists.
    if (payload->choices.size() > 256 || (payload->votedIds && payload->votedIds->size() > 256))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    check(quorlin::readPollPayload(bytes));
    check(quorlin::readPollURL(QString::fromUtf8(bytes)));
    return 0;
}
