// Where the operator's stored objects live: templates, preferences and
// defaults (one file each) and containers (a folder each), in per-user
// folders of the controller or J5 center and in common folders.
#pragma once

#include <cstdint>
#include <string>

#include "connection/thread_data.h"

namespace connhub {

// Object and container type bits.
enum ObjectType : int32_t {
    kUserTemplate = 0x1,
    kUserPreferences = 0x2,
    kUserDefaults = 0x4,
    kUserContainer = 0x8,
    kCommonTemplate = 0x10,
    kCommonPreferences = 0x20,
    kCommonDefaults = 0x40,
    kCommonContainer = 0x80,
    kCommonRollbackDefaults = 0x20000,
    kUserRollbackDefaults = 0x40000,
    kJ5UserTemplate = 0x100000,
    kJ5UserPreferences = 0x200000,
    kJ5UserDefaults = 0x400000,
    kJ5CommonTemplate = 0x1000000,
    kJ5CommonPreferences = 0x2000000,
    kJ5CommonDefaults = 0x4000000,
};

// "template", "preferences", "defaults" or "container"; anything else is
// "unknown object type" with 26117 on the error stack.
std::string object_kind_name(int32_t type);

// A name a client gives for a file or folder is one path element: not
// empty, no "/" or "\", not "." or "..", no NUL.
bool is_path_element(const std::string& name);
// Fails with 26130 "<kind> <name> does not exist" for a name that is not
// one path element.
bool check_object_name(int32_t type, const std::string& name);

// Where an object or a container lies: its folder, below either a per-user
// root (users/<user> of the controller or J5 center) or a common folder of
// the installation, and for objects the file in it.
struct ObjectPlace {
    bool per_user = false;
    std::string root;  // users/<user>, or the common folder
    std::string folder;
    std::string file;  // objects only
    int mode = 0700;   // of folders made below the root
};

// The file of an object. A type without a file fails with 26117.
bool build_object_file_name(const thread_data& state, const std::string& name, int32_t type,
                            ObjectPlace* place);
// The folder of a container, whether or not it exists.
bool get_container_dir(const thread_data& state, const std::string& name, int32_t type,
                       ObjectPlace* place);
// The folder that holds the named objects or containers of a type
// (templates, containers).
bool get_named_objects_dir(const thread_data& state, int32_t type, ObjectPlace* place);
// Makes the place's folder with its path. users/<user> is made by the
// service for that user alone, and one that belongs to anyone else is
// refused; a missing common folder is made by the service (0755, the
// installation's); what lies below the root is made as the connected user.
bool make_object_folder(const thread_data& state, const ObjectPlace& place);

}  // namespace connhub
