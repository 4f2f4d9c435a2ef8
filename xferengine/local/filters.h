// File filters: a date window on one time of each entry, and exclusion
// lists of file specifications with wildcards.
#pragma once

#include <string>
#include <vector>

#include "baselib/zltime.h"

namespace zl {

void filters_reset_dates();
void filters_set_since_date(const zltime* time);
void filters_set_before_date(const zltime* time);
void filters_set_date_kind(int kind);
void filters_set_exclude(const char* text);
void filters_set_source_spec(const char* text);
void filters_build();
void filters_free();
void filters_set_checked_name(const char* name);
void filters_set_times(const zltime* creation, const zltime* changed, const zltime* modification);
// 0 selected, 1 excluded.
int filters_check();
std::vector<std::string> build_exclude_list(const char* text);
int check_exclude_list();
void filters_set_time_tolerance(int seconds);
int filters_get_time_tolerance();
bool filters_older_than(uint32_t first, uint32_t second);
bool filters_differ(int32_t first, int32_t second);

}  // namespace zl
