// File versions: "name.00001", "name.00002", ... beside the file. New
// versions are created exclusively, so that processes writing versions of
// one name at once each end with a file of their own.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "baselib/dir.h"
#include "dir_internal.h"

namespace vx::gf {

namespace {

constexpr int kDigits = 5;  // digits of the versions the last-version search sees
constexpr size_t kMaxNumberDigits = 18;

// The number behind "<leaf>." of an entry's name, or -1 when that is not
// all digits.
long long version_number(std::string_view name, std::string_view leaf) {
    if (name.size() <= leaf.size() + 1 || name.substr(0, leaf.size()) != leaf ||
        name[leaf.size()] != '.') {
        return -1;
    }
    std::string_view digits = name.substr(leaf.size() + 1);
    if (digits.size() > kMaxNumberDigits) return -1;
    long long number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string version_name(const std::string& base, long long number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, number <= 99999 ? ".%.5lld" : ".%lld", number);
    return base + digits;
}

std::string_view leaf_of(const std::string& name) {
    size_t cut = name.rfind('/');
    return cut == std::string::npos ? std::string_view(name)
                                    : std::string_view(name).substr(cut + 1);
}

// Puts the entry's own file name back however the scan ends.
class NameSwap {
  public:
    NameSwap(Entry& entry, std::string pattern)
        : entry_(entry), saved_(std::move(entry.file_name)) {
        entry_.file_name = std::move(pattern);
    }
    ~NameSwap() {
        close_directory_search(entry_);
        entry_.file_name = std::move(saved_);
    }
    NameSwap(const NameSwap&) = delete;
    NameSwap& operator=(const NameSwap&) = delete;

  private:
    Entry& entry_;
    std::optional<std::string> saved_;
};

// The highest version number of `base` in its directory (0 when there is
// none); false when the search failed.
bool highest_version(gf_handle handle, Entry& entry, const std::string& base, long long& highest) {
    NameSwap swap(entry, base + ".*");
    highest = 0;
    if (!start_directory_search(handle, entry)) return entry.last_status == GF_ERR_NMFILES;
    std::string_view leaf = leaf_of(base);
    while (step_directory_name(handle, entry)) {
        long long number = version_number(entry.find.name, leaf);
        if (number > highest) highest = number;
    }
    return entry.last_status == GF_ERR_NMFILES;
}

// Frees a handle of the module's own on every way out.
class OwnHandle {
  public:
    OwnHandle() = default;
    ~OwnHandle() {
        if (handle_ != GF_NO_HANDLE) gf_free_handle(handle_);
    }
    OwnHandle(const OwnHandle&) = delete;
    OwnHandle& operator=(const OwnHandle&) = delete;
    bool allocate() { return gf_allocate_handle(&handle_) == 1; }
    gf_handle get() const { return handle_; }

  private:
    gf_handle handle_ = GF_NO_HANDLE;
};

// The newest five-digit version of `base`: 1 found (into `found`), 0 none,
// -1 when the search failed.
int newest_version(const std::string& base, std::string& found) {
    OwnHandle search;
    if (!search.allocate()) return -1;
    std::string pattern = base + ".?????";
    if (!gf_set_file_name(search.get(), pattern.c_str())) return -1;
    Entry& entry = *find_entry(search.get());
    if (!start_directory_search(search.get(), entry)) {
        if (entry.last_status != GF_ERR_NMFILES) return -1;
        err_clear_error_stack();
        return 0;
    }
    std::string_view leaf = leaf_of(base);
    long long newest = -1;
    while (step_directory_name(search.get(), entry)) {
        long long number = version_number(entry.find.name, leaf);
        if (number <= newest) continue;
        newest = number;
        found = base + entry.find.name.substr(leaf.size());
    }
    if (entry.last_status != GF_ERR_NMFILES) return -1;
    return newest >= 0 ? 1 : 0;
}

std::string base_of(const char* name, const char* directory) {
    if (std::strchr(name, '/') != nullptr) return name;
    std::string base = directory != nullptr && *directory != '\0' ? directory : ".";
    if (base.back() != '/') base += '/';
    return base + name;
}

// The thread's version buffer holding `name`, or nullptr when it does not fit.
const char* to_version_buffer(const std::string& name) {
    State* s = state();
    if (s == nullptr) return nullptr;
    if (name.size() >= sizeof s->version_name) {
        err_add_error(GF_ERR_VLONGNAME, name.c_str());
        mark_error(-1, GF_ERR_VLONGNAME, -1, name.c_str());
        return nullptr;
    }
    std::memcpy(s->version_name, name.c_str(), name.size() + 1);
    return s->version_name;
}

const char* last_version(const char* name, const char* directory) {
    std::string base = base_of(name, directory);
    std::string found;
    int got = newest_version(base, found);
    if (got < 0) return nullptr;
    return to_version_buffer(got == 1 ? found : base + ".00001");
}

// Creates the first free version from `last` on; its name, or nullptr.
const char* create_from(const std::string& last, int mode) {
    std::string base = last.substr(0, last.size() - kDigits - 1);
    long long number = version_number(leaf_of(last), leaf_of(base));
    std::string path = last;
    for (;;) {
        if (path.size() >= sizeof state()->version_name) return to_version_buffer(path);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        static_cast<mode_t>(mode));
        if (fd >= 0) {
            ::close(fd);
            return to_version_buffer(path);
        }
        if (errno == EINTR) continue;
        if (errno != EEXIST) {
            err_set_system_error(1);
            return nullptr;
        }
        path = version_name(base, ++number);
    }
}

}  // namespace

}  // namespace vx::gf

using vx::gf::Entry;

int gf_set_new_version_name(gf_handle handle) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    if (!entry->file_name) {
        err_add_error(GF_ERR_NFNAM);
        vx::gf::mark_error(handle, GF_ERR_NFNAM, -1);
        return 0;
    }
    try {
        std::string base = *entry->file_name;
        long long highest = 0;
        if (!vx::gf::highest_version(handle, *entry, base, highest)) return 0;
        entry->res_name = vx::gf::version_name(base, highest + 1);
        return 1;
    } catch (const std::bad_alloc&) {
        vx::gf::report_memory(handle, "gf_set_new_version_name", __LINE__);
        return 0;
    }
}

const char* gf_get_last_version(const char* name, const char* directory) {
    if (name == nullptr || *name == '\0') {
        err_add_error(ERR_GEN_PARAMS, "gf_get_last_version", "name");
        return nullptr;
    }
    if (vx::gf::state() == nullptr) return nullptr;
    try {
        return vx::gf::last_version(name, directory);
    } catch (const std::bad_alloc&) {
        vx::gf::report_memory(-1, "gf_get_last_version", __LINE__);
        return nullptr;
    }
}

const char* gf_create_new_version(const char* name, const char* directory, int mode) {
    const char* last = gf_get_last_version(name, directory);
    if (last == nullptr) return nullptr;
    try {
        return vx::gf::create_from(last, mode);
    } catch (const std::bad_alloc&) {
        vx::gf::report_memory(-1, "gf_create_new_version", __LINE__);
        return nullptr;
    }
}
