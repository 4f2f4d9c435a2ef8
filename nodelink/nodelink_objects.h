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
// rollback and J5 defaults); false for another type.
bool local_container_dir(const nodelink_object_request* request, std::string* path);

// Adds the request's type and, when it has one, its name.
bool add_request(cvm_message* m, int type_code, int name_code,
                 const nodelink_object_request* request);
// Reads the records of an object list answer (after 201 and 232) into an
// enumeration.
bool read_object_records(cvm_message* m, stored_object_search_context* context);

// Moves src to dst (a rename, or a copy and delete across file systems).
bool move_path(const std::string& src, const std::string& dst);

}  // namespace nodelink
