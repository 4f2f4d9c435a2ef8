// Progress and status output: the transfer command's status file, and the
// events delivered to the caller's status window and user monitor routine.
// There is no window system here: a window handle only switches prompts
// off, and questions get the answers of a run without an operator.
#include "images/zlw.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "local/con_file.h"
#include "local/zl_interactive.h"
#include "session/login.h"
#include "session/zl_sec.h"
#include "transfer/model.h"
#include "wire/buffers.h"
#include "wire/compress.h"
#include "wire/network.h"

namespace {

using namespace zl;

struct ZlwState {
    bool status_file_on = false;
    FILE* status_file = nullptr;
    std::string status_file_name;
    bool has_status_file_name = false;
    uint64_t window = 0;
    zlw_user_routine routine = nullptr;
    int32_t answer = 0;
    float fraction = 0;
    int block = 0;
    time_t file_start = 0;
    int file_in_progress = 0;
    int file_start_reported = 0;
    ~ZlwState() {
        if (status_file != nullptr) std::fclose(status_file);
    }
};

ZL_MODULE_FRAME(zlw, ZlwState)

ZlwState& st() {
    static thread_local ZlwState fallback;
    ZlwState* s = zlw_local_vars();
    return s != nullptr ? *s : fallback;
}

unsigned long long count_of(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 10);
}

void split_count(unsigned long long value, int32_t* low, int32_t* high) {
    *low = static_cast<int32_t>(value & 0xFFFFFFFFu);
    *high = static_cast<int32_t>(value >> 32);
}

// An observer that set the answer word to 1 ends the run.
void abort_check() {
    if (st().answer != 1) return;
    err_set_error(kZlWinAbort);
    check_error(kEventControl, 0, 0);
}

// Delivers one event to the routine (the window has no receiver here).
void deliver(int kind, void* record) {
    ZlwState& s = st();
    if (s.routine != nullptr) s.routine(kind, record);
}

void deliver_status(int status, const void* details) {
    ZlwState& s = st();
    new_dbg_str(ZLFLOW, "ENTRY - zlw_update_status() curr_status = <%d>\n", status);
    if (!zlw_observed()) return;
    s.answer = 0;
    zlw_status_record record{status, details, &s.answer};
    deliver(ZLW_STATUS, &record);
    abort_check();
}

// A partner's name written with its node.
std::string with_node(const std::string& name) {
    const char* node = zllg_get_remote_node();
    std::string out = "\\\\";
    out += node != nullptr ? node : "";
    out += "\\";
    out += name;
    return out;
}

