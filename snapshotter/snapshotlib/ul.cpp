// The user-list producer: a file of names relative to the base directory
// stands in for the walk. Method 1 takes the list in its order and checks
// it; method 3 sorts it, expands directories and adds parent directories.
#include <baselib/path_names.h>
#include <dirent.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ml_ul.h"
#include "platform/partial_name.h"

namespace {

std::vector<ml_ignored_entry> g_ignored;  // collected for the end of the walk
std::string g_previous_dir;               // the order check's previous item
std::string g_previous_name;
bool g_has_previous = false;

int compare_names(const std::string& a, const std::string& b, bool fold) {
    return fold ? strcasecmp(a.c_str(), b.c_str()) : std::strcmp(a.c_str(), b.c_str());
}

// The walk's order of two paths: element by element, each element by its
// bytes (folded when the order is), a folder before the names below it. An
// order of whole paths is not the walk's: "x y" and "x-1" would come before
// "x/f" (" " and "-" are below "/"), and where the walk lists "x" first the
// comparison would take the lists for two different sets of names.
int compare_element(std::string_view a, std::string_view b, bool fold) {
    size_t common = std::min(a.size(), b.size());
    int order = common == 0 ? 0
                : fold      ? strncasecmp(a.data(), b.data(), common)
                            : std::memcmp(a.data(), b.data(), common);
    if (order != 0) return order;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int compare_paths(std::string_view a, std::string_view b, bool fold) {
    for (;;) {
        size_t a_cut = a.find('/'), b_cut = b.find('/');
        int order = compare_element(a.substr(0, a_cut), b.substr(0, b_cut), fold);
        if (order != 0) return order;
        bool a_ends = a_cut == std::string_view::npos, b_ends = b_cut == std::string_view::npos;
        if (a_ends || b_ends) return a_ends == b_ends ? 0 : a_ends ? -1 : 1;
        a.remove_prefix(a_cut + 1);
        b.remove_prefix(b_cut + 1);
    }
}

std::string directory_of(const std::string& path) {
    return std::string(vx::names::parent_of(path, vx::names::Form::kUnix));
}

bool inside(const std::string& path, const std::string& directory) {
    return vx::names::below(directory, path, vx::names::Form::kUnix);
}

void collect(const std::string& path, char type, char reason) {
    char* name = strdup(path.c_str());
    if (name == nullptr) return;
    g_ignored.push_back(ml_ignored_entry{name, type, reason});
}

// Whether the text after an FF FE mark is UTF-16LE: its line ends (and
// most of its characters) hold NUL bytes, which no name, and so no list of
// bytes, can hold. A list of bytes whose first name begins with FF FE has
// none.
bool utf16_text(const std::string& raw) {
    return raw.find('\0', 2) != std::string::npos;
}

// The input file's text: without a UTF-8 mark, which is no part of the
// first name; a UTF-16LE text converted to UTF-8; any other text as its
// bytes, which are the names' own.
bool read_input(const std::string& name, std::string* text) {
    FILE* file = gf_noninheritfopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    std::string raw;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) raw.append(buffer, got);
    std::fclose(file);
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        *text = raw.substr(3);
        return true;
    }
    if (raw.compare(0, 2, "\xFF\xFE") != 0 || !utf16_text(raw)) {
        *text = raw;
        return true;
    }
    iconv_t convert = iconv_open("UTF-8", "UTF-16LE");
    if (convert == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in = raw.substr(2);
    std::string out(in.size() * 2 + 16, '\0');
    char* from = in.data();
    size_t from_left = in.size();
    char* to = out.data();
    size_t to_left = out.size();
    size_t done = iconv(convert, &from, &from_left, &to, &to_left);
    iconv_close(convert);
    if (done == static_cast<size_t>(-1)) {
        err_add_error(ML_ERR_NOUNICOD, name.c_str());
        return false;
    }
    out.resize(out.size() - to_left);
    *text = out;
    return true;
}

// The full paths of the list's lines.
bool read_items(ml_context* context, const std::string& text, std::vector<std::string>* items) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty()) continue;
        if (line.size() > ML_LINE_MAX) {
            err_add_error(ML_ERR_PATHLEN, static_cast<int>(line.size()),
                          line.substr(0, 80).c_str());
            return false;
        }
        // A line names a path below the base directory, "/" between its
        // elements; every other byte ("\", blanks at either end, bytes
        // above 0x7F) is the name's own.
        while (!line.empty() && line[0] == '/') line.erase(0, 1);
        std::string path = vx::names::join(context->base, line, vx::names::Form::kUnix);
        if (path.size() > ML_PATH_MAX) {
            err_add_error(ML_ERR_PATHLEN, static_cast<int>(path.size()), path.c_str());
            return false;
        }
        items->push_back(path);
    }
    return true;
}

