// Feeds arbitrary bytes (a server reply) through the reader and every getter,
// walking the whole tree, so a malformed reply can never crash a page.
#include "jsonutil/cjson_getters.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void walk(const cJSON *node, int depth)
{
    if (node == nullptr || depth > 64)
        return;
    int index = 0;
    for (const cJSON *child = node->child; child != nullptr; child = child->next, ++index) {
        if (child->string != nullptr) {
            (void)cJSON_GetIntItem(node, child->string);
            (void)cJSON_GetStringItem(node, child->string);
            (void)cJSON_GetDoubleItem(node, child->string);
            (void)cJSON_GetBoolItem(node, child->string);
        }
        (void)cJSON_GetArrayIntItem(node, index);
        (void)cJSON_GetArrayStringItem(node, index);
        (void)cJSON_GetArrayBoolItem(node, index);
        walk(child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    cJSON *root = cJSON_ParseWithLength(text.data(), text.size());
    if (root != nullptr) {
        (void)cJSON_GetIntItem(root, "status");
        (void)cJSON_GetStringItem(root, "message");
        walk(root, 0);
        cJSON_Delete(root);
    }
    return 0;
}
