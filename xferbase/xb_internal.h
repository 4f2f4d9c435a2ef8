// Helpers shared by the library's modules.
#pragma once

#include <sys/stat.h>

#include <string>

#include "xferbase.h"

namespace xb {

// The error stack as it stands, put back by restore(): a lookup whose
// failure is an ordinary answer must not leave entries behind.
class SavedErrors {
  public:
    SavedErrors();
    void restore() const;

  private:
    std::string entries_;
    int count_ = 0;
};

// A registry value below the maker's key as text; false when it is missing.
bool maker_value(const char* key, const char* value_name, std::string* text);

// The transfer engine's key below the maker's key.
inline constexpr char kEngineKey[] = "Zephlane\\CurrentVersion";

// Names and phrase mixed into the one-way hashes and the system password's
// cipher: settings under the engine's key, with built-in defaults.
std::string password_hash_name();
std::string code_hash_name();
std::string system_password_phrase();

// open(), lstat() and stat() for a name of any length (longer than
// PATH_MAX too); -1 with errno set.
int open_long_name(const std::string& path, int flags);
int lstat_long_name(const std::string& path, struct stat* facts);
int stat_long_name(const std::string& path, struct stat* facts);

}  // namespace xb
