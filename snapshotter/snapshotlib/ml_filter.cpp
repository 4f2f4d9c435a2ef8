// Which items belong in the list: the file-pattern and exclusion filter of the
// parameter file, or the filter file through the foundation's filters.
#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "ml_context.h"

namespace {

// Leaves its verdict in context->item_skip, while the return value says only whether a verdict was
// reached. ML_filter_skip takes one of two ways by filter_version: above 0 the item's full path
// goes to the checks of a filter that is loaded once, otherwise the include specs and then the
// exclusions of the context are matched here. Both ways read item_type from the context, so the
// caller sets it before the call. The second way also leaves in spec_index which include spec took
// a file.
filter_handle* g_filter = nullptr;  // the filter file's, kept for the process
// A failed load is remembered, so later items do not read the file again and load_filter keeps
// answering false.
bool g_filter_failed = false;

// A link to a directory is filtered as a directory, so the include patterns for files do not apply
// to it.
bool is_directory(int type) {
    return type == GF_TYPE_DIR || type == GF_TYPE_LINK_DIR;
}

// Both views must hold at least `length` bytes; the callers compare the sizes first, because a
// view need not end in NUL.
bool same_prefix(std::string_view a, std::string_view b, size_t length, bool fold) {
    return fold ? strncasecmp(a.data(), b.data(), length) == 0
                : std::strncmp(a.data(), b.data(), length) == 0;
}

// Whether path lies at or below `parent` by whole components.
bool at_or_below(std::string_view path, std::string_view parent, bool fold) {
    if (path.size() < parent.size() || !same_prefix(path, parent, parent.size(), fold))
        return false;
    // With parent "/a/b" the path "/a/bc" has the prefix but goes on with "c", so it is not below,
    // while "/a/b/c" goes on with "/". The parent "/" already ends in the slash and needs its own
    // test.
    return path.size() == parent.size() || path[parent.size()] == '/' || parent == "/";
}

// The item's directory as the filter's paths are kept: without its trailing
// "/" (but "/" itself).
std::string_view without_slash(std::string_view directory) {
    if (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    return directory;
}

// The first context to get here decides which filter is used: once g_filter is set, filter_file is
// not looked at again.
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

// Returns 0 when no verdict could be reached, after a failed load, an overlong path or a failed
// check. The directory must end with "/", since the name is appended as it is.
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
        // The include check sets the verdict afresh, while the two checks below can only add a
        // reason to skip. A mode without ML_FILTER_INCLUDE therefore builds on the value item_skip
        // already has.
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

// The patterns are NUL-terminated strings of the context; names come from
// the item, whose strings are NUL-terminated as well.
bool matches(const std::string& spec, const char* name, bool fold) {
    return match_wildcard(spec.c_str(), name, fold ? 0 : 1) != 0;
}

// A directory is kept when it lies above, at or below the path of some
// include spec.
bool related_to_a_spec(const ml_context* context, const std::string& path, bool fold) {
    // With the spec path "/a/b" the directory "/a" is kept because the walk has to pass through
    // it, "/a/b/c" because it lies below, and "/a/x" is dropped. A spec without a path may match
    // anywhere, so it keeps every directory.
    for (const SpecPart& spec : context->specs) {
        if (spec.path.empty() || at_or_below(path, spec.path, fold) ||
            at_or_below(spec.path, path, fold))
            return true;
    }
    return false;
}

// The first include spec that takes the file, or -1.
int spec_for_file(const ml_context* context, std::string_view directory, const char* name,
                  bool fold) {
    std::string_view dir = without_slash(directory);
    for (size_t i = 0; i < context->specs.size(); ++i) {
        const SpecPart& spec = context->specs[i];
        if (!matches(spec.spec, name, fold)) continue;
        // A spec's path covers its whole subtree, not just the one folder. The order of the specs
        // matters, as the first match gives the index.
        if (context->spec_has_path && !spec.path.empty() && !at_or_below(dir, spec.path, fold))
            continue;
        return static_cast<int>(i);
    }
    return -1;
}

// An entry of exclude acts only on items directly in its directory, one of r_exclude at any depth
// below as well. With the path "/a" and the pattern "*.tmp", the first takes /a/x.tmp but not
// /a/b/x.tmp, the second takes both. An entry without a path counts from the base directory.
bool excluded(const ml_context* context, std::string_view directory, const char* item_name,
              bool directory_item, bool fold) {
    std::string_view dir = without_slash(directory);
    std::string trimmed;  // a directory's name without a trailing "/", made only then
    const char* name = item_name;
    for (const SpecPart& exclusion : context->exclude) {
        const std::string& path = exclusion.path.empty() ? context->base : exclusion.path;
        bool here = dir.size() == path.size() && same_prefix(dir, path, path.size(), fold);
        if (!here) continue;
        if (matches(exclusion.spec, name, fold)) return true;
        size_t length = std::strlen(name);
        if (directory_item && length > 0 && name[length - 1] == '/') {
            trimmed.assign(name, length - 1);
            name = trimmed.c_str();
        }
    }
    for (const SpecPart& exclusion : context->r_exclude) {
        const std::string& path = exclusion.path.empty() ? context->base : exclusion.path;
        if (at_or_below(dir, path, fold) && matches(exclusion.spec, name, fold)) return true;
    }
    return false;
}

int spec_filter_skip(ml_context* context, const char* directory, const char* name) {
    bool fold = !context->case_sensitive;
    int type = context->item_type;
    if (is_directory(type) && !context->recurse) {
        ml::debug("exclude all directories in non recursive search\n");
        context->item_skip = true;
        return 1;
    }
    context->item_skip = false;
    // Stays -1 for a directory and for a file that no include spec takes.
    context->spec_index = -1;
    bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    if (dots || type == GF_TYPE_UNKNOWN) {
        if (type == GF_TYPE_UNKNOWN)
            ml::debug("skipping file with unknown attribute  - path <%s%s>\n", directory, name);
        context->item_skip = true;
        return 1;
    }
    if (is_directory(type)) {
        // A directory's name is not held against the include patterns, since files below it can
        // match when it does not; only its place relative to the spec paths counts.
        if (context->spec_has_path &&
            !related_to_a_spec(context, std::string(directory) + name, fold)) {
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
    // Exclusions are tested last and so win over an include spec. The spec_index found above stays
    // set even then.
    context->item_skip = excluded(context, directory, name, is_directory(type), fold);
    return 1;
}

}  // namespace

// The mode matters only with a filter file; the pattern filter applies includes and exclusions in
// one call.
int ML_filter_skip(ml_context* context, const char* directory, const char* name, int mode) {
    if (context == nullptr || directory == nullptr || name == nullptr) return 0;
    if (context->filter_version > 0) return filter_file_skip(context, directory, name, mode);
    return spec_filter_skip(context, directory, name);
}
