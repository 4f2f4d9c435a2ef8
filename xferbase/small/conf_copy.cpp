// Copies of configuration handles and sections, made through the handle's
// own text form so that every field travels with its value and markers.
#include <cstring>
#include <string>

#include "xferbase.h"

namespace {

bool bad_parameter(const char* function, const char* what) {
    err_add_error(ERR_GEN_PARAMS, function, what);
    return false;
}

bool copy_text(conf_handle* from, conf_handle* to) {
    char* text = nullptr;
    int length = 0;
    if (!conf_write_buffer(from, &text, &length)) return false;
    int ok = conf_read_buffer_to_handle(to, text);
    conf_free_buffer(&text);
    return ok != 0;
}

// Removes every section of the handle except `keep`.
void keep_only(conf_handle* handle, const char* keep) {
    for (;;) {
        conf_search_context* context = nullptr;
        if (!conf_init_section_search_context(handle, &context)) return;
        const char* name = nullptr;
        bool removed = false;
        while (conf_get_next_section(context, &name)) {
            if (std::strcmp(name, keep) == 0) continue;
            std::string doomed = name;
            conf_free_search_context(context);
            conf_remove_section(handle, doomed.c_str());
            removed = true;
            break;
        }
        if (!removed) {
            conf_free_search_context(context);
            return;
        }
    }
}

}  // namespace

int conf_copy_handle(conf_handle* from, conf_handle** to) {
    if (from == nullptr) return bad_parameter("conf_copy_handle", "from_handle=NULL");
    if (to == nullptr) return bad_parameter("conf_copy_handle", "to_handle=NULL");
    conf_handle* copy = nullptr;
    if (!conf_allocate_handle(&copy)) return 0;
    if (!copy_text(from, copy)) {
        conf_free_handle(&copy);
        return 0;
    }
    *to = copy;
    return 1;
}

int conf_section_exist(conf_handle* handle, const char* name) {
    if (handle == nullptr)
        return bad_parameter("conf_section_exist", "conf_section_exist - handle is NULL");
    if (name == nullptr)
        return bad_parameter("conf_section_exist", "conf_section_exist - section name is NULL");
    conf_search_context* context = nullptr;
    if (!conf_init_section_search_context(handle, &context)) return 0;
    const char* found = nullptr;
    int exists = 0;
    while (!exists && conf_get_next_section(context, &found))
        exists = std::strcmp(found, name) == 0;
    conf_free_search_context(context);
    return exists;
}

int conf_copy_section(conf_handle* from, conf_handle* to, const char* name) {
    if (from == nullptr) return bad_parameter("conf_copy_section", "source handle is NULL");
    if (to == nullptr) return bad_parameter("conf_copy_section", "target handle is NULL");
    if (name == nullptr) return bad_parameter("conf_copy_section", "section name is NULL");
    if (!conf_section_exist(from, name))
        return bad_parameter("conf_copy_section", "section doesn't exist in source handle");
    conf_handle* single = nullptr;
    if (!conf_copy_handle(from, &single)) return 0;
    keep_only(single, name);
    if (conf_section_exist(to, name)) conf_remove_section(to, name);
    bool ok = copy_text(single, to);
    conf_free_handle(&single);
    return ok ? 1 : 0;
}
