// The type library: one member table of every interface, class and
// enumeration. IDispatch, the registration, the Python binding and its
// stub all read it, so names, dispids and help strings cannot drift apart.
#pragma once

#include <string_view>
#include <vector>

#include "comgate.h"
#include "exported.h"

namespace comgate {

enum class Kind { kMethod, kGet, kPut };
enum class Direction { kIn, kOut, kInOut };
enum class Type { kVoid, kBstr, kLong, kVariant, kEnum, kObject };

struct TypeRef {
    Type type = Type::kVoid;
    const char* name = nullptr;  // the enumeration or interface for kEnum, kObject
};

struct Param {
    const char* name;
    TypeRef type;
    Direction direction = Direction::kIn;
};

// Calls one member: args holds the visible parameters (no retval) in
// declaration order; [out] and [in, out] ones are overwritten in place; the
// retval, if any, goes to *result.
using Invoker = HRESULT (*)(IDispatch* self, VARIANT* args, VARIANT* result);

struct Member {
    DISPID id;
    Kind kind;
    const char* name;
    std::vector<Param> params;
    TypeRef retval;
    bool hidden;
    const char* help;  // null: none
    Invoker invoke;
};

struct Interface {
    const char* name;
    IID iid;
    const char* help;
    std::vector<Member> members;  // vtable order
};

struct CoClass {
    const char* name;
    CLSID clsid;
    const char* interface;
    const char* threading;  // "Apartment" or "Both"
    const char* help;
};

struct Enumerator {
    const char* name;
    int32_t value;
};

struct Enumeration {
    const char* name;
    std::vector<Enumerator> values;
};

struct TypeLibrary {
    const char* name;
    GUID libid;
    const char* help;
    const char* version;
    std::vector<Interface> interfaces;
    std::vector<CoClass> classes;  // class-table order
    std::vector<Enumeration> enumerations;
};

COMGATE_INTERNAL const TypeLibrary& type_library();
COMGATE_INTERNAL const Interface* find_interface(std::string_view name);
COMGATE_INTERNAL const Interface* find_interface(const IID& iid);
COMGATE_INTERNAL const CoClass* find_class(std::string_view name);
COMGATE_INTERNAL const CoClass* find_class(const CLSID& clsid);
// The member of a name (any case) or of an id and kind; null when none.
COMGATE_INTERNAL const Member* find_member(const Interface& interface, std::string_view name,
                                           Kind kind);
COMGATE_INTERNAL const Member* find_member(const Interface& interface, DISPID id, Kind kind);

}  // namespace comgate