// What a listed name is: a directory, a link to one, or anything else
// (the item's own check tells the rest).
int listed_type(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return GF_TYPE_FILE;
    struct stat own {};
    return lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode) ? GF_TYPE_LINK_DIR : GF_TYPE_DIR;
}

bool filter(ml_context* context, const std::string& path, int type, int mode) {
    size_t cut = path.find_last_of('/');
    context->item_type = type;
    context->item_skip = false;
    return ML_filter_skip(context, path.substr(0, cut + 1).c_str(), path.substr(cut + 1).c_str(),
                          mode) != 0;
}

bool add_subtree(ml_context* context, const std::string& directory, std::vector<std::string>* out,
                 int* added);

// The folders a listed name lies in, below the base, are folders the walk
// is in while it takes what the name holds, as they are in a walk of the
// tree: a link below it back to one of them is never entered.
class ListedAncestors {
  public:
    ListedAncestors(ml_context* context, const std::string& path) : context_(context) {
        std::vector<std::string> folders;
        for (std::string folder = directory_of(path);
             folder.size() > context->base.size() && inside(folder, context->base);
             folder = directory_of(folder))
            folders.push_back(folder);
        for (auto at = folders.rbegin(); at != folders.rend(); ++at) {
            ml::enter_folder(context, *at);
            ++entered_;
        }
    }
    ~ListedAncestors() {
        for (; entered_ > 0; --entered_) ml::leave_folder(context_);
    }
    ListedAncestors(const ListedAncestors&) = delete;
    ListedAncestors& operator=(const ListedAncestors&) = delete;

  private:
    ml_context* context_;
    int entered_ = 0;
};

// One directory of the user's list: excluded, dug into, and kept when its
// subtree added something or the inclusion mode keeps it.
bool add_directory(ml_context* context, const std::string& path, int type,
                   std::vector<std::string>* out, bool* kept) {
    *kept = false;
    if (!filter(context, path, type, ML_FILTER_EXCLUDE)) return false;
    if (context->item_skip) return true;
    if (!filter(context, path, type, ML_FILTER_DIG)) return false;
    if (context->item_skip) return true;
    int added = 0;
    ml::take_listing_refused();
    if (!add_subtree(context, path, out, &added)) return false;
    // Unreadable: named in the ignored-files list, and left out with all it
    // holds.
    if (ml::take_listing_refused()) return true;
    if (added == 0) {
        if (!filter(context, path, type, ML_FILTER_INCLUDE)) return false;
        if (context->item_skip) return true;
    }
    *kept = true;
    return true;
}

