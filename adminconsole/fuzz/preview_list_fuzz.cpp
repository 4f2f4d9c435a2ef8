// The preview list reader over any bytes: it never reads past its level
// table, every element it makes hangs under the root, and a tree it loaded
// whole reads back from its own saved text without a failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/distributions/preview_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    PreviewTree tree;
    tree.SetPreviewFile("fuzz", "/root");
    const PreviewTree::LoadResult result = tree.LoadText(bytes);
    for (size_t n = 1; n < tree.Size(); ++n) {
        const int parent = tree.Node(static_cast<int>(n)).parent;
        if (parent < 0 || static_cast<size_t>(parent) >= n) std::abort();
    }
    if (!result.ok) return 0;
    if (tree.Size() > 1) tree.ToggleItem(1);
    PreviewTree again;
    again.SetPreviewFile("fuzz", "/root");
    if (!again.LoadText(tree.SavedText()).ok) std::abort();
    return 0;
}
