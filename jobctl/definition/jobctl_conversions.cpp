// What a controller's version asks of a job definition: the conversion mask,
// the conversions it selects, and the helpers with which the merge writes
// list-valued and mask-valued fields.
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "jobctl_definition.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

bool has(int mask, int bit) {
    return (mask & bit) != 0;
}

const char* truth(int mask, int bit) {
    return has(mask, bit) ? "TRUE" : "FALSE";
}

// The items of a comma list, walked with the parser's iterator.
template <typename Visit>
void for_each_item(const char* list, Visit visit) {
    if (list == nullptr) return;
    cli_init_qual_iterator(list);
    std::string item(std::strlen(list) + 1, '\0');
    while (cli_qual_iterator_next(item.data(), item.size())) visit(item.c_str());
}

}  // namespace

int get_convert_mask_by_version(session_handle session, double version) {
    api_trace("-->get_convert_mask_by_version()\n");
    int mask = CONVERT_CHECK_FILTER | CONVERT_CHECK_EXPRESS | CONVERT_CHECK_DAILY;
    if (session == nullptr) {
        api_trace("get_convert_mask_by_version - session is NULL\n");
    } else {
        if (version < 2.015)
            mask |= CONVERT_OLD_FILTER;
        else
            api_trace(
                "get_convert_mask_by_version - if not connected or connected to new "
                "version --> use new filter\n");
        if (version < 2.018)
            mask |= CONVERT_OLD_EXPRESS;
        else
            api_trace(
                "get_convert_mask_by_version - if not connected or connected to new "
                "version --> use new express\n");
        if (version < 2.027)
            mask |= CONVERT_OLD_DAILY;
        else
            api_trace(
                "get_convert_mask_by_version - if not connected or connected to new "
                "version --> use multiple daily\n");
    }
    api_trace("get_convert_mask_by_version - conversion mask is 0x%x\n", mask);
    return mask;
}

int convert_filter_to_old_form(conf_handle* definition) {
    api_trace("going to convert new filter to old \n");
    int changed = 0;
    char** converted = nullptr;
    if (!convert_new_to_old_filter(definition, &changed, &converted)) {
        api_trace("error converting new filter to old:\n%s\n", err_get_error_msg());
        return 0;
    }
    api_trace("converted new filter to old --> OK\n");
    if (changed && converted != nullptr) {
        api_trace_flow(
            "after convert_new_to_old_filter: Following Include File Specifications were "
            "converted to match the current version:\n");
        for (char** spec = converted; *spec != nullptr; ++spec) api_trace_flow("\t%s\n", *spec);
        api_trace_flow("See the filter conversion notes of the Vantorix documentation.\n");
    }
    ml_free(converted);
    return 1;
}

int check_conversions(conf_handle* definition, double version, int mask) {
    api_trace("->check_conversions - version <%f>\n", version);
    api_trace("check_conversions - return_old_filter: <%s> \n", truth(mask, CONVERT_OLD_FILTER));
    api_trace("check_conversions - need_to_check_filter: <%s> \n",
              truth(mask, CONVERT_CHECK_FILTER));
    api_trace("check_conversions - need_to_check_express: <%s> \n",
              truth(mask, CONVERT_CHECK_EXPRESS));
    api_trace("check_conversions - express_convert_new_to_old: <%s> \n",
              truth(mask, CONVERT_OLD_EXPRESS));
    api_trace("check_conversions - need_to_check_daily: <%s> \n", truth(mask, CONVERT_CHECK_DAILY));
    api_trace("check_conversions - daily_convert_new_to_old: <%s> \n",
              truth(mask, CONVERT_OLD_DAILY));
    if (has(mask, CONVERT_CHECK_FILTER)) {
        bool ok = has(mask, CONVERT_OLD_FILTER) ? convert_filter_to_old_form(definition)
                                                : convert_old_to_new_filter(definition);
        if (!ok) {
            api_trace("check_conversions - filter conversion failed: %s\n", err_get_error_msg());
            return 0;
        }
    }
    if (has(mask, CONVERT_CHECK_EXPRESS)) {
        bool ok = has(mask, CONVERT_OLD_EXPRESS) ? convert_express_new_to_old(definition, version)
                                                 : convert_express_old_to_new(definition, version);
        if (!ok) {
            api_trace("check_conversions - express conversion failed: %s\n", err_get_error_msg());
            return 0;
        }
    }
    if (has(mask, CONVERT_CHECK_DAILY)) {
        bool ok = has(mask, CONVERT_OLD_DAILY) ? convert_daily_new_to_old(definition)
                                               : convert_daily_old_to_new(definition);
        if (!ok) {
            api_trace("check_conversions - daily conversion failed: %s\n", err_get_error_msg());
            return 0;
        }
    }
    return 1;
}