bool add_subtree(ml_context* context, const std::string& directory, std::vector<std::string>* out,
                 int* added) {
    *added = 0;
    ml_search* search = nullptr;
    int more = 0;
    std::string spec = (directory == "/" ? directory : directory + "/") + "*";
    if (!FS_init_search(&search, spec.c_str(), &more)) {
        int error = ml::last_search_errno();
        // Gone since it was listed (a source that changes meanwhile): its
        // entry is dropped later, when it is found missing.
        if (error == ENOENT && !context->abort_on_missing) {
            err_clear_error_stack();
            return true;
        }
        if (context->abort_on_error || (error != EACCES && error != EPERM)) return false;
        return handle_access_error(context, spec.c_str(), 'd') != 0;
    }
    struct Item {
        std::string path;
        std::string name;
        int type;
    };
    std::vector<Item> items;
    bool ok = true;
    while (ok) {
        context->item_skip = false;
        ok = FS_get_next_item(search, context, &more) != 0;
        if (!ok || !more) break;
        if (context->item_skip) continue;
        size_t length = context->item_dir.size() + context->item_name.size();
        if (!context->long_names && length >= 256) {
            std::string path = context->item_dir + context->item_name;
            err_add_error(ML_ERR_PATHLEN, static_cast<int>(length), path.c_str());
            ok = false;
            break;
        }
        items.push_back(
            {context->item_dir + context->item_name, context->item_name, context->item_type});
    }
    FS_post_search(context, search);
    if (!ok) return false;
    bool fold = !context->case_sensitive;
    std::stable_sort(items.begin(), items.end(), [fold](const Item& a, const Item& b) {
        return compare_names(a.name, b.name, fold) < 0;
    });
    // The links below lead nowhere the walk is already in.
    ml::enter_folder(context, directory);
    struct Leave {
        ml_context* context;
        ~Leave() { ml::leave_folder(context); }
    } leave{context};
    for (const Item& item : items) {
        bool descend = item.type == GF_TYPE_DIR ||
                       (item.type == GF_TYPE_LINK_DIR && ml::enters_links(context) &&
                        ml::link_inside_base(context, item.path));
        bool kept = false;
        if (!descend && ml::link_left_out(context, item.path, item.type)) {
            if (!filter(context, item.path, item.type, ML_FILTER_INCLUDE | ML_FILTER_EXCLUDE))
                return false;
            if (!context->item_skip) collect(item.path, 'm', ml::kReasonLinkOut);
            continue;
        }
        if (descend) {
            if (!add_directory(context, item.path, item.type, out, &kept)) return false;
        } else {
            if (!filter(context, item.path, item.type, ML_FILTER_INCLUDE | ML_FILTER_EXCLUDE))
                return false;
            kept = !context->item_skip;
        }
        if (!kept) continue;
        out->push_back(item.path);
        ++*added;
    }
    return true;
}

// The job's partial copies (of the tag) beside listed names of files and
// of names that are not there: each folder is read once.
void add_partial_copies(const std::vector<std::string>& items, const std::string& tag,
                        std::vector<std::string>* out) {
    std::map<std::string, std::set<std::string>> gone;
    for (const std::string& path : items) {
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0 ? S_ISDIR(status.st_mode) : errno != ENOENT)
            continue;
        size_t cut = path.find_last_of('/');
        gone[path.substr(0, cut + 1)].insert(vx::platform::partial_stem(path.substr(cut + 1), tag));
    }
    for (const auto& [folder, stems] : gone) {
        DIR* listing = opendir(folder.c_str());
        if (listing == nullptr) continue;
        while (dirent* entry = readdir(listing)) {
            // The engines keep an unfinished copy beside its target, under
            // a name made from the target's and the job's tag.
            std::string stem = vx::platform::stem_of_partial(entry->d_name, tag);
            struct stat status {};
            std::string path = folder + entry->d_name;
            if (!stem.empty() && stems.count(stem) != 0 && lstat(path.c_str(), &status) == 0 &&
                S_ISREG(status.st_mode))
                out->push_back(path);
        }
        closedir(listing);
    }
}

