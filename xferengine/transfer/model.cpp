// Differential transfer by model file.
#include "transfer/model.h"

#include <cstring>
#include <vector>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/m_type.h"
#include "frame/module_frame.h"
#include "local/files.h"
#include "wire/buffers.h"

namespace {

using namespace zl;

struct ModelState {
    std::vector<uint32_t> table = std::vector<uint32_t>(kModelEntries, 0);
    int start = -1;
    int end = -1;
    std::string name;
    int opened = 0;
    int min_size = 1;
    int in_use = 0;
};

ZL_MODULE_FRAME(model, ModelState)

ModelState& st() {
    static thread_local ModelState fallback;
    ModelState* s = model_local_vars();
    return s != nullptr ? *s : fallback;
}

}  // namespace

namespace zl {

void model_calc_n_to_m_crc(int first, int last) {
    ModelState& s = st();
    if (last < first) last = first;
    if (last - first + 1 > kModelEntries) last = first + kModelEntries - 1;
    std::fill(s.table.begin(), s.table.begin() + (last - first + 1), 0u);
    s.start = first;
    s.end = last;
    if (files_model_set_position(first) != 0) return;
    unsigned char* buffer = bu_data_buf(nullptr);
    int stopped = last;
    for (int i = first; i <= last; ++i) {
        if (files_model_set_position(i) != 0) continue;
        int bytes = 0;
        if (files_model_read_rec(buffer, &bytes) != 0 || bytes == 0) {
            s.table[static_cast<size_t>(i - first)] = 0;
            stopped = i;
            break;
        }
        updcrc(nullptr, 0);
        s.table[static_cast<size_t>(i - first)] = updcrc(buffer, static_cast<unsigned>(bytes));
        new_dbg_str(ZLMISC, "model entry %d crc %d\n", i, static_cast<int32_t>(s.table[i - first]));
        if (bytes < kBlockSize) {
            stopped = i;
            break;
        }
    }
    s.end = m_partner_has_feature(kFeatDynamicModel) && stopped < last ? stopped : last;
}

void model_get_n_to_m_crc(int* start, int* end, const uint32_t** table) {
    ModelState& s = st();
    *start = s.start;
    *end = s.end;
    *table = s.table.data();
}

void model_set_opened_flag(int flag) {
    st().opened = flag;
}
int model_get_opened_flag() {
    return st().opened;
}
void model_set_name(const char* name) {
    st().name = name != nullptr ? name : "";
}
std::string model_get_name() {
    return st().name;
}
void model_set_min_size(int bytes) {
    st().min_size = bytes;
}
int model_get_min_size() {
    return st().min_size;
}
void model_set_in_use(int flag) {
    st().in_use = flag;
}
int model_in_use() {
    return st().in_use;
}

int model_table_size() {
    if (!m_partner_has_feature(kFeatDynamicModel)) return 10;
    int32_t size = 0;
    if (qual_number(kQualModelTableSize, &size) && size >= 1 && size <= kModelEntries) return size;
    return kModelEntries;
}

}  // namespace zl
