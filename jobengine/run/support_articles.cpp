#include "run/support_articles.h"

#include <baselib.h>

#include "jobengine.h"
#include "run/settings.h"

namespace jobengine {

std::string knowledge_base_address(const char* article) {
    return setting_or("SupportSite", "http://www.vantorix.com") + article;
}

void report_reference(const char* article) {
    core_report_text("For more information, please refer to \n");
    core_report_text("%s\n", knowledge_base_address(article).c_str());
}

}  // namespace jobengine
