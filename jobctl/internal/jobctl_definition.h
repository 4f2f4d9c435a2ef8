// Job definitions: the merge of a command's qualifiers, the version
// conversions and helpers, the checks before submission, parameters, and
// the submission, template and defaults handlers.
#pragma once

#include <string>
#include <vector>

#include "baselib/conf.h"
#include "jobctl_fields.h"
#include "jobctl_internal.h"

// Bits of the conversion mask.
enum {
    CONVERT_OLD_FILTER = 0x1,
    CONVERT_CHECK_FILTER = 0x2,
    CONVERT_CHECK_EXPRESS = 0x4,
    CONVERT_OLD_EXPRESS = 0x8,
    CONVERT_CHECK_DAILY = 0x10,
    CONVERT_OLD_DAILY = 0x20
};

// Constants of the fields one merge wrote.
using wanted_list = std::vector<int>;

int get_convert_mask_by_version(session_handle session, double version);
int check_conversions(conf_handle* definition, double version, int mask);
int convert_filter_to_old_form(conf_handle* definition);
int api_set_ml_string(conf_handle* definition, const char* text, int constant, wanted_list* wanted);
int api_set_ml_string_ml(conf_handle* definition, char** list, int constant, wanted_list* wanted);
void api_set_report_ml_string(conf_handle* definition, const char* list, int constant,
                              wanted_list* wanted);
int api_get_mask_from_list(const char* list);
int api_get_email_mask_from_list(const char* list);

// The checks before submission; verb is the command's verb number, and
// every_on_command_line tells that the command line gave a schedule interval.
int check_integrated_cf_validity(conf_handle* definition, int verb, double version,
                                 bool every_on_command_line = false);
// FIL-E-NRELPATH when the source folder is given and is not absolute; 1 otherwise.
int check_source_directory(conf_handle* definition);

// The command line's qualifiers into the definition, then the checks.
int integrate_command_line_arguments_with_template_settings(conf_handle* definition, int mask,
                                                            double version);
int* get_wanted_fields();
int get_wanted_fields_count();
int* get_sched_wanted_fields();
int get_sched_wanted_fields_count();

// name=value parameters of the command into $(name) placeholders.
int parameter_processing(conf_handle* definition);
int replace_name_with_value(conf_handle* definition, const char* name, const char* value);
int replace_name_with_value_throughout_string(const char* text, const char* name, const char* value,
                                              std::string* output, bool count_only);

// The controller's version of a session (0 without one).
double server_version(session_handle session);
