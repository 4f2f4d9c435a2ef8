// Range queries over the performance sampler's ring files: performance.cf
// names the ring file of each sampled counter, and each record of a ring
// file is " <time>,<value> " padded with zero bytes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keytables.h"
#include "server/server.h"

namespace jobplanner {

namespace {

constexpr int32_t kPathsKey = 1;
constexpr int32_t kFileNamesKey = 31;

// The ring file of a sampled counter, from performance.cf read afresh.
bool ring_file_of(const std::string& path, std::string* ring_file) {
    const char* name = keytables_get_performance_file_name();
    conf_handle* handle = nullptr;
    bool ok =
        name != nullptr && conf_allocate_handle(&handle) &&
        conf_set_table(handle, get_PerformanceTable(), get_Num_Performance()) &&
        conf_set_table(handle, get_PerformanceSamplingTable(), get_Num_PerformanceSampling()) &&
        conf_set_lock_use_on_handle(handle, 1) && conf_read_file_to_handle(handle, name);
    if (ok) {
        std::vector<std::string> paths = ml_strings(handle, kPathsKey);
        std::vector<std::string> files = ml_strings(handle, kFileNamesKey);
        ok = false;
        // The two lists pair by position: file i belongs to path i. The shorter list bounds the
        // loop, so a path without a file name counts as not sampled, and the first match wins.
        for (size_t i = 0; i < paths.size() && i < files.size(); ++i) {
            if (paths[i] != path) continue;
            *ring_file = files[i];
            ok = true;
            break;
        }
        if (!ok) err_add_text_error(("performance counter <" + path + "> is not sampled").c_str());
    }
    conf_free_handle(&handle);
    return ok;
}

// " <time>,<value> ": the value text is "-1" when the record has none.
bool parse_record(const char* record, size_t width, int64_t* time, std::string* value) {
    // A record that fills its whole width has no zero byte, so strnlen stops at the width.
    std::string text(record, strnlen(record, width));
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    // A slot of zero bytes gives an empty text: no digits are consumed and the caller skips the
    // slot.
    if (end == text.c_str()) return false;
    *time = parsed;
    // For " 1700,42 " strtoll passes the leading blank and stops at the comma, rest is "42 " and
    // the value "42". Without a comma rest stays empty and the value becomes "-1".
    std::string rest = *end == ',' ? std::string(end + 1) : std::string();
    size_t blank = rest.find(' ');
    *value = rest.substr(0, blank);
    if (value->empty()) *value = "-1";
    return true;
}

}  // namespace

int perform_query(const char* path, int32_t* lower, int32_t* upper,
                  std::vector<std::string>* values) {
    values->clear();
    std::string ring_file;
    if (path == nullptr || !ring_file_of(path, &ring_file)) return 0;
    fifo_handle* ring = fifo_create_from_file(ring_file.c_str());
    if (ring == nullptr) return 0;
    // One byte beyond the ring's width; the buffer is zeroed before each read, so nothing of the
    // slot read before can linger.
    std::vector<char> record(static_cast<size_t>(fifo_width(ring)) + 1, '\0');
    int64_t oldest = 0, newest = 0;
    for (int slot = fifo_last(ring); slot != -1; slot = fifo_prev(ring, slot)) {
        int64_t time = 0;
        std::string value;
        std::fill(record.begin(), record.end(), '\0');
        if (!fifo_elt(ring, slot, record.data()) ||
            !parse_record(record.data(), record.size() - 1, &time, &value))
            continue;
        // Both bounds are inclusive: 100 to 200 keeps 100 and 200 and drops 201. A record outside
        // is skipped, not taken as the end of the walk.
        if ((*upper != 0 && time > *upper) || (*lower != 0 && time < *lower)) continue;
        // The empty list marks the first record kept; otherwise the initial 0 would win as the
        // oldest time.
        if (values->empty() || time < oldest) oldest = time;
        if (values->empty() || time > newest) newest = time;
        // Longer values are cut to SA_PERFORM_SLOT_SIZE - 1 characters, not refused.
        value.resize(std::min<size_t>(value.size(), SA_PERFORM_SLOT_SIZE - 1));
        values->push_back(value);
    }
    fifo_destroy(ring, 0);
    // When nothing lies in the range the caller's bounds stay as they were and the result is still
    // 1, with no values.
    if (!values->empty()) {
        *lower = static_cast<int32_t>(oldest);
        *upper = static_cast<int32_t>(newest);
    }
    return 1;
}

}  // namespace jobplanner
