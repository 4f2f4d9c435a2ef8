// Differential transfer by model file.
#include "transfer/model.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include "baselib.h"
#include "core/block_crc.h"
#include "core/cli_acc.h"
#include "core/m_type.h"
#include "frame/module_frame.h"
#include "local/files.h"
#include "wire/buffers.h"

namespace {

using namespace zl;

// One table computed off the slave's thread: the values and the range
// they describe.
struct TableResult {
    std::vector<uint32_t> table;
    int start = -1;
    int end = -1;
};

struct ModelState {
    std::vector<uint32_t> table = std::vector<uint32_t>(kModelEntries, 0);
    int start = -1;
    int end = -1;
    std::string name;
    int opened = 0;
    int min_size = 1;
    int in_use = 0;
    // The table asked for last, while it is being computed, and the flag
    // that stops a computation nobody waits for any more.
    std::future<TableResult> pending;
    std::shared_ptr<std::atomic<bool>> cancel;
    ~ModelState() { drop_pending(); }
    void drop_pending() {
        if (cancel) cancel->store(true);
        if (pending.valid()) pending.wait();
        pending = {};
        cancel.reset();
    }
};

ZL_MODULE_FRAME(model, ModelState)

ModelState& st() {
    static thread_local ModelState fallback;
    ModelState* s = model_local_vars();
    return s != nullptr ? *s : fallback;
}

// The check values of blocks first..last of the model read through `fd`
// (which this owns), by the rules of the table: an unreadable or empty block
// is 0 and ends the table, a short block is the model's last. With a
// partner that knows shorter tables the range ends where the model does.
TableResult compute_table(int fd, int first, int last, bool dynamic,
                          std::shared_ptr<std::atomic<bool>> cancel) {
    TableResult result;
    result.table.assign(static_cast<size_t>(last - first + 1), 0u);
    result.start = first;
    std::vector<unsigned char> buffer(kBlockSize);
    int stopped = last;
    for (int i = first; i <= last; ++i) {
        if (cancel->load(std::memory_order_relaxed)) break;
        off_t offset = static_cast<off_t>(i) * kBlockSize;
        ssize_t bytes = 0;
        size_t filled = 0;
        // A block is what one read of a file of the model's size gives:
        // whole unless the model ends within it.
        while (filled < static_cast<size_t>(kBlockSize)) {
            bytes = ::pread(fd, buffer.data() + filled, kBlockSize - filled,
                            offset + static_cast<off_t>(filled));
            if (bytes < 0 && errno == EINTR) continue;
            if (bytes <= 0) break;
            filled += static_cast<size_t>(bytes);
        }
        if (bytes < 0 || filled == 0) {
            stopped = i;
            break;
        }
        result.table[static_cast<size_t>(i - first)] = block_crc(buffer.data(), filled);
        if (filled < static_cast<size_t>(kBlockSize)) {
            stopped = i;
            break;
        }
    }
    ::close(fd);
    result.end = dynamic && stopped < last ? stopped : last;
    return result;
}

// Takes the table being computed, when there is one, as the current one.
void collect_pending(ModelState& s) {
    if (!s.pending.valid()) return;
    TableResult done = s.pending.get();
    s.cancel.reset();
    std::copy(done.table.begin(), done.table.end(), s.table.begin());
    s.start = done.start;
    s.end = done.end;
    for (int i = s.start; i <= s.end; ++i)
        new_dbg_str(ZLMISC, "model entry %d crc %d\n", i,
                    static_cast<int32_t>(s.table[static_cast<size_t>(i - s.start)]));
}

}  // namespace

namespace zl {

// The table is computed on a thread of its own from a duplicate of the
// model's descriptor, so that the blocks the master references meanwhile
// (read through the model's own handle) are written while the next range
// is checksummed; the query that asks for the table waits for it.
void model_calc_n_to_m_crc(int first, int last) {
    ModelState& s = st();
    s.drop_pending();
    if (last < first) last = first;
    if (last - first + 1 > kModelEntries) last = first + kModelEntries - 1;
    std::fill(s.table.begin(), s.table.begin() + (last - first + 1), 0u);
    s.start = first;
    s.end = last;
    int model_fd = files_model_fd();
    if (model_fd < 0 || first < 0) return;
    int fd = ::fcntl(model_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    bool dynamic = m_partner_has_feature(kFeatDynamicModel) != 0;
    s.cancel = std::make_shared<std::atomic<bool>>(false);
    try {
        s.pending =
            std::async(std::launch::async, compute_table, fd, first, last, dynamic, s.cancel);
    } catch (const std::system_error&) {
        // No thread to be had: the table is computed here.
        s.pending = {};
        TableResult done = compute_table(fd, first, last, dynamic, s.cancel);
        s.cancel.reset();
        std::copy(done.table.begin(), done.table.end(), s.table.begin());
        s.end = done.end;
    }
}

void model_get_n_to_m_crc(int* start, int* end, const uint32_t** table) {
    ModelState& s = st();
    collect_pending(s);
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
