// The registry's files: where they live, how they are read through the
// per-process cache and how they are rewritten under the lock.
#include "platform/registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/registry_store.h"
#include "platform/rewrite.h"
#include "platform/runtime_dir.h"

namespace vx::platform::registry {

namespace {

constexpr const char* kDefaultDirectory = "/etc/opt/vantorix/registry";
constexpr size_t kMaxCachedFiles = 16;
constexpr mode_t kSecretMode = 0600;

// The machine's values that hold secrets, by name: pass phrases of the
// host's keys (the connection servers' and the transfer engine's, server
// and client: a key agent of root's signs with the client keys for jobs),
// the transfer engine's stored controller password, the SSL
// pass data of the service's keys, and the key material and key phrases the
// engine's daemon imports ("<key>_material", "<key>_phrase"). What consoles
// and jobs running as users must read stays out: ConfKeyPhrase,
// SslKeyPhrase, Brightness (the console's client key pass phrase) and the
// texts both ends of a transfer share.
constexpr std::string_view kSecretNames[] = {
    "controllerpassword",
    "sslserverdefaultpass",
    "sslclientdefaultpass",
    "serverkeyphrase",
    "clientkeyphrase",
    "saturation",
    "hue",
    "color",
};
constexpr std::string_view kSecretSuffixes[] = {"_material", "_phrase"};

using StorePtr = std::shared_ptr<const Store>;

using Descriptor = UniqueFd;

// A store file is never changed in place, only replaced by rename; while
// the cache holds the replaced file open its inode number cannot be given
// to a new file, so the identity below changes with every write.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static Identity of(const struct stat& info) {
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool operator==(const Identity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct CachedFile {
    Identity identity;
    int fd = -1;  // keeps the inode alive
    StorePtr store;
    uint64_t last_use = 0;
};

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, CachedFile> files;
    uint64_t clock = 0;

    void drop(std::unordered_map<std::string, CachedFile>::iterator entry) {
        // A process that closed every descriptor (a daemon starting up) may
        // have given the number to another file since: close only our own.
        struct stat info {};
        const Identity& kept = entry->second.identity;
        if (entry->second.fd >= 0 && fstat(entry->second.fd, &info) == 0 &&
            info.st_dev == kept.device && info.st_ino == kept.inode) {
            close(entry->second.fd);
        }
        files.erase(entry);
    }
};

Cache& cache() {
    // Never destroyed: readers may run while the process exits.
    static Cache& instance = *[] {
        auto* created = new Cache;
        // A child of fork must not inherit a mutex that another thread held.
        pthread_atfork([] { cache().mutex.lock(); }, [] { cache().mutex.unlock(); },
                       [] { cache().mutex.unlock(); });
        return created;
    }();
    return instance;
}

const StorePtr& empty_store() {
    static const StorePtr& empty = *new StorePtr(std::make_shared<Store>());
    return empty;
}

void remember(const std::string& path, const Identity& identity, int fd, StorePtr store) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    if (auto found = c.files.find(path); found != c.files.end()) c.drop(found);
    if (c.files.size() >= kMaxCachedFiles) {
        auto oldest = c.files.begin();
        for (auto it = c.files.begin(); it != c.files.end(); ++it) {
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        }
        c.drop(oldest);
    }
    c.files.emplace(path, CachedFile{identity, fd, std::move(store), ++c.clock});
}

void forget(const std::string& path) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    if (auto found = c.files.find(path); found != c.files.end()) c.drop(found);
}

bool cached(const std::string& path, const Identity& identity, StorePtr* out) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    auto found = c.files.find(path);
    if (found == c.files.end() || !(found->second.identity == identity)) return false;
    found->second.last_use = ++c.clock;
    *out = found->second.store;
    return true;
}

bool read_all(int fd, std::string* text) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text->append(buffer, static_cast<size_t>(got));
    }
}

// The store as the file holds it now; a missing file is an empty store.
bool load(const std::string& path, StorePtr* out) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return false;
        forget(path);
        *out = empty_store();
        return true;
    }
    if (cached(path, Identity::of(info), out)) return true;

    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT) return false;
        *out = empty_store();  // removed between stat and open
        return true;
    }
    std::string text;
    if (fstat(fd.get(), &info) != 0 || !read_all(fd.get(), &text)) return false;
    auto store = std::make_shared<Store>();
    if (!parse_store(text, store.get())) return false;
    *out = store;
    remember(path, Identity::of(info), fd.release(), std::move(store));
    return true;
}

