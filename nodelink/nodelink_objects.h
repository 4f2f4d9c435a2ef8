// What the stored-object and container modules share: the object kinds,
// their places, and the enumeration record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nodelink_internal.h"

struct stored_object_search_context {
    struct Record {
        uint32_t type = 0;
        std::string name;
        std::string description;
        int jobs_count = 0;
    };
    std::vector<Record> records;
    size_t position = 0;
};

namespace nodelink {

// The word messages show for a kind ("template", "preferences", "defaults",
// "container"); NULL for an unknown kind.
const char* kind_word(uint32_t type);
// 25095 for an unknown kind.
bool known_kind(uint32_t type);
// The name of the request, or "" when it has none.
std::string name_of(const nodelink_object_request* request);
// A name that builds a local path must be one path component (4110).
bool check_component(const char* name, const char* function, const char* argument);

// The local directory of a container-like type (container, J5 template,
// and the installation's rollback and J5 defaults, which only start an
// account's own); false for another type.
bool local_container_dir(const nodelink_object_request* request, std::string* path);

// What a console keeps of its own (preferences, defaults) lies in the
// account's own registry root: below its home, the account's alone, and
// reached with its own rights and without following links. Each text is
// one value of `key`; only a text the configuration reader takes is kept.
inline constexpr const char* kAccountDefaultsKey = "SOFTWARE\\Vantorix\\Console Defaults";
// The J-5 distribution defaults' core file, also the core defaults object.
inline constexpr const char* kAccountDistributionCoreValue = "Distribution Core";
bool store_account_text(const char* key, const char* value, const std::string& text);
// The account's own text: false, with the error stack as it was, when it
// has kept none (or its root cannot be read).
bool retrieve_account_text(const char* key, const char* value, std::string* text);
// Forgets the account's own text (none kept is no error).
bool delete_account_text(const char* key, const char* value);
// Overwrites a text that may hold an enciphered password, and empties it.
void wipe_text(std::string* text);

// Adds the request's type and, when it has one, its name.
bool add_request(cvm_message* m, int type_code, int name_code,
                 const nodelink_object_request* request);
// Reads the records of an object list answer (after 201 and 232) into an
// enumeration.
bool read_object_records(cvm_message* m, stored_object_search_context* context);

// Moves src to dst (a rename, or a copy and delete across file systems).
bool move_path(const std::string& src, const std::string& dst);

}  // namespace nodelink
