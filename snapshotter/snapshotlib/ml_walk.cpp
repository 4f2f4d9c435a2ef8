// The walk: one call per directory level, listing each directory's
// subtree before the directory's own line.
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ml_context.h"
#include "ml_search.h"
#include "ml_ul.h"

namespace ml {

namespace {

// Walks one directory per call in two passes: read_items takes each item of the search through the
// filters and link rules into entries_, then write_lines writes them out. With the file system
// method, write_lines calls walk again for a subdirectory before it writes that directory's own
// line; the other methods stay on one level. The levels share the context, whose item_type,
// item_skip and listing_dir are overwritten by a nested call and so are set again or restored
// after it. False ends the whole walk, while a refused directory or item can be recorded in the
// ignored-files list and passed over.
constexpr int kFatherCheckEvery = 501;

// The job engine that started the run: when it is gone, the run stops.
struct Father {
    // Set at the first call whether or not a process id was found, so the configuration is asked
    // once.
    bool read = false;
    // Stays below 0 when no process id is configured or the process can't be opened; the check is
    // then off and the walk goes on.
    int fd = -1;
    long calls = 0;
};
Father g_father;

// Polls a descriptor of the process, not its number, so a new process that gets the same number
// isn't taken for the old one.
bool father_alive(ml_context* context) {
    if (!g_father.read) {
        g_father.read = true;
        int32_t pid = 0;
        if (conf_get_int_field_by_const(context->conf, 34, &pid) && pid > 0)
            g_father.fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }
    // With a descriptor open, calls 1 to 500 return at once and call 501 polls, then call 1002,
    // and so on; this spares a system call for each item.
    if (g_father.fd < 0 || ++g_father.calls % kFatherCheckEvery != 0) return true;
    struct pollfd wait {
        g_father.fd, POLLIN, 0
    };
    // The zero timeout makes this a question, not a wait. A process descriptor turns readable when
    // its process ends, so a result of 0 means it still runs.
    int status = poll(&wait, 1, 0);
    if (status == 0) return true;
    debug("father process is dead (status - %d) - aborting, error <%d>\n", status, errno);
    err_add_text_error("snapshotter/the core process is dead - aborting");
    return false;
}

// The directory must not be empty, as back() needs a last character. "/" and "a" give "/a"; "/src"
// and "a" give "/src/a".
std::string join(const std::string& directory, const std::string& name) {
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool case_blind_equal(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The recycle bin, System Volume Information and the configuration
// directory, and links to directories that are not to be followed.
bool skipped_directory(const ml_context* context, const std::string& directory) {
    if (context->ignore_recycle &&
        directory.compare(0, context->volume_root.size(), context->volume_root) == 0) {
        // What remains must equal the whole name, so just a directory right below the volume root
        // matches: with the root "/vol", "/vol/RECYCLER" does and "/vol/a/RECYCLER" does not.
        std::string below = directory.substr(context->volume_root.size());
        // A root that ends in "/" takes the separator with it: from "/" and "/RECYCLER" the cut
        // leaves "RECYCLER", which needs its "/" back to match.
        if (below.empty() || below[0] != '/') below = "/" + below;
        if (case_blind_equal(below, context->ntfs ? "/RECYCLER" : "/RECYCLED")) return true;
        if (context->ntfs && case_blind_equal(below, "/System Volume Information")) return true;
    }
    if (context->ignore_config && case_blind_equal(directory, context->config_dir)) return true;
    // The base itself is exempt: a base that is a link is still walked even when links to
    // directories are not followed. If lstat fails the directory isn't skipped, and opening it
    // decides.
    if (directory != context->base && context->link_dirs == 0) {
        struct stat status {};
        if (lstat(directory.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return true;
    }
    return false;
}

bool access_error(int error) {
    return error == EACCES || error == EPERM;
}

// Each name is owned by its entry and was allocated with strdup or malloc. A null name, left by an
// item whose details failed, is harmless to free.
void free_entries(std::vector<ml_dir_entry>& entries) {
    for (ml_dir_entry& entry : entries) std::free(entry.name);
    entries.clear();
}

class Level {
  public:
    Level(ml_context* context, const std::string& directory)
        : context_(context), directory_(directory) {}
    // Covers the early returns of run: a search still open when read_items fails is ended here.
    // After a normal pass post_search has already set search_ to null, so it isn't ended twice.
    ~Level() {
        if (search_ != nullptr) post_search();
        free_entries(entries_);
    }
    bool run(int* written);

  private:
    bool open_search(bool* opened);
    bool read_items();
    // False means that the filter itself failed. An item that is filtered out gives true with
    // item_skip set, so callers have to look at both.
    bool check_filters(bool include_deferred, bool include_as_link);
    bool take_item();
    bool write_lines(int* written);
    bool write_line(ml_dir_entry& entry);
    void sort_entries();
    void post_search();

    ml_context* context_;
    std::string directory_;
    ml_search* search_ = nullptr;
    int more_ = 0;
    std::vector<ml_dir_entry> entries_;
};

// True with *opened false means that the directory was refused and recorded: the level then ends
// as a success with nothing written. False ends the walk.
bool Level::open_search(bool* opened) {
    *opened = false;
    std::string spec = context_->method == ML_METHOD_OVS ? directory_ : join(directory_, "*");
    int result = 0;
    switch (context_->method) {
        case ML_METHOD_FS:
            result = FS_init_search(&search_, spec.c_str(), &more_);
            break;
        case ML_METHOD_OVS:
            result = OVS_init_search(context_, &search_, spec.c_str(), &more_);
            break;
        default:
            result = UL_init_search(context_, &search_, spec.c_str());
            // UL_init_search reports no item count, so the loop in read_items has to be started by
            // hand; next_item clears more_ at the end of the list, an empty one included.
            more_ = 1;
            if (result == 5) {
                err_add_text_error("User Defined List File doesn't exist or can't be accessed");
                return false;
            }
            break;
    }
    if (result == 1) {
        *opened = true;
        return true;
    }
    // Keeps the destructor from ending a search that didn't open.
    search_ = nullptr;
    if (context_->abort_on_error || context_->method != ML_METHOD_FS ||
        !access_error(last_search_errno()))
        return false;
    return handle_access_error(context_, spec.c_str(), 'd') != 0;
}

// Adds a blank entry first and lets the method fill it in place, since FS_get_details works on the
// array and an index. On failure the entry stays in entries_, where the destructor frees it.
bool Level::take_item() {
    ml_dir_entry entry{};
    entry.details_valid = 1;
    entries_.push_back(entry);
    ml_dir_entry* last = &entries_.back();
    int index = static_cast<int>(entries_.size()) - 1;
    int ok = 0;
    switch (context_->method) {
        case ML_METHOD_FS:
            ok = FS_get_details(context_, search_, entries_.data(), index);
            break;
        case ML_METHOD_OVS:
            ok = OVS_get_details(search_, context_, last);
            break;
        default:
            ok = UL_get_details(context_, last);
            break;
    }
    if (ok) return true;
    // errno has to be read before any other call can change it.
    if (context_->abort_on_error || context_->time_format != TimeFormat::kNT ||
        context_->method != ML_METHOD_FS || !access_error(errno))
        return false;
    // Kept with its name and type only; its line is not written.
    if (last->name == nullptr) last->name = strdup(context_->item_name.c_str());
    last->type = context_->item_type;
    last->details_valid = 0;
    // A directory isn't reported here, because write_lines may still enter it, and a refusal to
    // list it is recorded by open_search.
    if (last->type == GF_TYPE_DIR || last->type == GF_TYPE_LINK_DIR) return true;
    return ML_print_ignored_file(context_, join(directory_, context_->item_name).c_str(), 'f',
                                 'a') != 0;
}

// The current item through the filters: the include check is left to
// write_lines when include_deferred; with include_as_link the include
// filter takes the item as a link of its own (a link to a folder kept as a
// link), the exclude filter as what it points to, as before.
bool Level::check_filters(bool include_deferred, bool include_as_link) {
    const char* dir = context_->item_dir.c_str();
    const char* name = context_->item_name.c_str();
    if (include_deferred) return ML_filter_skip(context_, dir, name, ML_FILTER_EXCLUDE) != 0;
    if (!include_as_link)
        return ML_filter_skip(context_, dir, name, ML_FILTER_INCLUDE | ML_FILTER_EXCLUDE) != 0;
    // The type is put back before the result is looked at, so a failed filter doesn't leave the
    // item marked as a link to a file.
    int type = context_->item_type;
    context_->item_type = GF_TYPE_LINK_FILE;
    bool ok = ML_filter_skip(context_, dir, name, ML_FILTER_INCLUDE) != 0;
    context_->item_type = type;
    // The exclude check keeps the include check's verdict and adds its own.
    return ok && ML_filter_skip(context_, dir, name, ML_FILTER_EXCLUDE) != 0;
}

bool Level::read_items() {
    while (more_) {
        ML_sleep_check(context_->conf);
        if (!father_alive(context_)) return false;
        // Both flags belong to one item; left over from the item before, they would drop or divert
        // this one.
        context_->item_skip = false;
        context_->item_special = false;
        int ok = 0;
        switch (context_->method) {
            case ML_METHOD_FS:
                ok = FS_get_next_item(search_, context_, &more_);
                break;
            case ML_METHOD_OVS:
                ok = OVS_get_next_item(search_, context_, &more_);
                break;
            default:
                ok = ul::next_item(search_, context_, &more_);
                break;
        }
        if (!ok) return false;
        // A cleared more_ means that no item was delivered, so the context still describes the
        // previous one and must not be used.
        if (!more_) break;
        size_t length = context_->item_dir.size() + context_->item_name.size();
        // Directory and name count together: 255 bytes pass, 256 end the walk. This comes before
        // the filters, so an overlong path ends it even where a filter would leave the item out.
        if (!context_->long_names && length >= 256) {
            std::string path = context_->item_dir + context_->item_name;
            err_add_error(ML_ERR_PATHLEN, static_cast<int>(length), path.c_str());
            return false;
        }
        if (!context_->item_skip) {
            // A folder's include check waits until what lies below it is
            // known; so does a link's to a folder the walk enters. A link
            // the walk keeps as a link is an entry of its own, like a file:
            // it is included only where the include filter names it.
            bool filtered = context_->filter_version > 0;
            bool link_kept =
                filtered && context_->item_type == GF_TYPE_LINK_DIR &&
                !(ml::enters_links(context_) &&
                  ml::link_inside_base(context_, context_->item_dir + context_->item_name));
            bool directory = context_->item_type == GF_TYPE_DIR ||
                             (context_->item_type == GF_TYPE_LINK_DIR && !link_kept);
            // In the sorted-list method the include filter judges a directory at once, as
            // write_lines won't come back to it. In the other list method normalise has already
            // settled which directories stay, so just the exclude check is repeated here.
            bool deferred = filtered && directory && context_->method != ML_METHOD_UL_SORTED;
            if (!check_filters(deferred, link_kept)) return false;
        }
        // Comes after the filters, so a filtered item need not exist and takes no part in the
        // order check. It may set item_skip for an item that has gone, hence the test that
        // follows.
        if (!context_->item_skip && context_->method != ML_METHOD_FS &&
            context_->method != ML_METHOD_OVS && !ul::check_item(search_, context_))
            return false;
        if (context_->item_skip) continue;
        if (context_->item_special) {
            if (!print_special(context_, context_->item_dir + context_->item_name)) return false;
            continue;
        }
        // The ignored-files list is optional: without one the link is dropped with no more than a
        // debug line. The same holds for the two link checks below.
        if (context_->method != ML_METHOD_OVS && link_ignored(context_, context_->item_type)) {
            std::string path = context_->item_dir + context_->item_name;
            debug("link <%s> to a file ignored by the job's links setting\n", path.c_str());
            if (context_->ignored.file != nullptr &&
                !ML_print_ignored_file(context_, path.c_str(),
                                       ML_file_type_enum_to_char(context_->item_type),
                                       kReasonLinkIgnored))
                return false;
            continue;
        }
        if (context_->method != ML_METHOD_OVS &&
            (dir_link_ignored(context_, context_->item_type) ||
             link_to_no_file(context_, context_->item_type))) {
            std::string path = context_->item_dir + context_->item_name;
            bool directory = context_->item_type == GF_TYPE_LINK_DIR;
            debug("link <%s> left out: %s\n", path.c_str(),
                  directory ? "links to directories are ignored by the job's setting"
                            : "it leads to no file to be sent");
            if (context_->ignored.file != nullptr &&
                !ML_print_ignored_file(context_, path.c_str(), directory ? 'm' : 'u',
                                       directory ? kReasonDirLinkIgnored : kReasonLinkToNoFile))
                return false;
            continue;
        }
        if (context_->method != ML_METHOD_OVS) {
            std::string path = context_->item_dir + context_->item_name;
            if (link_left_out(context_, path, context_->item_type)) {
                if (context_->ignored.file != nullptr &&
                    !ML_print_ignored_file(context_, path.c_str(), 'm', kReasonLinkOut))
                    return false;
                continue;
            }
        }
        if (!take_item()) return false;
    }
    return true;
}

// The entry must be an element of entries_, as its index is worked out from its address. A refused
// item is recorded and passed over under the conditions below; any other failure ends the walk.
bool Level::write_line(ml_dir_entry& entry) {
    int ok = 0;
    switch (context_->method) {
        case ML_METHOD_FS: {
            int index = static_cast<int>(&entry - entries_.data());
            ok = FS_list_line(context_, entries_.data(), index);
            break;
        }
        case ML_METHOD_OVS:
            ok = ovs_list_entry(context_, &entry);
            break;
        default:
            ok = UL_list_line(context_, &entry, nullptr, nullptr, nullptr);
            break;
    }
    if (ok) return true;
    if (context_->form != EntryForm::kReduced || context_->abort_on_error ||
        context_->time_format != TimeFormat::kNT || !access_error(errno))
        return false;
    return ML_print_ignored_file(context_, join(directory_, entry.name).c_str(), 'f', 'a') != 0;
}

bool Level::write_lines(int* written) {
    for (ml_dir_entry& entry : entries_) {
        int descend = 0;
        if (context_->method == ML_METHOD_FS)
            FS_is_rec(context_, entries_.data(), static_cast<int>(&entry - entries_.data()),
                      &descend);
        bool suppressed = false;
        if (descend) {
            std::string path = join(directory_, entry.name);
            // The filter reads the item from the context, which still holds the last item read or
            // whatever a nested walk left there.
            context_->item_type = entry.type;
            context_->item_skip = false;
            if (context_->filter_version > 0 &&
                !ML_filter_skip(context_,
                                (directory_ == "/" ? directory_ : directory_ + "/").c_str(),
                                entry.name, ML_FILTER_DIG))
                return false;
            if (!context_->item_skip) {
                int below = 0;
                std::string saved = context_->listing_dir;
                // The result is dropped on purpose: it clears a refusal left from before, so the
                // call after the walk answers for this path alone.
                take_listing_refused();
                if (!walk(context_, path, &below)) return false;
                context_->listing_dir = saved;
                // Unreadable: named in the ignored-files list, and left out
                // with all it holds.
                if (take_listing_refused()) continue;
                // A directory with lines below it is kept without asking the include filter, since
                // those lines need their parent. With below at 0 the filter decides, and its
                // refusal suppresses the directory's line.
                if (context_->filter_version > 0 && below == 0) {
                    context_->item_type = entry.type;
                    if (!ML_filter_skip(context_, (path + "/").c_str(), "", ML_FILTER_INCLUDE))
                        return false;
                    suppressed = context_->item_skip;
                }
                *written += below;
            }
        }
        // An entry whose details were refused has a name and a type but no valid details, so it
        // gets a line in the reduced form alone.
        if (!suppressed && (context_->form == EntryForm::kReduced || entry.details_valid)) {
            if (!write_line(entry)) return false;
            ++*written;
        }
        ML_sleep_check(context_->conf);
    }
    return true;
}

// The entries in name order; entries of equal names keep the order the
// search gave them. The sort moves small keys that hold a name's first eight
// bytes (folded when the order is), so most comparisons read no name, and
// each entry moves once.
void Level::sort_entries() {
    struct Key {
        uint64_t head;  // the first eight bytes, the first one highest, NULs after the end
        const char* name;
        size_t index;
    };
    bool fold = !context_->case_sensitive;
    std::vector<Key> order;
    order.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Needs a name in each entry; a null one would be read here.
        const char* name = entries_[i].name;
        uint64_t head = 0;
        for (size_t at = 0; at < 8; ++at) {
            unsigned char byte = static_cast<unsigned char>(*name);
            head = (head << 8) | fold_byte(byte, fold);
            // At the end of the name the pointer stays on the NUL, which fills the remaining
            // places: "ab" gives 0x6162000000000000. Comparing two such numbers is then the same
            // as comparing the bytes from left to right.
            if (byte != 0) ++name;
        }
        order.push_back({head, entries_[i].name, i});
    }
    std::stable_sort(order.begin(), order.end(), [fold](const Key& a, const Key& b) {
        if (a.head != b.head) return a.head < b.head;
        // A zero in the lowest byte means a name of at most seven bytes, so equal heads are equal
        // names. It also guards the next line, where name + 8 would lie beyond the end of a
        // shorter name.
        if ((a.head & 0xFF) == 0) return false;  // both end within their first eight bytes
        return compare_entry_names(a.name + 8, b.name + 8, fold) < 0;
    });
    // The entries are copied with their name pointers and the old vector is dropped without
    // freeing the names, so each name still has one owner.
    std::vector<ml_dir_entry> sorted;
    sorted.reserve(entries_.size());
    for (const Key& key : order) sorted.push_back(entries_[key.index]);
    entries_.swap(sorted);
}

// Clearing search_ keeps the destructor from ending the search again; UL_post_search deletes it,
// so the pointer would dangle.
void Level::post_search() {
    switch (context_->method) {
        case ML_METHOD_FS:
            FS_post_search(context_, search_);
            break;
        case ML_METHOD_OVS:
            OVS_post_search(context_, search_);
            break;
        default:
            UL_post_search(context_, search_);
            break;
    }
    search_ = nullptr;
}

bool Level::run(int* written) {
    // Set before any item is read, since OVS_get_details compares an item's directory with it.
    context_->listing_dir = directory_;
    bool opened = false;
    if (!open_search(&opened)) return false;
    if (!opened) return true;  // recorded as unreadable
    if (!read_items()) return false;
    // A user list keeps its order: normalise has sorted it, or in_order has checked it item by
    // item.
    if (context_->method == ML_METHOD_FS || context_->method == ML_METHOD_OVS) sort_entries();
    if (need_dup_check(context_))
        ML_check_dups_s(context_, entries_.data(), static_cast<int>(entries_.size()));
    // The search ends before the lines are written, as write_lines enters the subdirectories: a
    // deep tree then holds one search open at a time, not one for each level.
    post_search();
    check_debug_breaks(context_, "after sort before print");
    return write_lines(written);
}

}  // namespace

bool walk(ml_context* context, const std::string& directory, int* written) {
    *written = 0;
    ++context->level;
    check_debug_breaks(context, "before any work on this directory level");
    bool ok = true;
    // With a depth limit of 1 the call at level 1 runs and the one at level 2 is skipped. A user
    // list isn't held against the skipped directories, since it names its items itself.
    bool skip = (context->depth_limit != 0 && context->level > context->depth_limit) ||
                ((context->method == ML_METHOD_FS || context->method == ML_METHOD_OVS) &&
                 skipped_directory(context, directory));
    if (!skip) {
        enter_folder(context, directory);
        {
            // The inner block ends the level, with its search and names, before leave_folder takes
            // the directory off the folders the walk is in.
            Level level(context, directory);
            ok = level.run(written);
        }
        leave_folder(context);
    }
    --context->level;
    // A skipped directory is a success with nothing written, so the caller can still write the
    // directory's own line.
    if (skip) return true;
    check_debug_breaks(context, "finished all work on this directory level");
    // Level 0 is reached again as the outermost call returns. The producer's collected items are
    // global, so they are written or dropped here and don't leak into a later walk.
    if (context->level == 0 && context->method != ML_METHOD_FS &&
        context->method != ML_METHOD_OVS) {
        if (ok)
            ok = ul::print_ignored(context);
        else
            ul::drop_ignored();
    }
    return ok;
}

}  // namespace ml
