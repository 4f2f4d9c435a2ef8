#include "run/support_articles.h"

#include <baselib.h>

#include "jobengine.h"

namespace jobengine {

std::string knowledge_base_address(const char* article) {
    char* value = nullptr;
    uint32_t count = 0;
    std::string host = "http://www.vantorix.com";
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "SupportSite", &value, &count,
                              REG_ROOT_LOCAL_MACHINE)) {
        if (value && *value) host = value;
        new_reg_free(&value);
    } else {
        err_clear_error_stack();
    }
    return host + article;
}

void report_reference(const char* article) {
    core_report_text("For more information, please refer to \n");
    core_report_text("%s\n", knowledge_base_address(article).c_str());
}

}  // namespace jobengine
