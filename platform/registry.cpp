// The registry's files: where they live, how they are read through the
// per-process cache and how they are rewritten under the lock.
#include "platform/registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/fsuid.h>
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
#include <vector>

#include "platform/path_open.h"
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

// The account whose hive a call works in and whose rights it has: the
// thread's file-system uid, which is the process's effective one unless
// the thread acts as a user.
uid_t caller_uid() {
    return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
}

// Where one store file is. A file of the registry directory is named by
// its path, as that directory is root's (or the caller's own). A file of
// an account's own folder is reached through the folder held open, never
// by its name again, and is taken only as a regular file of that account
// that nobody else may write ("checked"), never through a link.
struct Place {
    std::string path;  // the whole name, also the cache's key
    std::shared_ptr<const Descriptor> folder;
    std::string leaf;  // the name in the folder
    bool checked = false;
    uid_t owner = 0;

    int at() const { return folder ? folder->get() : AT_FDCWD; }
    const char* name() const { return folder ? leaf.c_str() : path.c_str(); }
    int stat_flags() const { return checked ? AT_SYMLINK_NOFOLLOW : 0; }
    int open_flags() const { return checked ? O_NOFOLLOW | O_NONBLOCK : 0; }
};

Place named(std::string path) {
    Place place;
    place.path = std::move(path);
    return place;
}

// Whether the file may be used as the place's store; EPERM when not.
bool belongs(const Place& place, const struct stat& info) {
    if (!place.checked) return true;
    if (S_ISREG(info.st_mode) && info.st_uid == place.owner &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return true;
    }
    errno = EPERM;
    return false;
}