// One line per item of the list, as the parser's list iterator reads them:
// a quoted item keeps its commas.
int api_set_ml_string(conf_handle* definition, const char* text, int constant,
                      wanted_list* wanted) {
    std::string lines;
    bool first = true;
    for_each_item(text, [&](const char* item) {
        if (!first) lines += '\n';
        lines += item;
        first = false;
    });
    int ok =
        conf_set_ml_string_field_by_const_as_string(definition, constant, lines.c_str(), nullptr);
    if (wanted != nullptr) wanted->push_back(constant);
    return ok;
}

int api_set_ml_string_ml(conf_handle* definition, char** list, int constant, wanted_list* wanted) {
    api_trace_flow("->api_set_ml_string_ml for field <%d>\n", constant);
    if (!conf_set_ml_string_field_by_const(definition, constant, list, nullptr)) return 0;
    if (wanted != nullptr) wanted->push_back(constant);
    if (list == nullptr) api_trace_flow("api_set_ml_string_ml - ml_str is NULL\n");
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i)
        api_trace_flow("api_set_ml_string_ml - item %d: %s\n", i, list[i]);
    api_trace_flow("<-api_set_ml_string_ml for field <%d>\n", constant);
    return 1;
}

void api_set_report_ml_string(conf_handle* definition, const char* list, int constant,
                              wanted_list* wanted) {
    std::string reports;
    for_each_item(list, [&](const char* item) {
        for (int i = 0; i < REPORT_KINDS; ++i)
            if (std::strcmp(item, get_report_keyword(i)) == 0)
                reports += std::string(get_report_log_name(i)) + "\n";
    });
    api_trace("api_set_report_ml_string: reports: <%s>\n", reports.c_str());
    conf_set_ml_string_field_by_const_as_string(definition, constant, reports.c_str(), nullptr);
    if (wanted != nullptr) wanted->push_back(constant);
}

int api_get_mask_from_list(const char* list) {
    api_trace("->api_get_mask_from_list <%s>\n", list != nullptr ? list : "");
    int mask = 0;
    for_each_item(list, [&](const char* item) {
        if (std::strcmp(item, "success") == 0)
            mask |= 0x1;
        else if (std::strcmp(item, "abort") == 0)
            mask |= 0x2;
        else if (std::strcmp(item, "error") == 0)
            mask |= 0x4;
        else
            api_trace("unknown state <%s>\n", item);
    });
    api_trace("<-api_get_mask_from_list - mask is <%d>\n", mask);
    return mask;
}

int api_get_email_mask_from_list(const char* list) {
    api_trace_flow("->api_get_email_mask_from_list <%s>\n", list != nullptr ? list : "");
    int mask = 0;
    for_each_item(list, [&](const char* item) {
        // The first eight report keywords, one bit each.
        for (int i = 0; i < 8; ++i)
            if (std::strcmp(item, get_report_keyword(i)) == 0) mask |= 1 << i;
    });
    api_trace_flow("<-api_get_email_mask_from_list - mask is <%d>\n", mask);
    return mask;
}