// Method 3: sorted in the walk's order, repeats and items inside listed directories dropped,
// directories expanded, and every parent directory after its contents. The
// job's partial copies of a listed name are listed beside it, in its place
// when it is not there, so the comparison removes them with the name (a
// name whose copy was stopped and then went from the source is sent no
// more, so no later copy finishes them).
bool normalise(ml_context* context, std::vector<std::string>* items) {
    std::vector<std::string> sorted = *items;
    if (!context->partial_tag.empty()) add_partial_copies(*items, context->partial_tag, &sorted);
    bool fold = !context->case_sensitive;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [fold](const std::string& a, const std::string& b) {
                         return compare_paths(a, b, fold) < 0;
                     });
    std::vector<std::string> kept;
    for (const std::string& path : sorted) {
        if (!kept.empty() && (path == kept.back() || inside(path, kept.back()))) {
            ml::debug("removing <%s>, added this <%s> before\n", path.c_str(), kept.back().c_str());
            continue;
        }
        kept.push_back(path);
    }
    std::vector<std::string> out;
    if (kept.empty()) {
        items->clear();
        return true;
    }
    const std::string& base = context->base;
    std::string current = directory_of(kept.front());
    auto climb = [&](const std::string& path) {
        while (current.size() > base.size() && !inside(path, current)) {
            out.push_back(current);
            current = directory_of(current);
        }
    };
    for (const std::string& path : kept) {
        climb(path);
        bool keep = false;
        // A link to a directory named by the list is what the job's
        // setting for such links makes of it, as in a walk: entered only
        // when it stands for a directory inside the base (or links are
        // followed), named and left out when it may not be entered.
        int type = listed_type(path);
        // Only what is entered needs the folders it lies in.
        std::optional<ListedAncestors> ancestors;
        if (type != GF_TYPE_FILE) ancestors.emplace(context, path);
        if (ml::link_left_out(context, path, type)) {
            if (!filter(context, path, type, ML_FILTER_INCLUDE | ML_FILTER_EXCLUDE)) return false;
            if (!context->item_skip) collect(path, 'm', ml::kReasonLinkOut);
            continue;
        }
        bool descend =
            type == GF_TYPE_DIR || (type == GF_TYPE_LINK_DIR && ml::enters_links(context) &&
                                    ml::link_inside_base(context, path));
        if (descend) {
            if (!add_directory(context, path, type, &out, &keep)) return false;
        } else {
            if (!filter(context, path, type, ML_FILTER_INCLUDE | ML_FILTER_EXCLUDE)) return false;
            keep = !context->item_skip;
        }
        if (!keep) continue;
        out.push_back(path);
        current = directory_of(path);
    }
    while (current.size() > base.size()) {
        out.push_back(current);
        current = directory_of(current);
    }
    *items = out;
    return true;
}

// Method 1 takes the list as it stands, but a link to a directory that
// stands for a directory stands for what that directory holds too: when
// the list names nothing below it, what it holds is listed right before
// it, in the walk's order, as a walk lists it (listed alone, it would
// arrive as an empty folder).
bool expand_directory_links(ml_context* context, std::vector<std::string>* items) {
    if (context->link_dirs != 2) return true;
    std::vector<std::string> out;
    out.reserve(items->size());
    for (const std::string& path : *items) {
        bool named_below = !out.empty() && inside(out.back(), path);
        if (!named_below && ml::valid_name(context, path) && !ml::hidden_path(context, path) &&
            listed_type(path) == GF_TYPE_LINK_DIR) {
            ListedAncestors ancestors(context, path);
            if (ml::link_left_out(context, path, GF_TYPE_LINK_DIR)) {
                if (!filter(context, path, GF_TYPE_LINK_DIR,
                            ML_FILTER_INCLUDE | ML_FILTER_EXCLUDE))
                    return false;
                if (!context->item_skip) collect(path, 'm', ml::kReasonLinkOut);
                continue;
            }
            int added = 0;
            ml::take_listing_refused();
            if (!add_subtree(context, path, &out, &added)) return false;
            // Unreadable: named in the ignored-files list, and left out
            // with all it holds.
            if (ml::take_listing_refused()) continue;
        }
        out.push_back(path);
    }
    *items = std::move(out);
    return true;
}

std::string relative_dir(const ml_context* context, const std::string& directory) {
    return std::string(ml::relative_name(context, directory));
}

// Method 1: the list must already be in the walk's order.
bool in_order(ml_context* context) {
    const std::string& dir = context->item_dir;
    const std::string& name = context->item_name;
    bool fold = !context->case_sensitive;
    bool ok = true;
    if (g_has_previous) {
        const std::string& before_dir = g_previous_dir;
        if (dir == before_dir) {
            ok = compare_names(name, g_previous_name, fold) > 0;
        } else if (before_dir.size() > dir.size() && before_dir.compare(0, dir.size(), dir) == 0) {
            ok = dir + name + "/" == before_dir;
        } else if (dir.size() > before_dir.size() &&
                   dir.compare(0, before_dir.size(), before_dir) == 0) {
            std::string below = dir.substr(before_dir.size());
            ok = compare_names(below.substr(0, below.find('/')), g_previous_name, fold) > 0;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        err_add_error(ML_ERR_NOTSORTED, relative_dir(context, g_previous_dir).c_str(),
                      g_previous_name.c_str(), relative_dir(context, dir).c_str(), name.c_str());
        ml::debug("Failed in UDL validity check\n");
        return false;
    }
    g_previous_dir = dir;
    g_previous_name = name;
    g_has_previous = true;
    return true;
}

}  // namespace

