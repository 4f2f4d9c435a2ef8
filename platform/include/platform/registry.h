// The registry: a hierarchical store of keys and typed values, shared by
// every process of the installation.
//
// Each root is one text file: HKEY_LOCAL_MACHINE.reg for the machine in
// the registry directory (VX_REGISTRY_DIR, default
// /etc/opt/vantorix/registry), HKEY_CURRENT_USER.<uid>.reg for the account
// the calling thread acts as (its file-system uid). Root's user root lies
// in the registry directory too, and so does an account's whose own
// directory that is; every other account keeps its user root where only it
// may write, in <home>/.vantorix/registry (one folder for each registry
// directory other than the default: registry-<hash>), made 0700, reached
// with the account's own rights and without following links, and used only
// when the folder and the file are the account's and nobody else may write
// them. A user root an earlier version left in the registry directory is
// read until the first write moves it. Volatile keys live in a file of the
// same name in the runtime directory and vanish at reboot.
// Writers take an exclusive lock on "<file>.lock", rewrite the whole store
// through "<file>.temp" (fsync, rename, fsync of the directory) and release
// the lock, so a reader sees either the old store or the new one, and a
// value is visible to every other process as soon as the write returns.
// Readers take no lock: each process keeps the parsed store and parses the
// file again only when it was replaced. The file format is described in
// docs/porting.md.
//
// Values that hold secrets (is_secret_value) of the machine's persistent
// keys live apart, in HKEY_LOCAL_MACHINE.secret.reg (mode 0600): a caller
// whose file system uid may not open it gets kAccessDenied for them, while
// every other value stays readable by all. The ordinary file keeps the keys
// themselves. Any write to the machine's root moves secret values still in
// the ordinary file (from an earlier version) into the secret one; until
// then a read finds them where they are.
//
// Key paths use "\" between their parts; empty parts are dropped. Key and
// value names compare without regard to ASCII case and keep the case they
// were created with. All functions are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vx::platform::registry {

enum class Root { kLocalMachine, kCurrentUser };

// Value type codes, as the system's callers know them. Any other code is
// stored and returned unchanged with its bytes.
inline constexpr uint32_t kTypeString = 1;
inline constexpr uint32_t kTypeExpandString = 2;
inline constexpr uint32_t kTypeBinary = 3;
inline constexpr uint32_t kTypeNumber = 4;  // 32-bit, little-endian
inline constexpr uint32_t kTypeMultiString = 7;

// Results. Everything but kOk leaves errno set: ENOENT for a missing key or
// value, EBADMSG for a store file that is not in the registry format, and
// the system's own code for a failed call.
enum class Status {
    kOk,
    kKeyMissing,
    kValueMissing,
    kOpenFailed,    // the store could not be read or locked
    kWriteFailed,   // the new store could not be written
    kAccessDenied,  // a secret value, and the caller may not read the secret store (EACCES)
};

struct Value {
    uint32_t type = 0;
    std::string data;  // raw bytes; a string value normally ends with its NUL
};

Status get_value(Root root, std::string_view key, std::string_view name, Value* out);
// Creates the key when missing: in the volatile store when volatile_key is
// set, else in the persistent one. A key that exists keeps its kind.
Status set_value(Root root, std::string_view key, std::string_view name, uint32_t type,
                 const void* data, size_t size, bool volatile_key);
Status delete_value(Root root, std::string_view key, std::string_view name);

// Whether a value of HKEY_LOCAL_MACHINE is kept in the root-only store:
// decided by the value's name alone (any key), without regard to case.
bool is_secret_value(std::string_view name);

// Where the stores live, for the current value of VX_REGISTRY_DIR and
// VX_RUNTIME_DIR and the calling thread's account (empty for the user root
// of an account the password database does not know).
std::string directory();
std::string store_path(Root root, bool volatile_store);
std::string secret_store_path();

// Drops every parsed store this process keeps (tests that swap
// directories need not call it: stores are cached by path).
void reset_cache();

}  // namespace vx::platform::registry
