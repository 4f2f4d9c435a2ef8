// Checks of a metabase job before it is accepted: the binding lines an
// operator types for a web site and the job's whole metabase configuration.
// They read only the text or the job file given and write nothing.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "baselib.h"
#include "keytables.h"
#include "metabase/mb_internal.h"

namespace kt::mb {
namespace {

constexpr size_t kAddressMax = 15;
constexpr int kAddressParts = 4;
constexpr int kAddressPartMax = 255;

// The two forms of a binding line: the message that refuses a line and the
// number of colons the line holds.
struct BindingForm {
    const char* function;
    const char* parameter;
    int line_message;
    int colons;
};

constexpr BindingForm kServerForm{"keytables_iis_metabase_validate_server_bindings",
                                  "server_bindings", kErrServerBinding, 2};
constexpr BindingForm kSslForm{"keytables_iis_metabase_validate_ssl_bindings", "ssl_bindings",
                               kErrSslBinding, 1};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_digit);
}

// The value of a run of digits, saturated at INT_MAX so that no length of
// digits can wrap into the port range.
int saturated_value(std::string_view digits) {
    long long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

// Pushes the field's message; false when the port is not valid.
bool check_port(std::string_view port) {
    if (port.empty()) {
        err_add_error(ERR_GEN_GENERAL, "A port is missing.");
        return false;
    }
    if (!all_digits(port)) {
        err_add_error(kErrPortFormat, std::string(port).c_str());
        return false;
    }
    return is_port_valid(saturated_value(port)) != 0;
}

// Four numbers of at most 255 between single dots, at most 15 characters.
bool valid_address(std::string_view address) {
    if (address.size() > kAddressMax) return false;
    int parts = 0;
    int value = 0;
    bool digits = false;  // the current number has some
    for (char c : address) {
        if (is_digit(c)) {
            value = value * 10 + (c - '0');
            if (value > kAddressPartMax) return false;
            digits = true;
        } else if (c != '.' || !digits || ++parts == kAddressParts) {
            return false;
        } else {
            value = 0;
            digits = false;
        }
    }
    return digits && parts == kAddressParts - 1;
}

int refuse_line(const BindingForm& form, const char* line) {
    err_add_error(form.line_message, line);
    return 0;
}

int validate_binding(const BindingForm& form, const char* line) {
    err_clear_error_stack();
    if (line == nullptr) {
        err_set_error(ERR_GEN_PARAMS, form.function, form.parameter);
        return refuse_line(form, "");
    }
    // One pass finds the colons: the first two are where the fields end.
    std::string_view text = line;
    size_t ends[2] = {text.size(), text.size()};
    int colons = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ':' && colons++ < 2) ends[colons - 1] = i;
    }
    if (colons != form.colons) {
        err_set_error(form.line_message, line);
        return 0;
    }
    std::string_view address = text.substr(0, ends[0]);
    std::string_view port = text.substr(ends[0] + 1, ends[1] - ends[0] - 1);
    if (!check_port(port)) return refuse_line(form, line);
    if (address.empty()) return 1;
    if (!valid_address(address)) {
        err_add_error(kErrAddress, std::string(address).c_str());
        return refuse_line(form, line);
    }
    return 1;
}

bool read_bool(conf_handle* job, int32_t constant, bool* value) {
    int32_t flag = 0;
    if (!conf_get_bool_field_by_const(job, constant, &flag)) return false;
    *value = flag != 0;
    return true;
}

bool read_text(conf_handle* job, int32_t constant, std::string* text) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(job, constant, &value)) return false;
    text->assign(value != nullptr ? value : "");
    return true;
}

// Every line of the list must pass the check; a list that must not be
// empty and is gives SRVBIND.
bool check_binding_list(conf_handle* job, int32_t constant, bool required,
                        int (*check)(const char*)) {
    char** lines = nullptr;
    if (!conf_get_ml_string_field_by_const(job, constant, &lines)) return false;
    if (required && ml_list_count(lines) == 0) {
        err_set_error(kErrServerBindingsMissing);
        return false;
    }
    for (char** line = lines; line != nullptr && *line != nullptr; ++line) {
        if (!check(*line)) return false;
    }
    return true;
}

