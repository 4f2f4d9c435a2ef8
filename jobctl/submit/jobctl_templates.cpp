// Templates and defaults: the "template" and "defaults" verbs, which store a
// definition made from an existing one and the command's qualifiers, and
// the input template of "submit".
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "jobctl_definition.h"
#include "jobctl_submit.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

enum {
    MSG_GTF = 0x833F,
    MSG_GDF = 0x833E,
    MSG_TEMPLATE_UPDATED = 0x8350,
    MSG_NOIOT = 0x8360,
    MSG_DUS = 0x8375
};

enum {
    Q_IN_TEMPLATE = 209,
    Q_IN_TEMPLATE_LOCATION = 210,
    Q_OUT_TEMPLATE = 211,
    Q_OUT_TEMPLATE_LOCATION = 212,
    Q_IN_DEFAULTS_LOCATION = 216,
    Q_OUT_DEFAULTS_LOCATION = 218
};

constexpr int kLocalDefaults = 1024;
constexpr int kCommonDefaults = 64;

bool is_local(const char* location) {
    return location != nullptr && std::strcmp(location, "local") == 0;
}

bool is_common(const char* location) {
    return location != nullptr && (std::strcmp(location, "controller_common") == 0 ||
                                   std::strcmp(location, "center_common") == 0);
}

// Whether the preferences object itself is kept on the controller; a
// missing setting is no error.
bool preferences_on_controller() {
    int location = 0;
    keytables_get_preferences_location(&location);
    err_clear_error_stack();
    return location != 0;
}

// The five object locations of the preferences object.
bool preference_locations(session_handle session, int32_t* locations) {
    char* preferences = nullptr;
    if (!get_preferences(session, &preferences, nullptr)) return false;
    bool ok = keytables_get_object_locations(locations, preferences) != 0;
    nodelink_free_object_buf(preferences);
    return ok;
}

// The session a verb works with: the caller's or one of its own, only when
// a controller is needed, closed on every path.
class VerbSession {
  public:
    VerbSession(session_handle given, bool needed) : given_(given), needed_(needed) {}
    ~VerbSession() { close_own_session(&own_); }
    bool open() {
        if (!needed_ || given_ != nullptr) return true;
        return connect_to_vx_svr(&own_, 2) != 0;
    }
    session_handle get() const { return !needed_ ? nullptr : given_ != nullptr ? given_ : own_; }

  private:
    session_handle given_;
    bool needed_;
    session_handle own_ = nullptr;
};

struct Rendered {
    char* text = nullptr;
    int length = 0;
    ~Rendered() { conf_free_buffer(&text); }
};

// The merge over a definition read from text, rendered again.
bool merge_into(session_handle session, const char* text, Rendered* rendered) {
    conf_handle* definition = new_job_definition();
    if (definition == nullptr) return false;
    bool ok = conf_read_buffer_to_handle(definition, text) != 0;
    double version = 0;
    if (ok && session != nullptr && !nodelink_get_remote_version(session, &version)) ok = false;
    int mask = get_convert_mask_by_version(session, version);
    ok = ok && integrate_command_line_arguments_with_template_settings(definition, mask, version) &&
         conf_write_buffer(definition, &rendered->text, &rendered->length);
    conf_free_handle(&definition);
    return ok;
}

}  // namespace

int check_template_existance(session_handle session, const char* name, int type) {
    stored_object_search_context* context =
        nodelink_init_stored_object_enum(session, static_cast<uint32_t>(type));
    if (context == nullptr) {
        err_clear_error_stack();
        return 0;
    }
    int found = 0;
    while (nodelink_stored_object* object = nodelink_get_next_stored_object(context)) {
        found = object->object_name != nullptr && std::strcmp(object->object_name, name) == 0;
        nodelink_free_buffer(object);
        if (found) break;
    }
    nodelink_close_stored_object_enum(context);
    return found;
}

int load_input_template(session_handle session, char** text, int* size, object_identity* identity) {
    identity->type = 256;
    identity->name.clear();
    if (session != nullptr) {
        if (const char* location = qualifier_text(Q_IN_TEMPLATE_LOCATION)) {
            if (!get_template_location_type(location, &identity->type))
                return params_error("load_input_template", "input_template_location");
        } else {
            int32_t locations[LOCATION_COUNT] = {};
            if (!preference_locations(session, locations)) return 0;
            identity->type = static_cast<int>(keytables_get_template_location(
                locations[LOCATION_TEMPLATE], locations[LOCATION_TEMPLATE_TYPE]));
        }
    }
    const char* name = qualifier_text(Q_IN_TEMPLATE);
    if (name == nullptr) {
        int32_t locations[LOCATION_COUNT] = {};
        return load_defaults(session, text, size, locations, 1);
    }
    identity->name = name;
    nodelink_object_request request = {static_cast<uint32_t>(identity->type),
                                       identity->name.c_str()};
    return nodelink_retrieve_object(session, &request, text, size);
}