// The store as the file holds it now; a missing file is an empty store
// (`present` tells which).
bool load(const Place& place, StorePtr* out, bool* present = nullptr) {
    bool found = false;
    if (present == nullptr) present = &found;
    *present = false;
    struct stat info {};
    if (fstatat(place.at(), place.name(), &info, place.stat_flags()) != 0) {
        if (errno != ENOENT) return false;
        forget(place.path);
        *out = empty_store();
        return true;
    }
    if (!belongs(place, info)) return false;
    if (cached(place.path, Identity::of(info), out)) {
        *present = true;
        return true;
    }

    Descriptor fd(openat(place.at(), place.name(), O_RDONLY | O_CLOEXEC | place.open_flags()));
    if (fd.get() < 0) {
        if (errno != ENOENT) return false;
        *out = empty_store();  // removed between stat and open
        return true;
    }
    std::string text;
    if (fstat(fd.get(), &info) != 0 || !belongs(place, info) || !read_all(fd.get(), &text)) {
        return false;
    }
    auto store = std::make_shared<Store>();
    if (!parse_store(text, store.get())) return false;
    *out = store;
    *present = true;
    remember(place.path, Identity::of(info), fd.release(), std::move(store));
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
bool write_store(const Place& place, const Store& store, mode_t mode,
                 bool keep_existing_mode = true) {
    struct stat existing {};
    if (keep_existing_mode &&
        fstatat(place.at(), place.name(), &existing, place.stat_flags()) == 0) {
        mode = existing.st_mode & 07777;
    }
    RewriteFacts facts;
    facts.mode = static_cast<int>(mode);
    FileRewrite rewrite;
    auto text = format_store(store);
    bool opened = place.folder ? rewrite.open_at(place.at(), place.leaf, facts)
                               : rewrite.open(place.path, facts);
    if (!opened || !rewrite.write(text.data(), text.size()) || !rewrite.commit()) return false;
    Descriptor fd(rewrite.release_fd());
    struct stat info {};
    if (fstat(fd.get(), &info) == 0) {
        remember(place.path, Identity::of(info), fd.release(), std::make_shared<Store>(store));
    } else {
        forget(place.path);
    }
    return true;
}

// The exclusive lock of one root, on its companion file. An open-file-
// description lock: released when its holder dies, and it separates
// threads of one process as well.
class RootLock {
  public:
    bool acquire(const Place& lock, mode_t mode) {
        fd_.reset(openat(lock.at(), lock.name(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode));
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

std::string store_name(Root root, uid_t uid) {
    if (root == Root::kLocalMachine) return "HKEY_LOCAL_MACHINE.reg";
    return "HKEY_CURRENT_USER." + std::to_string(uid) + ".reg";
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

// ---- Where an account's hive lives ----------------------------------------

constexpr const char* kUserFolder = ".vantorix";
constexpr size_t kMaxPasswdBuffer = 1 << 20;

// The account's home as the password database has it: never a variable,
// which whoever starts a root process could set.
bool home_of(uid_t uid, std::string* home) {
    std::vector<char> text(16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int rc = getpwuid_r(uid, &entry, text.data(), text.size(), &found);
        if (rc == ERANGE && text.size() < kMaxPasswdBuffer) {
            text.resize(text.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr) {
            errno = rc != 0 ? rc : ENOENT;
            return false;
        }
        if (found->pw_dir == nullptr || found->pw_dir[0] != '/') {
            errno = ENOENT;
            return false;
        }
        *home = found->pw_dir;
        return true;
    }
}

// The account's folder below its home: one for each registry directory,
// so that two installations on one host keep apart.
std::string user_folder_name() {
    std::string registry = directory();
    if (registry == kDefaultDirectory) return "registry";
    char name[32];
    std::snprintf(name, sizeof name, "registry-%016llx",
                  static_cast<unsigned long long>(fnv1a(registry)));
    return name;
}

// One step of the account's folder, from the one before: a directory of
// the account that nobody else may write, never a link; made 0700 when
// missing and `make` asks. -1 with errno; EPERM for anything else
// standing there (another account's plant, a link, a file).
int open_own_step(int parent, const char* name, uid_t uid, bool make) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Descriptor fd(openat(parent, name, kFlags));
    if (!fd.valid() && errno == ENOENT && make) {
        if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
        fd.reset(openat(parent, name, kFlags));
    }
    if (!fd.valid()) {
        if (errno == ELOOP || errno == ENOTDIR) errno = EPERM;
        return -1;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return -1;
    if (info.st_uid != uid || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        errno = EPERM;
        return -1;
    }
    return fd.release();
}

// <home>/.vantorix/<folder>, held. Every step is taken with the caller's
// own rights (the thread's file-system ids): a root thread acting as the
// account has none of root's here. The home is reached through links only
// where root or the account placed them.
int open_user_folder(uid_t uid, const std::string& home, bool make) {
    Descriptor top(open_path_safely(home, O_PATH | O_DIRECTORY, uid));
    if (!top.valid()) return -1;
    Descriptor mine(open_own_step(top.get(), kUserFolder, uid, make));
    if (!mine.valid()) return -1;
    return open_own_step(mine.get(), user_folder_name().c_str(), uid, make);
}

// Root's hive stays in the registry directory, and so does an account's
// whose own directory it is (a private installation's, a test's); every
// other account keeps its hive in a folder of its own.
bool hive_in_registry_directory(uid_t uid) {
    if (uid == 0) return true;
    struct stat info {};
    return stat(directory().c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
           (info.st_mode & S_IWOTH) == 0;
}

// Where a root's persistent store and its lock are and, for an account's
// hive in its own folder, the store an earlier version kept for it in the
// registry directory.
struct Location {
    Place store, lock, legacy;
    bool in_folder = false;
    bool folder_missing = false;  // not made yet (or no home): nothing there
};

bool locate(Root root, bool make, Location* where) {
    uid_t uid = caller_uid();
    std::string leaf = store_name(root, uid);
    // An account may make a registry directory of its own.
    bool made = make && make_directories(directory(), 0755);
    if (root == Root::kLocalMachine || hive_in_registry_directory(uid)) {
        if (make && !made) return false;
        where->store = named(directory() + "/" + leaf);
        where->lock = named(where->store.path + ".lock");
        return true;
    }
    where->in_folder = true;
    where->legacy = named(directory() + "/" + leaf);
    where->legacy.checked = true;
    where->legacy.owner = uid;
    std::string home;
    bool known = home_of(uid, &home);
    Place& store = where->store;
    store.path = known ? home + "/" + kUserFolder + "/" + user_folder_name() + "/" + leaf : "";
    store.leaf = leaf;
    store.checked = true;
    store.owner = uid;
    int folder = known ? open_user_folder(uid, home, make) : -1;
    if (folder < 0) {
        if (make || errno != ENOENT) return false;
        where->folder_missing = true;
    } else {
        store.folder = std::make_shared<const Descriptor>(folder);
    }
    where->lock = store;
    where->lock.path += ".lock";
    where->lock.leaf += ".lock";
    return true;
}

// The persistent store of a root as readers see it: for an account, the
// store of its own folder, else the one an earlier version left in the
// registry directory when that is the account's own file (another's is
// no store of the caller's).
bool load_persistent(const Location& where, StorePtr* out, bool* from_legacy) {
    *from_legacy = false;
    bool present = false;
    if (!where.folder_missing && !load(where.store, out, &present)) return false;
    if (present || !where.in_folder) return true;
    if (!load(where.legacy, out, &present)) {
        if (errno != EPERM) return false;
        *out = empty_store();
        return true;
    }
    *from_legacy = present;
    return true;
}

// The earlier version's store, once its contents are in the account's
// folder. It goes only when the account may remove it; where it stays, the
// new store hides it.
void drop_legacy(const Place& legacy) {
    struct stat info {};
    if (fstatat(AT_FDCWD, legacy.path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        belongs(legacy, info)) {
        unlink(legacy.path.c_str());
    }
    forget(legacy.path);
}

struct Target {
    Place place;
    StorePtr store;
    bool is_volatile = false;
};

}  // namespace

std::string directory() {
    const char* configured = std::getenv("VX_REGISTRY_DIR");
    return configured != nullptr && *configured != '\0' ? configured : kDefaultDirectory;
}

std::string store_path(Root root, bool volatile_store) {
    if (volatile_store) {
        return volatile_directory(runtime_object_directory(Sharing::kPrivate)) + "/" +
               store_name(root, caller_uid());
    }
    Location where;
    locate(root, false, &where);
    return where.store.path;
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
        Location where;
        bool from_legacy = false;
        bool loaded = is_volatile ? load(named(store_path(root, true)), &store)
                                  : locate(root, false, &where) &&
                                        load_persistent(where, &store, &from_legacy);
        if (!loaded) return Status::kOpenFailed;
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
    bool from_legacy = false;  // the ordinary store came from the registry directory
};

Status load_stores(Root root, const Location& where, Stores* stores) {
    stores->persistent.place = where.store;
    stores->volatiles.place = named(store_path(root, true));
    stores->volatiles.is_volatile = true;
    if (!load_persistent(where, &stores->persistent.store, &stores->from_legacy) ||
        !load(stores->volatiles.place, &stores->volatiles.store)) {
        return Status::kOpenFailed;
    }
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
// An account's store an earlier version left in the registry directory
// goes once its contents are written to the account's folder.
Status write_stores(Root root, const Location& where, const Stores& stores) {
    if (stores.secret_changed &&
        !write_store(named(secret_store_path()), stores.secret_copy, kSecretMode, false)) {
        return Status::kWriteFailed;
    }
    if (stores.ordinary_changed) {
        // A store moved from the old place gets the mode of a new one.
        if (!write_store(stores.persistent.place, stores.ordinary_copy, store_mode(root),
                         !stores.from_legacy)) {
            return Status::kWriteFailed;
        }
        if (stores.from_legacy) drop_legacy(where.legacy);
    }
    if (stores.volatile_changed &&
        !write_store(stores.volatiles.place, stores.volatile_copy, store_mode(root))) {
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
    Location where;
    if (!locate(root, true, &where)) return Status::kOpenFailed;
    RootLock lock;
    if (!lock.acquire(where.lock, store_mode(root))) return Status::kOpenFailed;
    Stores stores;
    if (Status status = load_stores(root, where, &stores); status != Status::kOk) return status;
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
    return write_stores(root, where, stores);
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