bool check_web_site_bindings(conf_handle* job) {
    bool preserve = false;
    if (!read_bool(job, kPreserveServerBindings, &preserve)) return false;
    if (!preserve && !check_binding_list(job, kServerBindings, true,
                                         keytables_iis_metabase_validate_server_bindings))
        return false;
    if (!read_bool(job, kPreserveSslBindings, &preserve)) return false;
    return preserve || check_binding_list(job, kSslBindings, false,
                                          keytables_iis_metabase_validate_ssl_bindings);
}

// The element's own setting of a kind, read as a bool or a text.
bool read_setting_bool(conf_handle* job, int element_type, int kind, bool* value) {
    int32_t constant = -1;
    return getCfConstByMetabaseType(element_type, kind, &constant) &&
           read_bool(job, constant, value);
}

bool read_setting_text(conf_handle* job, int element_type, int kind, std::string* value) {
    int32_t constant = -1;
    return getCfConstByMetabaseType(element_type, kind, &constant) &&
           read_text(job, constant, value);
}

bool check_names(conf_handle* job, int element_type) {
    std::string source, target;
    if (!read_setting_text(job, element_type, E_IIS_METABASE_SOURCE_NAME, &source) ||
        !read_setting_text(job, element_type, E_IIS_METABASE_TARGET_NAME, &target))
        return false;
    if (source.empty() || target.empty()) {
        err_set_error(kErrNameMissing, source.empty() ? "source" : "target");
        return false;
    }
    if (element_type != RPL_IIS_METABASE_VIRTUAL_DIRECTORY) return true;
    std::string parent, child;
    for (auto [side, name] : {std::pair{"source", &source}, std::pair{"target", &target}}) {
        if (!split_parent_and_child(*name, &parent, &child)) {
            err_add_error(kErrVirtualDirName, side, name->c_str());
            return false;
        }
    }
    return true;
}

int validate_configuration(conf_handle* job, int run_type, int from_handle) {
    int replication = 0;
    if (!get_metabase_replication_type(job, &replication)) return 0;
    if (replication == 0) return 1;
    if (replication == RPL_IIS_METABASE_ONLY) {
        // Continuous update cannot carry a metabase-only job; one that also
        // replicates content may run that way.
        int32_t type = run_type;
        if (from_handle == 1 && !conf_get_int_field_by_const(job, kRunType, &type)) return 0;
        if (type == 1) {
            err_set_error(kErrContinuousUpdate);
            return 0;
        }
    }
    int32_t element_type = 0;
    if (!conf_get_int_field_by_const(job, RPL_IIS_METABASE_ELEMENT_TYPE, &element_type)) return 0;
    if (element_type == RPL_IIS_METABASE_WEB_SITE && !check_web_site_bindings(job)) return 0;
    bool all = false;
    if (!read_setting_bool(job, element_type, E_IIS_METABASE_REPLICATE_ALL, &all)) return 0;
    if (all) {
        if (element_type == RPL_IIS_METABASE_APPLICATION_POOL) return 1;
        err_set_error(kErrReplicateAll, getMbEntityTypeStr(element_type, 1));
        return 0;
    }
    return check_names(job, element_type) ? 1 : 0;
}

}  // namespace
}  // namespace kt::mb

using namespace kt::mb;

extern "C" {

KEYTABLES_API int keytables_iis_metabase_validate_server_bindings(const char* line) {
    return validate_binding(kServerForm, line);
}

KEYTABLES_API int keytables_iis_metabase_validate_ssl_bindings(const char* line) {
    return validate_binding(kSslForm, line);
}

KEYTABLES_API int keytables_iis_metabase_configuration_validity(conf_handle* job, int run_type,
                                                                int from_handle) {
    err_clear_error_stack();
    if (job == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "keytables_iis_metabase_configuration_validity",
                      "configuration handle");
        return 0;
    }
    return validate_configuration(job, run_type, from_handle);
}

}  // extern "C"