// The secret store, opened on every call: the open is the access check,
// made with the calling thread's file system uid, so that a cached copy
// never answers a caller (an impersonating thread, a child that gave up
// root) who may not open the file itself.
Status load_secret(const std::string& path, StorePtr* out) {
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == EACCES || errno == EPERM) {
            errno = EACCES;
            return Status::kAccessDenied;
        }
        if (errno != ENOENT) return Status::kOpenFailed;
        forget(path);
        *out = empty_store();
        return Status::kOk;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return Status::kOpenFailed;
    if (!S_ISREG(info.st_mode)) {
        errno = EBADMSG;
        return Status::kOpenFailed;
    }
    if (cached(path, Identity::of(info), out)) return Status::kOk;
    std::string text;
    if (!read_all(fd.get(), &text)) return Status::kOpenFailed;
    auto store = std::make_shared<Store>();
    if (!parse_store(text, store.get())) return Status::kOpenFailed;
    *out = store;
    remember(path, Identity::of(info), fd.release(), std::move(store));
    return Status::kOk;
}

bool make_directories(const std::string& directory, mode_t mode) {
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = directory.find('/', slash + 1);
        std::string part = directory.substr(0, slash);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

mode_t store_mode(Root root) {
    return root == Root::kLocalMachine ? 0644 : 0600;
}

// Temp file, fsync, rename, fsync of the directory: a reader or a crash
// sees the old store or the new one, never a mixture.
// The secret store always ends with its own mode, whatever the file had.
bool write_store(const std::string& path, const Store& store, mode_t mode,
                 bool keep_existing_mode = true) {
    struct stat existing {};
    if (keep_existing_mode && stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
    RewriteFacts facts;
    facts.mode = static_cast<int>(mode);
    FileRewrite rewrite;
    auto text = format_store(store);
    if (!rewrite.open(path, facts) || !rewrite.write(text.data(), text.size()) ||
        !rewrite.commit()) {
        return false;
    }
    Descriptor fd(rewrite.release_fd());
    struct stat info {};
    if (fstat(fd.get(), &info) == 0) {
        remember(path, Identity::of(info), fd.release(), std::make_shared<Store>(store));
    } else {
        forget(path);
    }
    return true;
}

// The exclusive lock of one root, on its companion file. An open-file-
// description lock: released when its holder dies, and it separates
// threads of one process as well.
class RootLock {
  public:
    bool acquire(const std::string& path, mode_t mode) {
        fd_.reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd_.get() < 0) return false;
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        while (fcntl(fd_.get(), F_OFD_SETLKW, &range) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }

  private:
    Descriptor fd_;
};

uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string store_name(Root root) {
    if (root == Root::kLocalMachine) return "HKEY_LOCAL_MACHINE.reg";
    return "HKEY_CURRENT_USER." + std::to_string(geteuid()) + ".reg";
}

// The volatile stores of one registry directory: a directory of the
// runtime directory named after a hash of the registry directory, so that
// two installations (or two tests) on one host keep apart.
std::string volatile_directory(const std::string& runtime) {
    char name[32];
    std::snprintf(name, sizeof name, "/registry-%016llx",
                  static_cast<unsigned long long>(fnv1a(directory())));
    return runtime + name;
}

const Key* find_key(const Store& store, const std::string& folded_path) {
    auto found = store.keys.find(folded_path);
    return found == store.keys.end() ? nullptr : &found->second;
}

struct Target {
    std::string path;
    StorePtr store;
    bool is_volatile = false;
};

// Loads both stores of a root.
bool load_both(Root root, Target* persistent, Target* volatiles) {
    persistent->path = store_path(root, false);
    volatiles->path = store_path(root, true);
    volatiles->is_volatile = true;
    return load(persistent->path, &persistent->store) && load(volatiles->path, &volatiles->store);
}

}  // namespace

std::string directory() {
    const char* configured = std::getenv("VX_REGISTRY_DIR");
    return configured != nullptr && *configured != '\0' ? configured : kDefaultDirectory;
}

std::string store_path(Root root, bool volatile_store) {
    std::string base = volatile_store
                           ? volatile_directory(runtime_object_directory(Sharing::kPrivate))
                           : directory();
    return base + "/" + store_name(root);
}

std::string secret_store_path() {
    return directory() + "/HKEY_LOCAL_MACHINE.secret.reg";
}

bool is_secret_value(std::string_view name) {
    std::string folded = fold(name);
    for (std::string_view secret : kSecretNames) {
        if (folded == secret) return true;
    }
    for (std::string_view suffix : kSecretSuffixes) {
        if (folded.size() > suffix.size() &&
            std::string_view(folded).substr(folded.size() - suffix.size()) == suffix) {
            return true;
        }
    }
    return false;
}

void reset_cache() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    while (!c.files.empty()) c.drop(c.files.begin());
}

