// Small helpers shared by the engine's modules.
#include "core/util.h"

#include <sys/stat.h>

#include <cstring>

#include "baselib.h"

namespace zl {

ErrorStackSaver::ErrorStackSaver() {
    const err_stack_entry* entries = nullptr;
    int bytes = 0;
    int count = 0;
    if (err_get_stack_desc(&entries, &bytes, &count) && entries != nullptr && count > 0)
        entries_.assign(entries, entries + count);
}

void ErrorStackSaver::restore() const {
    err_clear_error_stack();
    if (!entries_.empty())
        err_set_stack_desc(entries_.data(),
                           static_cast<int>(entries_.size() * sizeof(err_stack_entry)),
                           static_cast<int>(entries_.size()));
}

void copy_text(char* out, size_t size, const char* text) {
    if (out == nullptr || size == 0) return;
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

bool has_wildcard(const char* text) {
    return text != nullptr && std::strpbrk(text, "*?") != nullptr;
}

bool zl_mode_bits(const char* path, int* mode) {
    struct stat facts {};
    if (path == nullptr || ::stat(path, &facts) != 0) {
        err_add_system_error(0);
        return false;
    }
    *mode = static_cast<int>(facts.st_mode & 07777);
    return true;
}

std::string remote_node_of(const char* spec) {
    if (spec == nullptr) return {};
    std::string node(std::strlen(spec) + 1, '\0');
    if (!gf_extract_remote_node_name(spec, node.data())) return {};
    node.resize(std::strlen(node.c_str()));
    return node;
}

}  // namespace zl