int UL_init(ml_context* context) {
    if (context == nullptr) return 0;
    char* input = nullptr;
    if (!conf_get_string_field_by_section(context->conf, "ul_params", 201, &input) ||
        input == nullptr || *input == '\0') {
        ml::debug("UL_init : user didn't specified input file for UL\n");
        err_add_text_error("snapshotter/ user didn't specified input file for UL");
        return 0;
    }
    context->ul_input = input;
    int32_t abort_missing = 0;
    if (conf_get_bool_field_by_section(context->conf, "ul_params", 202, &abort_missing))
        context->abort_on_missing = abort_missing != 0;
    char* tag = nullptr;
    context->partial_tag.clear();
    if (conf_get_string_field_by_section(context->conf, "ul_params", 203, &tag) && tag != nullptr)
        context->partial_tag = tag;
    g_has_previous = false;
    return 1;
}

int UL_init_search(ml_context* context, ml_search** handle, const char*) {
    if (context == nullptr || handle == nullptr) return 0;
    std::string text;
    if (!read_input(context->ul_input, &text)) return err_get_stack_depth() > 0 ? 0 : 5;
    auto* search = new (std::nothrow) ml_search;
    if (search == nullptr) {
        ml::memory_error("UL_init_search", "snapshotlib/ul", __LINE__);
        return 0;
    }
    bool ok = read_items(context, text, &search->items) &&
              (context->method == ML_METHOD_UL ? normalise(context, &search->items)
                                                : expand_directory_links(context, &search->items));
    if (!ok) {
        delete search;
        return 0;
    }
    *handle = search;
    return 1;
}

int UL_get_next_item(ml_search* handle, ml_context* context, int* more, ml_ignored_entry**, int*,
                     int*) {
    return ml::ul::next_item(handle, context, more);
}

int UL_get_details(ml_context* context, ml_dir_entry* entry) {
    if (context == nullptr || entry == nullptr) return 0;
    std::string path = context->item_dir + context->item_name;
    entry->name = strdup(path.c_str());
    if (entry->name == nullptr) {
        ml::memory_error("UL_get_details", "snapshotlib/ul", __LINE__);
        return 0;
    }
    entry->type = context->item_type;
    return 1;
}

int UL_list_line(ml_context* context, ml_dir_entry* entry, ml_ignored_entry**, int*, int*) {
    if (context == nullptr || entry == nullptr) return 0;
    std::string path = entry->name;
    ml::Facts facts;
    if (!ml::read_facts(path, &facts)) {
        // Gone between its search and its line: left out, as it would have
        // been had it gone before.
        if (errno == ENOENT && !context->abort_on_missing) return 1;
        err_add_system_error(0);
        return 0;
    }
    if ((entry->type == GF_TYPE_LINK_FILE || entry->type == GF_TYPE_LINK_DIR ||
         entry->type == GF_TYPE_LINK_OTHER) &&
        facts.type == entry->type && !facts.special)
        return ml::list_item(context, path, facts, entry->type, nullptr, 0, true) ? 1 : 0;
    int type = entry->type == GF_TYPE_DIR ? GF_TYPE_DIR : GF_TYPE_FILE;
    uint64_t mtime = context->time_format == TimeFormat::kNT ? facts.mtime_ft
                                                             : static_cast<uint64_t>(facts.mtime);
    if (type == GF_TYPE_FILE && ml::newer_than_cutoff(context, mtime)) {
        collect(path, 'f', 'b');
        return 1;
    }
    ml::LineFields fields;
    fields.type = type == GF_TYPE_DIR ? 'd' : 'f';
    fields.size = type == GF_TYPE_DIR ? "0" : std::to_string(facts.size);
    if (context->time_format == TimeFormat::kNT) {
        fields.mtime = facts.mtime_ft;
        fields.ctime = facts.ctime_ft;
    } else if (type == GF_TYPE_FILE) {
        fields.mtime = static_cast<uint32_t>(facts.mtime);
        fields.ctime = static_cast<uint32_t>(facts.ctime);
    }
    uint32_t second = 0;
    if (!ml::permissions(context, path, facts, type, &fields.permission, &second)) return 0;
    fields.name = ml::relative_name(context, path);
    return ml::write_item(context, fields, second, true) ? 1 : 0;
}