namespace {

bool keeps_secret(Root root, std::string_view name) {
    return root == Root::kLocalMachine && is_secret_value(name);
}

const NamedValue* find_value(const Store& store, const std::string& folded_key,
                             const std::string& folded_name) {
    const Key* key = find_key(store, folded_key);
    if (key == nullptr) return nullptr;
    auto value = key->values.find(folded_name);
    return value == key->values.end() ? nullptr : &value->second;
}

}  // namespace

Status get_value(Root root, std::string_view key, std::string_view name, Value* out) {
    std::string folded_key = fold(canonical_key_path(key));
    std::string folded_name = fold(name);
    bool secret_key_seen = false;
    if (keeps_secret(root, name)) {
        StorePtr secrets;
        if (Status status = load_secret(secret_store_path(), &secrets); status != Status::kOk) {
            return status;
        }
        if (const NamedValue* value = find_value(*secrets, folded_key, folded_name)) {
            *out = value->value;
            return Status::kOk;
        }
        // Not moved yet, or never set: the ordinary stores answer.
        secret_key_seen = find_key(*secrets, folded_key) != nullptr;
    }
    for (bool is_volatile : {false, true}) {
        StorePtr store;
        if (!load(store_path(root, is_volatile), &store)) return Status::kOpenFailed;
        const Key* found = find_key(*store, folded_key);
        if (found == nullptr) continue;
        auto value = found->values.find(folded_name);
        if (value == found->values.end()) {
            errno = ENOENT;
            return Status::kValueMissing;
        }
        *out = value->second.value;
        return Status::kOk;
    }
    errno = ENOENT;
    return secret_key_seen ? Status::kValueMissing : Status::kKeyMissing;
}

