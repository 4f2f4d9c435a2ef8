// One registry store in memory and its text form (see docs/porting.md).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace vx::platform::registry {

struct NamedValue {
    std::string name;  // as created
    Value value;
};

struct Key {
    std::string path;                          // canonical, as created
    std::map<std::string, NamedValue> values;  // by folded name
};

struct Store {
    std::map<std::string, Key> keys;  // by folded canonical path
};

// ASCII lower case: how names and paths compare.
std::string fold(std::string_view text);
// The path without empty parts ("\a\\b\" is "a\b").
std::string canonical_key_path(std::string_view path);

// False, with errno EBADMSG, when a line is not in the format; *out is then
// left empty.
bool parse_store(std::string_view text, Store* out);
std::string format_store(const Store& store);

}  // namespace vx::platform::registry
