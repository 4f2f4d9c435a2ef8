/*
 * Translates job states between the console's bits and states and the scheduler's mask, and
 * decides which jobs a list request gets. Two constant tables carry the two directions: one widens
 * a console's question into scheduler bits, the other picks one console state for a mask. The
 * scheduler's hold bit 0x008 is ambiguous, so the confirm_wait file in the job's folder settles
 * it, both when filtering and when converting. The remaining functions write a converted state
 * into the scheduler's text and match a job's remote node.
 */
#include "query/job_states.h"

#include <unistd.h>

#include "baselib.h"
#include "job_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "query/job_credentials.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

constexpr int32_t kHolding = 0x008;
constexpr int32_t kJobStateField = 10103;
constexpr int kAllocHandleError = 26632;
constexpr int kReadHandleError = 26639;

struct MaskRow {
    int32_t client_bit;
    int32_t scheduler_bits;
};

// One console bit may ask for several scheduler bits, and 0x100 and 0x400 both ask for 0x008;
// job_in_query_by_vx_state has to tell those two apart afterwards. A console mask of 0x104 becomes
// 0xA04 | 0x408 = 0xE0C.
constexpr MaskRow kClientToScheduler[] = {
    {0x001, 0x001}, {0x004, 0xA04}, {0x008, 0x100}, {0x010, 0x0C0}, {0x040, 0x020},
    {0x080, 0x002}, {0x100, 0x408}, {0x200, 0x010}, {0x400, 0x008},
};

struct StateRow {
    int32_t scheduler_bits;
    int32_t client_state;
};

// The first row that shares a bit with the mask wins, so the row order is a priority: 0x208 gives
// kClientHold from the 0x008 row and does not reach 0x200.
constexpr StateRow kSchedulerToClient[] = {
    {0x001, kClientSubmit}, {0x002, kClientScheduled},      {0x004, kClientRunning},
    {0x008, kClientHold},   {0x010, kClientHoldRecovering}, {0x020, kClientAbort},
    {0x0C0, kClientFail},   {0x100, kClientCompleted},      {0x200, kClientRunning},
    {0x400, kClientHold},   {0x800, kClientRunning},
};

}  // namespace

bool wait_for_confirm_file_exist(const std::string& job_dir) {
    return !job_dir.empty() && access((job_dir + "/confirm_wait").c_str(), F_OK) == 0;
}

int is_sched_state_asked(int32_t client_mask) {
    return (client_mask & (0x01 | 0x04 | 0x08 | 0x10 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400)) != 0;
}

int conv_vx_state_mask_to_cv_mask(int32_t client_mask, int32_t* scheduler_mask) {
    *scheduler_mask = 0;
    for (const MaskRow& row : kClientToScheduler) {
        if ((client_mask & row.client_bit) != 0) *scheduler_mask |= row.scheduler_bits;
    }
    return 1;
}

int job_in_query_by_vx_state(int32_t scheduler_mask, const std::string& job_dir,
                             int32_t client_mask) {
    // Equality, not a bit test: a job that has 0x008 together with another bit passes without a
    // look at the disk.
    if (scheduler_mask != kHolding) return 1;
    bool wants_confirm = (client_mask & 0x400) != 0;
    bool wants_hold = (client_mask & 0x100) != 0;
    if (wants_confirm && wants_hold) return 1;
    bool waits = wait_for_confirm_file_exist(job_dir);
    return (waits && wants_confirm) || (!waits && wants_hold) ? 1 : 0;
}

int conv_cv_mask_state_to_vx_state(const std::string& job_dir, int32_t scheduler_mask,
                                   int32_t* client_state) {
    *client_state = kClientSubmit;
    for (const StateRow& row : kSchedulerToClient) {
        if ((scheduler_mask & row.scheduler_bits) != 0) {
            *client_state = row.client_state;
            break;
        }
    }
    if ((scheduler_mask & kHolding) != 0 && wait_for_confirm_file_exist(job_dir)) {
        *client_state = kClientWaitingForConfirm;
    }
    return 1;
}

int update_vx_state_in_sched_buf(const std::string& info, int32_t client_state, bool credentials,
                                 std::string* updated) {
    support::ConfFile conf;
    std::string text = info;
    if (!conf.read_text(text.c_str(), get_basic_query_table(), get_Num_BasicQuery()) ||
        !conf_set_int_field_by_const(conf.handle(), kJobStateField, client_state)) {
        return 0;
    }
    if (!credentials) remove_job_credentials(conf.handle());
    char* rendered = nullptr;
    int length = 0;
    if (!conf_write_buffer(conf.handle(), &rendered, &length)) return 0;
    updated->assign(rendered, static_cast<size_t>(length));
    conf_free_buffer(&rendered);
    return 1;
}

int job_in_query_by_satellite(const std::string& job_dir, const std::string& pattern) {
    if (pattern.empty()) return 1;
    support::ConfFile conf;
    if (!conf.create(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number())) {
        err_add_error(kAllocHandleError, "file");
        return 0;
    }
    std::string node;
    if (!conf_read_file_to_handle(conf.handle(), (job_dir + "/job.cf").c_str()) ||
        !conf.get_string(job::kRemoteNode, &node)) {
        // The result is 0 as for a node that does not match; only the error on the stack tells the
        // two apart.
        err_add_error(kReadHandleError);
        return 0;
    }
    return match_wildcard(pattern.c_str(), node.c_str(), 0) ? 1 : 0;
}

}  // namespace connhub