int store_output_template(session_handle session, const char* text, int length,
                          const object_identity& input, std::string* name) {
    const char* out = qualifier_text(Q_OUT_TEMPLATE);
    *name = out != nullptr ? out : input.name;
    int type = 256;
    if (const char* location = qualifier_text(Q_OUT_TEMPLATE_LOCATION)) {
        if (!get_template_location_type(location, &type))
            return params_error("store_output_template", "output_template_location");
    } else if (session != nullptr) {
        int32_t locations[LOCATION_COUNT] = {};
        if (!preference_locations(session, locations)) return 0;
        type = static_cast<int>(keytables_get_template_location(locations[LOCATION_TEMPLATE],
                                                                locations[LOCATION_TEMPLATE_TYPE]));
    }
    if (check_template_existance(session, name->c_str(), type) &&
        ask_user("Template " + *name + " exists. Overwrite (y/n)? ", "yn", 'y', 'n') != 'y')
        return 0;
    nodelink_object_request request = {static_cast<uint32_t>(type), name->c_str()};
    if (!nodelink_store_object(session, &request, text, length)) {
        err_print_error_msg();
        return 0;
    }
    return 1;
}

int create_template_intern(session_handle session, std::string* name) {
    char* text = nullptr;
    int size = 0;
    object_identity input;
    if (qualifier_text(Q_IN_TEMPLATE) == nullptr) {
        if (qualifier_text(Q_OUT_TEMPLATE) == nullptr) {
            err_add_error(MSG_NOIOT);
            return 0;
        }
        int32_t locations[LOCATION_COUNT] = {};
        if (!load_defaults(session, &text, &size, locations, 1)) {
            err_add_error(MSG_GTF, "");
            return 0;
        }
    } else if (!load_input_template(session, &text, &size, &input)) {
        err_add_error(MSG_GTF, qualifier_text(Q_IN_TEMPLATE));
        return 0;
    }
    Rendered rendered;
    bool ok = merge_into(session, text, &rendered);
    nodelink_free_object_buf(text);
    return ok && store_output_template(session, rendered.text, rendered.length, input, name);
}

int maintain_template(session_handle given, int) {
    const char* in = qualifier_text(Q_IN_TEMPLATE_LOCATION);
    const char* out = qualifier_text(Q_OUT_TEMPLATE_LOCATION);
    bool needed = (in != nullptr ? !is_local(in) : preferences_on_controller()) ||
                  (out != nullptr && !is_local(out));
    VerbSession session(given, needed);
    if (!session.open()) return 0;
    std::string name;
    if (!create_template_intern(session.get(), &name)) return 0;
    err_set_error(MSG_TEMPLATE_UPDATED, name.c_str());
    return 1;
}

int get_defaults_location(session_handle session, int* type) {
    *type = kLocalDefaults;
    if (const char* location = qualifier_text(Q_OUT_DEFAULTS_LOCATION)) {
        if (!get_defaults_location_type(location, type))
            return params_error("store_output_defaults", "output_defaults_location");
        return 1;
    }
    if (session == nullptr) return 1;
    int32_t locations[LOCATION_COUNT] = {};
    if (!preference_locations(session, locations)) return 0;
    *type = locations[LOCATION_DEFAULTS] != 0 ? kCommonDefaults : kLocalDefaults;
    return 1;
}

int store_output_defaults(session_handle session, const char* text, int length) {
    int type = kLocalDefaults;
    nodelink_object_request request = {0, nullptr};
    if (!get_defaults_location(session, &type)) {
        err_print_error_msg();
        return 0;
    }
    request.object_type = static_cast<uint32_t>(type);
    if (!nodelink_store_object(session, &request, text, length)) {
        err_print_error_msg();
        return 0;
    }
    return 1;
}

int create_defaults_intern(session_handle session) {
    err_clear_error_stack();
    int input = kLocalDefaults;
    if (const char* location = qualifier_text(Q_IN_DEFAULTS_LOCATION)) {
        if (!get_defaults_location_type(location, &input)) {
            params_error("create_defaults_intern", "input_defaults_location");
            err_add_error(MSG_GDF);
            return 0;
        }
    } else if (!get_defaults_location(session, &input)) {
        err_add_error(MSG_GDF);
        return 0;
    }
    int type = session != nullptr && input != kLocalDefaults ? kCommonDefaults : kLocalDefaults;
    nodelink_object_request request = {static_cast<uint32_t>(type), nullptr};
    char* text = nullptr;
    int size = 0;
    if (!nodelink_retrieve_object(session, &request, &text, &size)) {
        err_add_error(MSG_GDF);
        return 0;
    }
    Rendered rendered;
    bool ok = merge_into(session, text, &rendered);
    nodelink_free_object_buf(text);
    return ok && store_output_defaults(session, rendered.text, rendered.length);
}

int maintain_defaults(session_handle given, int) {
    const char* in = qualifier_text(Q_IN_DEFAULTS_LOCATION);
    const char* out = qualifier_text(Q_OUT_DEFAULTS_LOCATION);
    bool needed = in != nullptr    ? is_common(in)
                  : out != nullptr ? is_common(out)
                                   : preferences_on_controller();
    needed = needed || is_common(out);
    VerbSession session(given, needed);
    if (!session.open()) return 0;
    if (!create_defaults_intern(session.get())) return 0;
    err_set_error(MSG_DUS);
    return 1;
}
