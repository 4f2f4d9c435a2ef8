// Differential transfer by model file: the slave's table of block check
// values of the model, the master's model-in-use flag.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

inline constexpr int kModelEntries = 7500;

void model_calc_n_to_m_crc(int first, int last);
void model_get_n_to_m_crc(int* start, int* end, const uint32_t** table);
void model_set_opened_flag(int flag);
int model_get_opened_flag();
void model_set_name(const char* name);
std::string model_get_name();
void model_set_min_size(int bytes);
int model_get_min_size();
void model_set_in_use(int flag);
int model_in_use();
// The table size for the current partner and command.
int model_table_size();

}  // namespace zl
