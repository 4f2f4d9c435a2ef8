// Directory tree walk: collects the names of the directories below a root.
//
// Each level is read whole before the walk descends, so only one directory
// descriptor per level is open and the entries of one buffer are reused.
// Directories are opened relative to their parent with O_NOFOLLOW: a
// symbolic link is never entered, even one swapped in during the walk.
#include "baselib/dir_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "gen_files_internal.h"
#include "module_frame.h"
#include "module_list.h"

namespace {

constexpr int kFilVlongname =
    0x172F;  // "failed to access file or directory, the path is too long. <%s>"
constexpr int kFilOpendir = 0x1724;  // "failed to open directory <%s>"
constexpr int kGrowStep = 10;

struct DirWalkContext {
    DirWalkContext() = default;
    DirWalkContext(const DirWalkContext&) = delete;
    DirWalkContext& operator=(const DirWalkContext&) = delete;
    ~DirWalkContext() { clear(); }

    void clear() {
        for (int i = 0; i < count; ++i) std::free(names[i]);
        std::free(names);
        names = nullptr;
        count = position = capacity = 0;
    }

    char** names = nullptr;  // count names and a NULL after them
    int count = 0;
    int position = 0;
    int capacity = 0;
    int root_length = 0;
    int separator = 0;
    int follow_links = 0;
};

}  // namespace

VX_MODULE_FRAME(dir, DirWalkContext, vx::kSlotDir)

namespace {

// Room grows by 10 names while the list is short, then by half its size
// (rounded to tens) so that a list of many thousand names is not copied
// over and over.
bool grow(DirWalkContext& ctx) {
    int step = ctx.capacity < 100 ? kGrowStep : (ctx.capacity / 2 + 9) / 10 * 10;
    size_t slots = static_cast<size_t>(ctx.capacity) + static_cast<size_t>(step) + 1;
    void* bigger = std::realloc(ctx.names, slots * sizeof(char*));
    if (bigger == nullptr) return false;
    ctx.names = static_cast<char**>(bigger);
    ctx.capacity += step;
    return true;
}

class Walker {
  public:
    Walker(DirWalkContext& ctx, std::string root) : ctx_(ctx), root_(std::move(root)) {}

    // Walks the directory open on fd (which it closes); false when the walk
    // must end (memory, a name too long).
    bool walk(int fd) {
        std::vector<std::string> subdirs;
        read_subdirs(fd, subdirs);
        size_t base = rel_.size();
        bool going = true;
        for (const std::string& name : subdirs) {
            if (base != 0) rel_ += '/';
            rel_ += name;
            going = push() && descend(fd, name.c_str());
            rel_.resize(base);
            if (!going) break;
        }
        ::close(fd);
        return going;
    }

  private:
    void read_subdirs(int fd, std::vector<std::string>& subdirs) {
        for (;;) {
            ssize_t got = ::getdents64(fd, buffer_, sizeof buffer_);
            if (got <= 0) return;  // the end, or a directory that went away
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_ + at);
                at += entry->d_reclen;
                if (is_subdir(fd, entry)) subdirs.emplace_back(entry->d_name);
            }
        }
    }

    static bool is_subdir(int fd, const struct dirent64* entry) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            return false;
        }
        if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
        struct stat facts;
        return ::fstatat(fd, name, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode);
    }

    std::string full_name() const {
        if (root_.empty()) return rel_;
        return root_.back() == '/' ? root_ + rel_ : root_ + '/' + rel_;
    }

    bool push() {
        size_t full = static_cast<size_t>(ctx_.root_length + ctx_.separator) + rel_.size();
        if (full > GF_LONG_PATH_MAX) {
            err_set_error(kFilVlongname, full_name().c_str());
            return false;
        }
        if (vx_trace_enabled(DBG_BIT_GF)) {
            GF_TRACE("dir_build_list() - <%s> has directory attributes \n", full_name().c_str());
        }
        if (ctx_.count == ctx_.capacity && !grow(ctx_)) {
            err_set_error(ERR_GEN_MEMORY, "winnt_push_dir_list", "dir", __LINE__);
            return false;
        }
        char* copy = ::strdup(rel_.c_str());
        if (copy == nullptr) {
            err_set_error(ERR_GEN_MEMORY, "winnt_push_dir_list", "dir", __LINE__);
            return false;
        }
        ctx_.names[ctx_.count++] = copy;
        ctx_.names[ctx_.count] = nullptr;
        GF_TRACE("dir_build_list() - pushing <%s>\n", copy);
        return true;
    }

    // A directory that cannot be opened is passed over with its subtree.
    bool descend(int parent, const char* name) {
        int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        return fd < 0 || walk(fd);
    }

    DirWalkContext& ctx_;
    std::string root_;  // "" for the current directory
    std::string rel_;
    alignas(struct dirent64) char buffer_[32768];
};

}  // namespace

int directory_init() {
    DirWalkContext* ctx = dir_local_vars();
    if (ctx == nullptr) return 0;
    ctx->clear();
    return 1;
}

int directory_build_list(const char* root) {
    DirWalkContext* ctx = dir_local_vars();
    if (ctx == nullptr) return 0;
    if (root == nullptr) return err_set_error(ERR_GEN_PARAMS, "directory_build_list", "root"), 0;
    ctx->clear();
    std::string start = root;
    if (start.empty()) {
        ctx->root_length = 1;
        ctx->separator = 1;
    } else {
        ctx->root_length = static_cast<int>(start.size());
        ctx->separator = start.back() != '/' ? 1 : 0;
    }
    vx::gf::AtPath at;
    int fd = -1;
    const char* open_name = start.empty() ? "." : start.c_str();
    if (at.open(open_name)) fd = ::openat(at.dir(), at.leaf(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        err_set_system_error(0);
        err_add_error(kFilOpendir, open_name);
        return 0;
    }
    auto walker = std::make_unique<Walker>(*ctx, start);
    return walker->walk(fd) ? 1 : 0;
}

int directory_next_dir(char* out) {
    DirWalkContext* ctx = dir_local_vars();
    if (ctx == nullptr) return 0;
    if (ctx->position >= ctx->count) {
        GF_TRACE("directory_next_dir() - no more \n");
        return 0;
    }
    if (out == nullptr) return err_set_error(ERR_GEN_PARAMS, "directory_next_dir", "dir_name"), 0;
    std::strcpy(out, ctx->names[ctx->position++]);
    return 1;
}

char** dir_get_dir_list(int* count) {
    DirWalkContext* ctx = dir_local_vars();
    if (count != nullptr) *count = ctx != nullptr ? ctx->count : 0;
    return ctx != nullptr ? ctx->names : nullptr;
}

int directory_clean() {
    DirWalkContext* ctx = dir_local_vars();
    if (ctx == nullptr) return 0;
    ctx->clear();
    return 1;
}

int dir_set_follow_links_flag(int flag) {
    DirWalkContext* ctx = dir_local_vars();
    if (ctx == nullptr) return 0;
    ctx->follow_links = flag;
    return 1;
}
