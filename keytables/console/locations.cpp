// Where consoles keep templates, containers and preferences: the location
// bits of the stored-object requests and the record of a console's choices.
#include <cstring>

#include "baselib.h"
#include "keytables.h"

namespace {

// Bits of one kind of object: the console's disk, the controller's common
// store, the controller's private store.
struct StoreBits {
    uint32_t console;
    uint32_t common;
    uint32_t private_store;
};

uint32_t location_bit(const StoreBits& bits, int on_controller, int common) {
    if (on_controller == 0) return bits.console;
    return common != 0 ? bits.common : bits.private_store;
}

int preferences_location(const char* key, int* location) {
    if (location == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "keytables_get_preferences_location", "location");
        return 0;
    }
    *location = 0;
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(key, "preference location", &value, &count, REG_ROOT_CURRENT_USER)) {
        return 0;
    }
    *location = std::strcmp(value, "local") == 0 ? 0 : 1;
    new_reg_free(&value);
    return 1;
}

// Keys of the location table and the record's slot each one fills.
struct LocationKey {
    int32_t constant;
    int slot;
};
constexpr LocationKey kLocationKeys[] = {{11, 0}, {12, 1}, {13, 3}, {14, 2}, {15, 4}};

}  // namespace

extern "C" {

KEYTABLES_API uint32_t keytables_get_template_location(int on_controller, int common) {
    return location_bit({256, 16, 1}, on_controller, common);
}

KEYTABLES_API uint32_t keytables_get_container_location(int on_controller, int common) {
    return location_bit({2048, 128, 8}, on_controller, common);
}

KEYTABLES_API uint32_t keytables_get_j5_template_location(int on_controller, int common) {
    return location_bit({1u << 28, 1u << 24, 1u << 20}, on_controller, common);
}

KEYTABLES_API uint32_t keytables_get_j5_container_location(int on_controller, int common) {
    return location_bit({1u << 31, 1u << 27, 1u << 23}, on_controller, common);
}

KEYTABLES_API int keytables_get_preferences_location(int* location) {
    return preferences_location(nullptr, location);
}

KEYTABLES_API int keytables_get_j5_preferences_location(int* location) {
    return preferences_location("SOFTWARE\\Vantorix\\J5", location);
}

KEYTABLES_API int keytables_get_object_locations(int32_t* record, const char* buffer) {
    if (record == nullptr || buffer == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "keytables_get_object_locations",
                      record == nullptr ? "record" : "buffer");
        return 0;
    }
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return 0;
    int ok = conf_set_table(handle, keytables_get_location_table(),
                            keytables_get_location_keys_number()) &&
             conf_read_buffer_to_handle(handle, buffer);
    for (const LocationKey& key : kLocationKeys) {
        if (!ok) break;
        ok = conf_get_int_field_by_const(handle, key.constant, &record[key.slot]);
    }
    conf_free_handle(&handle);
    return ok;
}

KEYTABLES_API int keytables_set_object_locations(conf_handle* handle, const int32_t* record) {
    if (handle == nullptr || record == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "keytables_set_object_locations",
                      handle == nullptr ? "handle" : "record");
        return 0;
    }
    for (const LocationKey& key : kLocationKeys) {
        if (!conf_set_int_field_by_const(handle, key.constant, record[key.slot])) return 0;
    }
    return 1;
}

}  // extern "C"
