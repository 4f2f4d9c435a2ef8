// Addresses of support articles in report texts: the support site (the
// registry setting "SupportSite", by default the vendor's site) and the
// article's path.
#pragma once

#include <string>

namespace jobengine {

std::string knowledge_base_address(const char* article);
// "For more information, please refer to \n" and the article's address.
void report_reference(const char* article);

}  // namespace jobengine
