// The printers of job information and the texts they show.
#pragma once

#include <string>

#include "baselib/conf.h"
#include "jobctl.h"
#include "keytables.h"

void print_job_basic_info(conf_handle* job, conf_handle* sched);
void print_job_detailed_info(conf_handle* job, conf_handle* sched, int minutes_from_gmt);
void print_job_full_info(conf_handle* job, conf_handle* sched, int minutes_from_gmt);
// A distribution or a distribution rollback (job_type 2, 16 or 128) from
// its own job file, at the basic or the detailed level.
void print_distribution(conf_handle* distribution, conf_handle* sched, int level,
                        int minutes_from_gmt, int job_type);
// The rollback printers are exported (jobctl.h).
// One filter entry as a sentence (plain) or its parts (tagged); 1.
int add_new_filter_description(const api_filter_spec* spec, const char* source_dir, char separator,
                               char* buffer);

const char* bool_to_text(int value);
const char* direction_to_text(int value);
const char* logic_to_text(int value);
const char* unicast_engine_to_text(int value);
// A controller's time in the console's local time, as ctime writes it
// without its line break.
std::string controller_time_text(int controller_time, int minutes_from_gmt);
