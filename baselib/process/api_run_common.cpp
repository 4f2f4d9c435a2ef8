// Parameter access and small helpers that the parts of the runner share.
#include <cstring>
#include <string>

#include "baselib/env.h"
#include "runner_internal.h"

namespace vx::api {

const char* text_param(const Entry& entry, int id) {
    const Param* param = find_runner_param(entry, id);
    if (param == nullptr || param->value == nullptr) return nullptr;
    return reinterpret_cast<const char*>(param->value.get());
}

bool int_param(const Entry& entry, int id, int32_t* value) {
    const Param* param = find_runner_param(entry, id);
    if (param == nullptr) return false;
    *value = param_number(*param);
    return true;
}

int set_int(State* state, Entry& entry, int id, int32_t value) {
    return put_param(state, entry, id, API_PARAM_INT, &value, 0);
}

int set_text(State* state, Entry& entry, int id, const char* text) {
    return put_param(state, entry, id, API_PARAM_STR, text, 0);
}

std::string current_user() {
    const char* name = env_get_current_username();
    return name != nullptr ? name : "";
}

}  // namespace vx::api
