// The VMS listing producer: runs the outside lister `kelmdir` and turns
// its listing into the list's lines, one level, every item a file.
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "keytables.h"
#include "ml_ul.h"

namespace {

// Runs the lister into a temporary file, parses that file into items and hands them to the walk
// one at a time as files. OVS_init must come first, as it allocates the process handle that each
// search uses. The parsed listing outlives the search: an entry carries just the index of its
// item, and ovs_list_entry looks up the item's tokens there when the line is written. The next
// search replaces the listing, and ovs_clean frees it with the handle.
GAhandle g_process = -1;               // the lister's process handle
std::unique_ptr<ml_search> g_listing;  // kept until the lines are written

bool starts_with_digit(const std::string& line) {
    return !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0;
}

// An item line: the first token, the fifth, and the rest of the line after
// the fifth and its blanks as the name.
bool parse_item(const std::string& line, ml_search::ListedItem* item) {
    // "12 a b c 99  d/x y" gives first "12", fifth "99" and name "d/x y": blanks inside the name
    // or at its end are kept. A line with fewer than five tokens, or with nothing after the fifth,
    // is refused. Tabs don't separate tokens.
    size_t at = 0;
    std::string tokens[5];
    for (int i = 0; i < 5; ++i) {
        while (at < line.size() && line[at] == ' ') ++at;
        size_t end = line.find(' ', at);
        if (end == std::string::npos || at == line.size()) return false;
        tokens[i] = line.substr(at, end - at);
        at = end;
    }
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == line.size()) return false;
    item->first = tokens[0];
    item->fifth = tokens[4];
    item->name = line.substr(at);
    return true;
}

// Items are added to what the search already holds, and those read before a failure stay in it.
bool read_listing(const std::string& file, ml_search* search) {
    FILE* listing = gf_noninheritfopen(file.c_str(), "r");
    if (listing == nullptr) {
        err_add_system_error(0);
        err_add_error(ERR_GEN_ERROPEN, file.c_str());
        return false;
    }
    char* raw = nullptr;
    bool ok = true;
    while (ok && str_read_next_plain_line(listing, &raw) && raw != nullptr) {
        std::string line = raw;
        // The line is copied first, so the buffer is released on each way out of the loop.
        cv_free(&raw);
        if (line.size() > ML_LINE_MAX) {
            err_add_error(ML_ERR_PATHLEN, static_cast<int>(line.size()), file.c_str());
            ok = false;
            break;
        }
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        line.erase(0, first);
        ml_search::ListedItem item;
        // Lines that don't start with a digit, such as headings, and lines that don't parse are
        // passed over without an error.
        if (starts_with_digit(line) && parse_item(line, &item)) search->listing.push_back(item);
    }
    std::fclose(listing);
    return ok;
}

// "-b" and the file pattern as two arguments of the lister, never through a shell.
bool run_lister(const std::string& spec, const std::string& log) {
    const char* image = gf_find_image(nullptr, "kelmdir", 0);
    std::string parameters = std::string("-b ") + str_wrap_for_cli(spec.c_str(), 1);
    // The order matters: the log name, image and parameters are set before the start, and the
    // first failure stops the chain, so the lister isn't started half set up. Its output goes to
    // the log file, which read_listing then reads.
    bool ok = image != nullptr && api_set_log_filename(g_process, log.c_str(), 0) &&
              api_set_user_image_name(g_process, image) &&
              api_set_user_image_params(g_process, parameters.c_str()) &&
              api_run_user_image(g_process) && api_check_user_image(g_process) == 1;
    if (!ok) {
        if (image == nullptr) err_add_error(GF_ERR_NOFILEFND, "kelmdir");
        ml::debug("OVS_init_search : failed in api_run_user_image() <%s>\n", spec.c_str());
    }
    return ok;
}

}  // namespace

int OVS_init(ml_context* context) {
    if (context == nullptr) return 0;
    int32_t permission = 1;
    conf_get_bool_field_by_section(context->conf, "ovs_params", 101, &permission);
    err_clear_error_stack();
    context->fstype = "OVS";
    // run_lister uses this handle for each search; ovs_clean gives it back, also when a later step
    // here fails.
    if (!api_allocate_handle(&g_process, API_KIND_USER)) {
        ml::debug("OVS_init : failed in api_allocate_handle() <%s>\n", err_get_error_msg());
        return 0;
    }
    if (!api_set_user_image_mode(g_process, 0)) {
        ml::debug("OVS_init : failed in api_set_user_image_mode() <%s>\n", err_get_error_msg());
        return 0;
    }
    return 1;
}

int OVS_init_search(ml_context* context, ml_search** handle, const char* spec, int* more) {
    if (context == nullptr || handle == nullptr || spec == nullptr || more == nullptr) return 0;
    char* unique = keytables_get_unique_name();
    if (unique == nullptr) {
        err_add_text_error("snapshotter/failed to create unique file name");
        return 0;
    }
    std::string log = unique;
    keytables_free(&unique);
    // This frees the previous listing, so a handle from an earlier search is no longer valid.
    g_listing = std::make_unique<ml_search>();
    bool ok = run_lister(spec, log) && read_listing(log, g_listing.get());
    // The file is deleted whether or not the lister succeeded. Failing to delete it is an error
    // just after a success; otherwise the first error stands.
    if (::unlink(log.c_str()) != 0 && ok) {
        ml::debug("unable to delete file <%s>\n", log.c_str());
        err_add_system_error(0);
        ok = false;
    }
    // On failure the caller's handle and more are left untouched. On success the handle is
    // borrowed: g_listing stays the owner, and an empty listing is a success with more at 0.
    if (!ok) return 0;
    *handle = g_listing.get();
    *more = g_listing->listing.empty() ? 0 : 1;
    return 1;
}

