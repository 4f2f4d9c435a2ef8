// The interpreter's command table and the value check routines its rows
// name (each: 1 accepts the value, 0 makes it a syntax error).
#pragma once

#include <array>

#include "baselib/cli.h"
#include "jobctl_internal.h"

// The 24 verbs, indexed as the VERB_ enumeration.
cli_command_row* command_table();

int check_not_negative(int operation, char* text, void** converted, const cli_qualifier_row* row);
int check_from_minus_one(int operation, char* text, void** converted, const cli_qualifier_row* row);
int check_zero_to_ten(int operation, char* text, void** converted, const cli_qualifier_row* row);
int check_zero_to_hundred(int operation, char* text, void** converted,
                          const cli_qualifier_row* row);
int conv_to_minutes(int operation, char* text, void** converted, const cli_qualifier_row* row);
int conv_to_seconds(int operation, char* text, void** converted, const cli_qualifier_row* row);
int check_time_frame(int operation, char* text, void** converted, const cli_qualifier_row* row);
int check_permissions(int operation, char* text, void** converted, const cli_qualifier_row* row);
int local_cli_check_multi_list_size(int operation, char* text, void** converted,
                                    const cli_qualifier_row* row);
int check_port_value(int operation, char* text, void** converted, const cli_qualifier_row* row);