const char* or_none(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

namespace zl {

int zlw_open_status_file(const char* name, int on) {
    ZlwState& s = st();
    if (on != 1) return 1;
    std::string path;
    if (name != nullptr) {
        path = name;
    } else {
        char temp[512] = {};
        if (!gf_create_temp(nullptr, "zlw", temp, static_cast<int>(sizeof temp))) {
            s.status_file_on = false;
            return 0;
        }
        path = temp;
    }
    s.status_file = gf_noninheritfopen(path.c_str(), "w");
    if (s.status_file == nullptr) {
        s.status_file_on = false;
        return 0;
    }
    s.status_file_name = path;
    s.has_status_file_name = true;
    s.status_file_on = true;
    return 1;
}

void zlw_write_section(const char* name) {
    ZlwState& s = st();
    if (s.status_file != nullptr) std::fprintf(s.status_file, "\n[%s]\n", name);
}

void zlw_write_key(const char* key, const char* value) {
    ZlwState& s = st();
    if (s.status_file != nullptr)
        std::fprintf(s.status_file, "%s=%s\n", key, value != nullptr ? value : "");
}

void zlw_write_command_info() {
    ZlwState& s = st();
    if (s.status_file == nullptr) return;
    char* source = nullptr;
    char* target = nullptr;
    cli_get_string_value(kParamSource, 'P', &source);
    cli_get_string_value(kParamTarget, 'P', &target);
    bool download = !qual_present(kQualExecuteOnly) && source != nullptr &&
                    std::strstr(source, "\\\\") != nullptr;
    zlw_write_section("Zlane");
    zlw_write_key("Direction", download ? "Download" : "Upload");
    std::string node = remote_node_of(download ? source : target);
    zlw_write_key("RemoteNode", node.c_str());
    cli_init_iterator(kParamSource);
    std::vector<char> item(8192);
    int number = 0;
    while (cli_iterator_next(item.data(), item.size())) {
        ++number;
        std::string text = item.data();
        if (download && number == 1) {
            std::vector<char> local(text.size() + 1);
            gf_extract_remote_filespec(text.c_str(), local.data());
            text = local.data();
        }
        std::fprintf(s.status_file, "SourceSpec%d=%s\n", number, text.c_str());
    }
    std::string destination = target != nullptr ? target : "";
    if (!download && target != nullptr) {
        std::vector<char> local(destination.size() + 1);
        gf_extract_remote_filespec(target, local.data());
        destination = local.data();
    }
    zlw_write_key("DestinationSpec", destination.c_str());
}

void zlw_dump_qualifiers(const char* prefix) {
    ZlwState& s = st();
    if (s.status_file != nullptr) cli_dump_to_ini(s.status_file, prefix);
}

void zlw_close_status_file() {
    ZlwState& s = st();
    if (s.status_file != nullptr) std::fclose(s.status_file);
    s.status_file = nullptr;
}

void zlw_end_status_file(int keep) {
    ZlwState& s = st();
    zlw_close_status_file();
    if ((keep & 1) == 0 && s.has_status_file_name) gf_delete_plain_file(s.status_file_name.c_str());
    s.status_file_name.clear();
    s.has_status_file_name = false;
    s.status_file_on = false;
}

const char* zlw_get_status_file_name() {
    ZlwState& s = st();
    return s.has_status_file_name ? s.status_file_name.c_str() : nullptr;
}

void zlw_set_window(uint64_t handle) {
    st().window = handle;
    if (handle != 0) zli_set_prompts_off(1);
}

void zlw_set_user_routine(uint64_t address) {
    st().routine = reinterpret_cast<zlw_user_routine>(static_cast<uintptr_t>(address));
    if (address != 0) zli_set_prompts_off(1);
}

bool zlw_observed() {
    return st().window != 0 || st().routine != nullptr;
}

bool zlw_window_set() {
    return st().window != 0;
}

// Questions go to the window, which nobody answers on this system: the
// caller's run then takes the answers of a scheduled run.
int zlw_ask_copy(const char* name, const char* other, int kind) {
    (void)name;
    (void)other;
    (void)kind;
    return 0;
}

int zlw_ask_overwrite(const char* first, int32_t first_time, const char* first_size,
                      const char* second, int32_t second_time, const char* second_size) {
    (void)first;
    (void)first_time;
    (void)first_size;
    (void)second;
    (void)second_time;
    (void)second_size;
    return 0;
}

void zlw_update_status(int status) {
    deliver_status(status, nullptr);
}

void zlw_recover_start(const char* source, const char* target, const char* temporary) {
    zlw_recover_details details{source, target, temporary};
    deliver_status(ZLW_STATUS_RECOVER, &details);
}

void zlw_file_start(const char* source, const char* target, const char* temporary,
                    const char* model, int indication, const char* size) {
    ZlwState& s = st();
    if (s.file_start_reported) return;
    s.file_in_progress = 1;
    s.file_start_reported = 1;
    if (!zlw_observed()) return;
    zlw_file_start_details details{};
    details.source = source;
    details.target = target;
    details.temporary = temporary;
    details.model = model;
    details.indication = indication;
    int32_t high = 0;
    split_count(count_of(size != nullptr ? size : "0"), &details.size, &high);
    details.size_high = high;
    details.size_text = size;
    deliver_status(ZLW_STATUS_FILE_START, &details);
}

void zlw_file_end(const char* source, const char* target, int success, const char* error) {
    ZlwState& s = st();
    if (!s.file_in_progress) return;
    s.file_in_progress = 0;
    s.file_start_reported = 0;
    zlw_file_end_details details{source, target, success, success ? nullptr : error};
    deliver_status(ZLW_STATUS_FILE_END, &details);
}

void zlw_verify_start() {
    deliver_status(ZLW_STATUS_VERIFY, nullptr);
}

void zlw_command(const char* command, const char* log_file, const char* parameter,
                 const char* queue) {
    zlw_command_details details{command, log_file, parameter, queue};
    deliver_status(ZLW_STATUS_COMMAND, &details);
}

void zlw_progress(int phase, int percent, const char* bytes, float fraction, int files_done,
                  int files_left) {
    ZlwState& s = st();
    if (!zlw_observed()) return;
    std::string done_text = bytes != nullptr ? bytes : "0";
    unsigned long long done = count_of(done_text);
    time_t now = std::time(nullptr);
    long long seconds = static_cast<long long>(now - s.file_start) + 1;
    if (seconds < 1) seconds = 1;
    zlw_progress_record record{};
    record.phase = phase;
    record.percent = percent;
    split_count(done, &record.bytes_done, &record.bytes_done_high);
    record.fraction = fraction;
    record.rate = static_cast<int32_t>(done / static_cast<unsigned long long>(seconds));
    record.files_done = files_done;
    record.files_left = files_left;
    unsigned long long total = count_of(con_get_total_file_size()) + done;
    split_count(total, &record.total_bytes, &record.total_bytes_high);
    std::string total_text = std::to_string(total);
    s.answer = 0;
    record.answer = &s.answer;
    if (phase == 2) {
        if (zls_encryption_in_effect()) record.cipher = zls_get_line_cipher();
        if (zls_get_mac_in_use()) record.mac = "MD5";
        switch (compress_get_current_method()) {
            case kMethodLzhuf:
                record.compression = "POWER";
                break;
            case kMethodLzw:
                record.compression = "NORMAL";
                break;
            case kMethodAdaptive:
                record.compression = "AP";
                break;
            default:
                break;
        }
    }
    record.bytes_done_text = done_text.c_str();
    record.total_bytes_text = total_text.c_str();
    deliver(ZLW_PROGRESS, &record);
    abort_check();
}

void zlw_set_fraction(int block, long long position, long long size) {
    ZlwState& s = st();
    s.block = block < 0 ? 0 : block;
    s.fraction = static_cast<float>(position) / static_cast<float>(size == 0 ? 12 : size);
    net_set_progress_limit(position);
}

void zlw_packet_progress(int bytes) {
    ZlwState& s = st();
    if (!zlw_observed()) return;
    long long block = m_get_mode() == kModeMaster ? s.block : con_get_position();
    long long size = static_cast<long long>(count_of(con_get_file_size()));
    int percent = 100;
    long long done = 0;
    if (size > 0) {
        double exact =
            (static_cast<double>(block) * kBlockSize + bytes) * 100.0 / static_cast<double>(size);
        done = block * kBlockSize + bytes;
        percent = static_cast<int>(exact);
        if (percent > 100) {
            percent = 100;
            done = size;
        }
    }
    int files_done = con_get_num_files_copied();
    int files_left = con_get_num_files_should_have() - files_done - 1;
    zlw_progress(2, percent, std::to_string(done).c_str(), s.fraction, files_done, files_left);
}

void zlw_run_end(int exit_status, const char* error_text) {
    if (!zlw_observed()) return;
    zlw_run_end_record record{};
    record.exit_status = exit_status;
    record.error_text = error_text;
    unsigned long long total = count_of(con_get_total_file_size());
    split_count(total, &record.total_bytes, &record.total_bytes_high);
    std::string total_text = std::to_string(total);
    std::string pid = std::to_string(getpid());
    record.total_bytes_text = total_text.c_str();
    record.pid_text = pid.c_str();
    deliver(ZLW_RUN_END, &record);
}

// Report lines go to the window only.
void zlw_report_text(const char* text) {
    if (!zlw_window_set() || text == nullptr) return;
    (void)text;
}

void zlw_file_start_from_context() {
    std::string link = con_get_source_link();
    std::string source = link.empty() ? con_source_name() : link;
    std::string target = con_dest_name();
    if (m_get_mode() == kModeMaster) {
        target = with_node(target);
    } else {
        source = with_node(source);
    }
    std::string temp = con_temp_name();
    std::string model = model_get_name();
    zlw_file_start(source.c_str(), target.c_str(), or_none(temp), or_none(model), 0,
                   con_get_file_size().c_str());
    int files_done = con_get_num_files_copied();
    zlw_progress(2, 0, "0", 0.0F, files_done, con_get_num_files_should_have() - files_done - 1);
}

void zlw_file_end_from_context(const char* text) {
    ZlwState& s = st();
    if (!s.file_in_progress) return;
    zlw_file_end(con_source_name().c_str(), con_dest_name().c_str(), 0,
                 text != nullptr ? text : err_get_error_msg());
}

void zlw_start_timer() {
    st().file_start = std::time(nullptr);
}

int zlw_get_file_in_progress() {
    return st().file_in_progress;
}

void zlw_set_file_in_progress(int flag) {
    ZlwState& s = st();
    s.file_in_progress = flag;
    if (!flag) s.file_start_reported = 0;
}

void zlw_reset() {
    ZlwState& s = st();
    zlw_close_status_file();
    s.status_file_on = false;
    s.window = 0;
    s.routine = nullptr;
    s.answer = 0;
    s.fraction = 0;
    s.block = 0;
    s.file_in_progress = 0;
    s.file_start_reported = 0;
}

}  // namespace zl
