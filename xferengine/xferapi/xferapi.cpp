// xferapi: runs a transfer command through the engine and turns the
// engine's progress records into the transfer agent's events.
#include "xferapi.h"

#include <strings.h>

#include <string>

#include "xferengine.h"

namespace {

struct ApiState {
    zlane_user_monitor_routine routine = nullptr;
    std::string last_message;
    // The file in progress, for the update events.
    std::string source, target, temporary, model, size;
    int failed = 0;
};

thread_local ApiState g_state;

void deliver(int event, void* data) {
    if (g_state.routine != nullptr) g_state.routine(event, data);
}

std::string text(const char* value) {
    return value != nullptr ? value : "";
}

const char* or_null(const std::string& value) {
    return value.empty() ? nullptr : value.c_str();
}

void update(const zlw_progress_record* progress) {
    xferapi_update_record update{};
    update.source = g_state.source.c_str();
    update.target = g_state.target.c_str();
    update.temporary = or_null(g_state.temporary);
    update.model = or_null(g_state.model);
    update.file_size = g_state.size.c_str();
    update.percent = progress != nullptr ? progress->percent : 0;
    update.rate = progress != nullptr ? progress->rate : 0;
    update.files_done = progress != nullptr ? progress->files_done : 0;
    update.files_left = progress != nullptr ? progress->files_left : 0;
    update.bytes_done = progress != nullptr && progress->bytes_done_text != nullptr
                            ? progress->bytes_done_text
                            : "0";
    xferapi_file_event event{XFERAPI_FILE_UPDATE, &update};
    deliver(XFERAPI_EVENT_FILE, &event);
}

void counters(const zlw_progress_record* progress) {
    xferapi_counters_record record{};
    record.phase = progress->phase;
    record.percent = progress->percent;
    record.bytes_done = progress->bytes_done;
    record.bytes_done_high = progress->bytes_done_high;
    record.fraction = progress->fraction;
    record.rate = progress->rate;
    record.files_transferred = progress->files_done;
    record.files_failed = g_state.failed;
    record.files_left = progress->files_left;
    record.total_bytes = progress->total_bytes;
    record.total_bytes_high = progress->total_bytes_high;
    record.cipher = progress->cipher;
    record.mac = progress->mac;
    record.compression = progress->compression;
    record.bytes_done_text = progress->bytes_done_text;
    record.bytes_transferred_text = progress->total_bytes_text;
    deliver(XFERAPI_EVENT_COUNTERS, &record);
}

void status_change(const zlw_status_record* status) {
    if (status->status == ZLW_STATUS_FILE_START && status->details != nullptr) {
        const auto* start = static_cast<const zlw_file_start_details*>(status->details);
        g_state.source = text(start->source);
        g_state.target = text(start->target);
        g_state.temporary = text(start->temporary);
        g_state.model = text(start->model);
        g_state.size = start->size_text != nullptr ? start->size_text : "0";
        update(nullptr);
    } else if (status->status == ZLW_STATUS_FILE_END && status->details != nullptr) {
        const auto* end = static_cast<const zlw_file_end_details*>(status->details);
        if (!end->success) ++g_state.failed;
        xferapi_file_end_record record{end->source, end->target, end->success ? 1 : 0,
                                       end->success ? nullptr : end->error};
        xferapi_file_event event{XFERAPI_FILE_END, &record};
        deliver(XFERAPI_EVENT_FILE, &event);
    }
}

void engine_routine(int kind, void* record) {
    if (record == nullptr) return;
    if (kind == ZLW_STATUS) {
        status_change(static_cast<const zlw_status_record*>(record));
    } else if (kind == ZLW_PROGRESS) {
        const auto* progress = static_cast<const zlw_progress_record*>(record);
        if (progress->phase == 2) update(progress);
        counters(progress);
    }
}

// Success is odd (1); a failure an even number from 2 to 254.
int api_status(int short_status) {
    if (short_status == 1) return 1;
    int status = short_status;
    if (status < 2) status = 2;
    if (status % 2 != 0) status += 1;
    if (status > 254) status = 254;
    return status;
}

// The job engine hands over the whole command, the command word "zlane"
// included; the engine takes the text after it.
const char* after_command_word(const char* line) {
    if (line == nullptr) return line;
    const char* at = line;
    while (*at == ' ') ++at;
    if (strncasecmp(at, "zlane", 5) != 0 || (at[5] != ' ' && at[5] != '\0')) return line;
    return at + 5;
}

}  // namespace

int zlane_set_user_monitor_routine(zlane_user_monitor_routine routine) {
    g_state.routine = routine;
    return 1;
}

int zlane_do_command(const char* command_line) {
    g_state.failed = 0;
    g_state.source.clear();
    g_state.target.clear();
    int full = 0;
    std::string message(8192, '\0');
    int short_status =
        xferengine_run_command(after_command_word(command_line), engine_routine, &full,
                               message.data(), static_cast<int>(message.size()));
    message.resize(message.find('\0'));
    g_state.last_message = message;
    int status = api_status(short_status);
    xferapi_end_record end{status, g_state.last_message.c_str()};
    deliver(XFERAPI_EVENT_END, &end);
    return status;
}

const char* zlane_get_last_msg() {
    return g_state.last_message.c_str();
}
