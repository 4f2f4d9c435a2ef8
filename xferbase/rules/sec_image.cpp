// The process runner's check of secured images: a program marked secured
// and started without a named user runs only when the access rules grant
// "execute" on it, and then as the user the matching rule names (l_user),
// when it names one. Installed in the runner when this library loads.
#include <string>

#include "xb_internal.h"

namespace {

int secured_image_check(GAhandle handle, const char* image) {
    const char* found = image != nullptr ? gf_find_image(nullptr, image, 0) : nullptr;
    std::string path = found != nullptr ? found : (image != nullptr ? image : "");
    if (sec_check_security(path.c_str(), SEC_EXECUTE, 0, 1) != SEC_SUCCESS) {
        // A violation leaves the rules' own reason; an error its cause.
        if (err_get_stack_depth() == 0) err_add_text_error("the access rules refuse the program");
        return 0;
    }
    cli_parse_node* node = nullptr;
    xb::SavedErrors saved;
    if (!pr_cli_get_value(PR_Q_L_USER, 'Q', &node) || node == nullptr || node->value == nullptr ||
        *node->value == '\0') {
        saved.restore();
        return 1;
    }
    // The caller's working directory stays; the rule names the user.
    const char* user = nullptr;
    const char* directory = nullptr;
    api_get_context(handle, &user, &directory);
    std::string kept = directory != nullptr ? directory : "";
    return api_set_context(handle, node->value, kept.empty() ? nullptr : kept.c_str());
}

[[maybe_unused]] const bool g_installed = (api_set_secured_image_check(secured_image_check), true);

}  // namespace
