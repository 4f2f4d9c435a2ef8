// Which items belong in the list: the file-pattern and exclusion filter of the
// parameter file, or the filter file through the foundation's filters.
#include <strings.h>

#include <cstring>
#include <string>

#include "ml_context.h"

namespace {

filter_handle* g_filter = nullptr;  // the filter file's, kept for the process
bool g_filter_failed = false;

bool is_directory(int type) {
    return type == GF_TYPE_DIR || type == GF_TYPE_LINK_DIR;
}

bool same_prefix(const std::string& a, const std::string& b, size_t length, bool fold) {
    return fold ? strncasecmp(a.c_str(), b.c_str(), length) == 0
                : std::strncmp(a.c_str(), b.c_str(), length) == 0;
}

// Whether path lies at or below `parent` by whole components.
bool at_or_below(const std::string& path, const std::string& parent, bool fold) {
    if (path.size() < parent.size() || !same_prefix(path, parent, parent.size(), fold))
        return false;
    return path.size() == parent.size() || path[parent.size()] == '/' || parent == "/";
}

bool load_filter(ml_context* context) {
    if (g_filter != nullptr) return true;
    if (g_filter_failed) return false;
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) {
        ml::debug("failed to allocate config handle\n");
        g_filter_failed = true;
        return false;
    }
    bool ok = conf_set_table(handle, vx_get_filter_cf_table(), vx_get_filter_cf_keys_number());
    if (ok && !conf_read_file_to_handle(handle, context->filter_file.c_str())) {
        ml::debug("failed to read file to handle\n");
        ok = false;
    }
    if (ok && !init_filter(handle, &g_filter)) {
        ml::debug("failed to init filter handle\n");
        ok = false;
    }
    conf_free_handle(&handle);
    g_filter_failed = !ok;
    return ok;
}

int filter_file_skip(ml_context* context, const char* directory, const char* name, int mode) {
    if (!load_filter(context)) return 0;
    std::string path = std::string(directory) + name;
    if (path.size() > ML_PATH_MAX) {
        err_add_error(ML_ERR_PATHLEN, static_cast<int>(path.size()), path.c_str());
        return 0;
    }
    int skip = 0;
    if (mode & ML_FILTER_INCLUDE) {
        if (!include_check(g_filter, path.c_str(), context->item_type, &skip)) {
            ml::debug("failed to check include filter\n");
            return 0;
        }
        context->item_skip = skip != 0;
    }
    if (mode & ML_FILTER_EXCLUDE) {
        if (!exclude_check(g_filter, path.c_str(), context->item_type, &skip)) {
            ml::debug("failed to check exclude filter\n");
            return 0;
        }
        context->item_skip = context->item_skip || skip != 0;
    }
    if (mode & ML_FILTER_DIG) {
        if (!should_dig_into_dir(g_filter, path.c_str(), &skip)) return 0;
        context->item_skip = context->item_skip || skip != 0;
    }
    return 1;
}

bool matches(const std::string& spec, const std::string& name, bool fold) {
    return match_wildcard(spec.c_str(), name.c_str(), fold ? 0 : 1) != 0;
}

// A directory is kept when it lies above, at or below the path of some
// include spec.
bool related_to_a_spec(const ml_context* context, const std::string& path, bool fold) {
    for (const SpecPart& spec : context->specs) {
        if (spec.path.empty() || at_or_below(path, spec.path, fold) ||
            at_or_below(spec.path, path, fold))
            return true;
    }
    return false;
}

// The first include spec that takes the file, or -1.
int spec_for_file(const ml_context* context, const std::string& directory, const std::string& name,
                  bool fold) {
    std::string dir = directory.size() > 1 && directory.back() == '/'
                          ? directory.substr(0, directory.size() - 1)
                          : directory;
    for (size_t i = 0; i < context->specs.size(); ++i) {
        const SpecPart& spec = context->specs[i];
        if (!matches(spec.spec, name, fold)) continue;
        if (context->spec_has_path && !spec.path.empty() && !at_or_below(dir, spec.path, fold))
            continue;
        return static_cast<int>(i);
    }
    return -1;
}

bool excluded(const ml_context* context, const std::string& directory, std::string name,
              bool directory_item, bool fold) {
    std::string dir = directory.size() > 1 && directory.back() == '/'
                          ? directory.substr(0, directory.size() - 1)
                          : directory;
    for (const SpecPart& exclusion : context->exclude) {
        const std::string& path = exclusion.path.empty() ? context->base : exclusion.path;
        bool here = dir.size() == path.size() && same_prefix(dir, path, path.size(), fold);
        if (!here) continue;
        if (matches(exclusion.spec, name, fold)) return true;
        if (directory_item && !name.empty() && name.back() == '/') name.pop_back();
    }
    for (const SpecPart& exclusion : context->r_exclude) {
        const std::string& path = exclusion.path.empty() ? context->base : exclusion.path;
        if (at_or_below(dir, path, fold) && matches(exclusion.spec, name, fold)) return true;
    }
    return false;
}

int spec_filter_skip(ml_context* context, const std::string& directory, const std::string& name) {
    bool fold = !context->case_sensitive;
    int type = context->item_type;
    if (is_directory(type) && !context->recurse) {
        ml::debug("exclude all directories in non recursive search\n");
        context->item_skip = true;
        return 1;
    }
    context->item_skip = false;
    context->spec_index = -1;
    if (name == "." || name == ".." || type == GF_TYPE_UNKNOWN) {
        if (type == GF_TYPE_UNKNOWN)
            ml::debug("skipping file with unknown attribute  - path <%s%s>\n", directory.c_str(),
                      name.c_str());
        context->item_skip = true;
        return 1;
    }
    if (is_directory(type)) {
        std::string path = directory + name;
        if (context->spec_has_path && !related_to_a_spec(context, path, fold)) {
            context->item_skip = true;
            return 1;
        }
    } else {
        context->spec_index = spec_for_file(context, directory, name, fold);
        if (context->spec_index < 0) {
            context->item_skip = true;
            return 1;
        }
    }
    context->item_skip = excluded(context, directory, name, is_directory(type), fold);
    return 1;
}

}  // namespace

int ML_filter_skip(ml_context* context, const char* directory, const char* name, int mode) {
    if (context == nullptr || directory == nullptr || name == nullptr) return 0;
    if (context->filter_version > 0) return filter_file_skip(context, directory, name, mode);
    return spec_filter_skip(context, directory, name);
}