int UL_post_search(ml_context*, ml_search* handle) {
    delete handle;
    return 1;
}

namespace ml {
namespace ul {

int next_item(ml_search* search, ml_context* context, int* more) {
    if (search == nullptr || context == nullptr || more == nullptr) return 0;
    for (;;) {
        if (++search->current >= static_cast<long>(search->items.size())) {
            *more = 0;
            return 1;
        }
        const std::string& path = search->items[static_cast<size_t>(search->current)];
        size_t cut = path.find_last_of('/');
        context->item_dir = path.substr(0, cut + 1);
        context->item_name = path.substr(cut + 1);
        if (!valid_name(context, path)) {
            if (context->abort_on_error) {
                refuse_name(path);
                return 0;
            }
            collect(unlistable_name(path), 'u', kReasonUnlistable);
            continue;
        }
        if (hidden_path(context, path)) {
            ml::debug("hidden file <%s> skipped\n", path.c_str());
            continue;
        }
        struct stat status {};
        struct stat own {};
        bool found = stat(path.c_str(), &status) == 0;
        int error = errno;
        if (!found && error == ENOENT && lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
            // A link that leads nowhere: what the links setting makes of
            // it, as in a walk.
            context->item_type = GF_TYPE_LINK_OTHER;
            *more = 1;
            return 1;
        }
        if (!found) {
            if (error == EACCES || error == EPERM) {
                if (context->abort_on_error) {
                    err_add_system_error(0);
                    return 0;
                }
                collect(path, 'u', 'a');
                continue;
            }
            ml::debug("file <%s> does not exist\n", path.c_str());
            if (context->abort_on_missing) {
                err_add_error(ML_ERR_FILEMISS, path.c_str());
                return 0;
            }
            continue;
        }
        if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) {
            // A pipe, socket or device named by the list: no engine carries it.
            if (context->ignored.file != nullptr) collect(path, 'u', kReasonSpecial);
            continue;
        }
        context->item_type = S_ISDIR(status.st_mode) ? GF_TYPE_DIR : GF_TYPE_FILE;
        // A link named by the list, or found in a directory it names, is
        // what the job's links settings make of it, as in a walk: left out,
        // a link, or what it points to.
        if (lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode))
            context->item_type = S_ISDIR(status.st_mode) ? GF_TYPE_LINK_DIR : GF_TYPE_LINK_FILE;
        *more = 1;
        return 1;
    }
}

bool check_item(ml_search*, ml_context* context) {
    std::string path = context->item_dir + context->item_name;
    struct stat status {};
    if ((context->item_type == GF_TYPE_LINK_OTHER ? lstat(path.c_str(), &status)
                                                  : stat(path.c_str(), &status)) != 0) {
        if (context->abort_on_missing) {
            err_add_error(ML_ERR_FILEMISS, path.c_str());
            return false;
        }
        context->item_skip = true;
        return true;
    }
    return context->method != ML_METHOD_UL_SORTED || in_order(context);
}

bool print_ignored(ml_context* context) {
    std::stable_sort(g_ignored.begin(), g_ignored.end(),
                     [](const ml_ignored_entry& a, const ml_ignored_entry& b) {
                         return std::strcmp(a.name, b.name) < 0;
                     });
    bool ok = true;
    for (ml_ignored_entry& entry : g_ignored) {
        if (ok && !ML_print_ignored_file(context, entry.name, entry.type, entry.reason)) ok = false;
        std::free(entry.name);
    }
    g_ignored.clear();
    return ok;
}

void drop_ignored() {
    for (ml_ignored_entry& entry : g_ignored) std::free(entry.name);
    g_ignored.clear();
}

}  // namespace ul
}  // namespace ml
