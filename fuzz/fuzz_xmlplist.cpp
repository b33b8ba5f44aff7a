// Arbitrary bytes through the XML property-list gate and libplist behind it: whatever the gate lets
// through must parse and free without crashing, and nothing it refuses may reach the parser.
#include "support/binaryplistshape.h"
#include "support/xmlplistshape.h"

#include <plist/plist.h>

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Nesting depth of a parsed tree, walked without recursion.
int treeDepth(plist_t root)
{
    int deepest = 0;
    std::vector<std::pair<plist_t, int>> pending{{root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        const plist_type type = plist_get_node_type(node);
        if (type == PLIST_ARRAY) {
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
                pending.emplace_back(plist_array_get_item(node, i), depth + 1);
        } else if (type == PLIST_DICT) {
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            for (;;) {
                char *key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iterator, &key, &value);
                free(key);
                if (!value)
                    break;
                pending.emplace_back(value, depth + 1);
            }
            free(iterator);
        }
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("bplist"))
        return 0;
    const bool allowed = quorlin::xmlPlistWithinLimits(bytes);
    plist_t root = quorlin::parsePropertyListSafely(bytes);
    if (root) {
        if (!allowed || treeDepth(root) > 256)
            __builtin_trap();
        plist_free(root);
    }
    return 0;
}