// Steps forward before it reads, so current is the index of the item just delivered, which
// OVS_get_details stores in the entry.
int OVS_get_next_item(ml_search* handle, ml_context* context, int* more) {
    if (handle == nullptr || context == nullptr || more == nullptr) return 0;
    if (++handle->current >= static_cast<long>(handle->listing.size())) {
        *more = 0;
        return 1;
    }
    const std::string& name = handle->listing[static_cast<size_t>(handle->current)].name;
    if (name.size() > ML_PATH_MAX) {
        err_add_error(ML_ERR_PATHLEN, static_cast<int>(name.size()), name.c_str());
        return 0;
    }
    // With the base "/b", "d/x" gives the directory "/b/d/" and the name "x"; a plain "x" gives
    // "/b/" and "x". The directory keeps its closing "/", as the walk joins the two parts without
    // adding one.
    size_t cut = name.find_last_of('/');
    std::string base = context->base.back() == '/' ? context->base : context->base + "/";
    context->item_type = GF_TYPE_FILE;
    context->item_dir = base + (cut == std::string::npos ? "" : name.substr(0, cut + 1));
    context->item_name = cut == std::string::npos ? name : name.substr(cut + 1);
    *more = 1;
    return 1;
}

int OVS_get_details(ml_search* handle, ml_context* context, ml_dir_entry* entry) {
    if (handle == nullptr || context == nullptr || entry == nullptr) return 0;
    const std::string& listing = context->listing_dir;
    std::string name = context->item_name;
    if (context->item_dir.compare(0, listing.size(), listing) != 0) {
        size_t shared = 0;
        while (shared < listing.size() && shared < context->item_dir.size() &&
               listing[shared] == context->item_dir[shared])
            ++shared;
        // The minimum keeps the start within the string; substr throws when it begins past the
        // end.
        name = context->item_dir.substr(std::min(shared + 1, context->item_dir.size())) + name;
    }
    // The copy belongs to the entry, and the walk frees it with its entries.
    entry->name = strdup(name.c_str());
    if (entry->name == nullptr) {
        ml::memory_error("OVS_get_details", "snapshotlib/ovs", __LINE__);
        return 0;
    }
    entry->type = GF_TYPE_FILE;
    // No time is stored here: the field carries the index into the listing, which still finds the
    // right item after the walk has sorted the entries.
    entry->mtime_low = static_cast<uint32_t>(handle->current);  // the item of this entry
    return 1;
}

int OVS_list_line(ml_context* context, ml_dir_entry* entry, const char* first_token,
                  const char* fifth_token, const char* name) {
    if (context == nullptr || entry == nullptr || first_token == nullptr ||
        fifth_token == nullptr || name == nullptr)
        return 0;
    // Starts the checksum afresh, so a line's value depends on its own fifth token and not on the
    // lines before it.
    updcrc(nullptr, 0);
    uint32_t crc = updcrc(reinterpret_cast<const unsigned char*>(fifth_token),
                          static_cast<unsigned int>(std::strlen(fifth_token)) & 0xFFFF);
    // Works on a copy, and the replacement is byte for byte, so the length written before the name
    // stays right.
    std::string shown = name;
    if (context->separator == "/")
        for (char& c : shown) c = c == '\\' ? '/' : c;
    // The longest result is 36 characters: 9 of fixed text, 12 for the checksum, 3 more fixed, up
    // to 11 for the length and a closing blank.
    char fields[64];
    std::snprintf(fields, sizeof fields, " 0 0 0 0 %12u 0 %3d ", crc,
                  static_cast<int>(shown.size()));
    return ml::put_line(context, context->list, std::string("f ") + first_token + fields + shown)
               ? 1
               : 0;
}

// Frees nothing, because the walk ends the search before it writes the lines, and those still need
// the listing.
int OVS_post_search(ml_context*, ml_search*) {
    ml::debug("OVS_post_search\n");
    return 1;
}

namespace ml {

bool ovs_read_listing(const std::string& file, ml_search* search) {
    return read_listing(file, search);
}

int ovs_list_entry(ml_context* context, ml_dir_entry* entry) {
    // Refuses an entry when no listing is held or its index lies outside it, as after ovs_clean.
    if (g_listing == nullptr || entry->mtime_low >= g_listing->listing.size()) return 0;
    const ml_search::ListedItem& item = g_listing->listing[entry->mtime_low];
    return OVS_list_line(context, entry, item.first.c_str(), item.fifth.c_str(), entry->name);
}

// Can be called twice: the handle goes back to -1, so it isn't freed again. Another search then
// needs a new OVS_init.
void ovs_clean() {
    g_listing.reset();
    if (g_process >= 0) api_free_handle(g_process);
    g_process = -1;
}

}  // namespace ml