namespace {

// Moves every secret value of `ordinary` into `secrets` (a value both hold
// keeps the secret store's, which readers see first). True when any moved.
bool move_secret_values(Store* ordinary, Store* secrets) {
    bool moved = false;
    for (auto& [folded_path, key] : ordinary->keys) {
        for (auto value = key.values.begin(); value != key.values.end();) {
            if (!is_secret_value(value->second.name)) {
                ++value;
                continue;
            }
            Key& hidden = secrets->keys[folded_path];
            if (hidden.path.empty()) hidden.path = key.path;
            hidden.values.emplace(value->first, std::move(value->second));
            value = key.values.erase(value);
            moved = true;
        }
    }
    return moved;
}

// The stores one change of a root reads and writes, copied under the
// root's lock.
struct Stores {
    Target persistent, volatiles;
    StorePtr secrets;
    Store ordinary_copy, volatile_copy, secret_copy;
    bool ordinary_changed = false, volatile_changed = false, secret_changed = false;
};

Status load_stores(Root root, Stores* stores) {
    if (!load_both(root, &stores->persistent, &stores->volatiles)) return Status::kOpenFailed;
    stores->secrets = empty_store();
    if (root == Root::kLocalMachine) {
        if (Status status = load_secret(secret_store_path(), &stores->secrets);
            status != Status::kOk) {
            return status;
        }
    }
    stores->ordinary_copy = *stores->persistent.store;
    stores->volatile_copy = *stores->volatiles.store;
    stores->secret_copy = *stores->secrets;
    return Status::kOk;
}

bool prepare_volatile_directory() {
    std::string runtime;
    if (!ensure_runtime_object_directory(Sharing::kPrivate, &runtime)) return false;
    return mkdir(volatile_directory(runtime).c_str(), 0700) == 0 || errno == EEXIST;
}

// The secret store first: a crash between the writes leaves a moved value
// in both files, and readers take the secret one.
Status write_stores(Root root, const Stores& stores) {
    if (stores.secret_changed &&
        !write_store(secret_store_path(), stores.secret_copy, kSecretMode, false)) {
        return Status::kWriteFailed;
    }
    if (stores.ordinary_changed &&
        !write_store(stores.persistent.path, stores.ordinary_copy, store_mode(root))) {
        return Status::kWriteFailed;
    }
    if (stores.volatile_changed &&
        !write_store(stores.volatiles.path, stores.volatile_copy, store_mode(root))) {
        return Status::kWriteFailed;
    }
    return Status::kOk;
}

// Runs `change` on the value's key in a copy of the store that holds it
// (or, when no store does and create is set, of the one that should),
// under the root's lock, and writes the copies back when change returns
// kOk. A secret value of a persistent key is changed in the secret store,
// its key made in the ordinary one and any copy it still has there
// dropped; every secret value the ordinary store still holds moves too.
template <typename Change>
Status update(Root root, std::string_view key, std::string_view name, bool create,
              bool volatile_key, Change change) {
    std::string path = canonical_key_path(key);
    std::string folded_key = fold(path);
    if (!make_directories(directory(), 0755)) return Status::kOpenFailed;
    RootLock lock;
    if (!lock.acquire(store_path(root, false) + ".lock", store_mode(root))) {
        return Status::kOpenFailed;
    }
    Stores stores;
    if (Status status = load_stores(root, &stores); status != Status::kOk) return status;
    bool in_persistent = find_key(stores.ordinary_copy, folded_key) != nullptr ||
                         find_key(stores.secret_copy, folded_key) != nullptr;
    bool is_volatile = false;
    if (in_persistent) {
        // a persistent key stays persistent
    } else if (find_key(stores.volatile_copy, folded_key) != nullptr) {
        is_volatile = true;
    } else if (!create) {
        errno = ENOENT;
        return Status::kKeyMissing;
    } else {
        is_volatile = volatile_key;
    }
    if (is_volatile && !prepare_volatile_directory()) return Status::kOpenFailed;

    Key& entry = (is_volatile ? stores.volatile_copy : stores.ordinary_copy).keys[folded_key];
    if (entry.path.empty()) entry.path = path;
    (is_volatile ? stores.volatile_changed : stores.ordinary_changed) = true;
    Key* changed = &entry;
    if (!is_volatile && keeps_secret(root, name)) {
        Key& hidden = stores.secret_copy.keys[folded_key];
        if (hidden.path.empty()) hidden.path = entry.path;
        if (auto old = entry.values.find(fold(name)); old != entry.values.end()) {
            hidden.values.emplace(old->first, std::move(old->second));
            entry.values.erase(old);
        }
        stores.secret_changed = true;
        changed = &hidden;
    }
    if (Status status = change(*changed); status != Status::kOk) return status;
    if (root == Root::kLocalMachine &&
        move_secret_values(&stores.ordinary_copy, &stores.secret_copy)) {
        stores.ordinary_changed = stores.secret_changed = true;
    }
    return write_stores(root, stores);
}

}  // namespace

Status set_value(Root root, std::string_view key, std::string_view name, uint32_t type,
                 const void* data, size_t size, bool volatile_key) {
    NamedValue value{std::string(name), {type, {}}};
    if (size > 0) value.value.data.assign(static_cast<const char*>(data), size);
    return update(root, key, name, true, volatile_key, [&](Key& entry) {
        NamedValue& slot = entry.values[fold(name)];
        if (slot.name.empty())
            slot.name = std::move(value.name);  // an existing name keeps its case
        slot.value = std::move(value.value);
        return Status::kOk;
    });
}

Status delete_value(Root root, std::string_view key, std::string_view name) {
    return update(root, key, name, false, false, [&](Key& entry) {
        if (entry.values.erase(fold(name)) == 0) {
            errno = ENOENT;
            return Status::kValueMissing;
        }
        return Status::kOk;
    });
}

}  // namespace vx::platform::registry
