// Protocol state and confirmations.
#include "session/protocol.h"

#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/util.h"
#include "core/verify.h"
#include "frame/module_frame.h"
#include "images/zl_monitor.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/report.h"
#include "local/zl_interactive.h"
#include "session/login.h"
#include "session/zl_sec.h"
#include "wire/buffers.h"
#include "wire/messages.h"

namespace {

using namespace zl;

// The stack array is read in the order it was written. put and get only move forward, and
// pr_clear_message_stack alone sets them back. The two monitor fields hold the result of the last
// pr_monitor_wanted call.
struct ProtocolState {
    std::string stack[2];
    int put = 0;
    int get = 0;
    int preserve = 3;
    int local_monitor = 0;
    int remote_monitor = 0;
    int confirm = 0;
    int replace = 99;
};

ZL_MODULE_FRAME(pr, ProtocolState)

ProtocolState& st() {
    static thread_local ProtocolState fallback;
    ProtocolState* s = pr_local_vars();
    return s != nullptr ? *s : fallback;
}

bool daemon_side() {
    return m_get_side() == kSideDaemon;
}

void no_answer() {
    check_error(kOperationError, 2, 1);
}

// The answer code of a copy question: y 0, n 1, q 4, a 3, else 1.
int copy_code(const char* answer) {
    // Only the first letter counts, in either case; a null answer falls to the default and means
    // no. The cast is needed because tolower is undefined for negative char values.
    switch (answer != nullptr ? std::tolower(static_cast<unsigned char>(answer[0])) : 0) {
        case 'y':
            return 0;
        case 'q':
            return 4;
        case 'a':
            return 3;
        default:
            return 1;
    }
}

// The answer code of an overwrite question.
int overwrite_code(const char* answer) {
    if (answer == nullptr || answer[0] == '\0') return 1;
    // Has to come before the letter test, which would take this text for a plain "n" and return 1.
    // The separate code 2 marks a "no" that nobody typed.
    if (std::strcmp(answer, "n?assumed") == 0) return 2;
    char first = static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
    char second = answer[1] != '\0'
                      ? static_cast<char>(std::toupper(static_cast<unsigned char>(answer[1])))
                      : '\0';
    // The second letter refines the first: y 0, yN 8, yD 9, n 1, nA 7, q 4, a 3, aN 5, aD 6. Case
    // does not matter, so "yd" gives 9. An unknown second letter is ignored, and an unknown first
    // one means no.
    switch (first) {
        case 'y':
            return second == 'N' ? 8 : second == 'D' ? 9 : 0;
        case 'n':
            return second == 'A' ? 7 : 1;
        case 'q':
            return 4;
        case 'a':
            return second == 'N' ? 5 : second == 'D' ? 6 : 3;
        default:
            return 1;
    }
}

// Decides whether a message of this level is shown. "verbose" shows all, level 7 included; levels
// 2 to 4 are dropped only for "min"; 5 and 6 need "detailed". Levels outside 2 to 7, and a missing
// monitor level, give 1.
int level_rule(const char* monitor_level, int level) {
    if (monitor_level == nullptr) return 1;
    if (strcasecmp(monitor_level, "verbose") == 0) return 1;
    if (level >= 2 && level <= 4) return strcasecmp(monitor_level, "min") != 0 ? 1 : 0;
    if (level == 5 || level == 6) return strcasecmp(monitor_level, "detailed") == 0 ? 1 : 0;
    if (level == 7) return 0;
    return 1;
}

}  // namespace

namespace zl {

// Reading does not free a slot: after two messages a third gets -1, even if both have been
// fetched, until pr_clear_message_stack is called.
int pr_stack_message(const char* text) {
    ProtocolState& s = st();
    new_dbg_str(ZLPROT, "protocol() - stack message - %s lv->msg_index-%d \n",
                text != nullptr ? text : "", s.put);
    if (s.put >= 2) return -1;
    s.stack[s.put++] = text != nullptr ? text : "";
    return 0;
}

// Returns the oldest unread message first. With none left it returns -1 and does not touch *text.
int pr_get_stacked_message(std::string* text) {
    ProtocolState& s = st();
    if (s.get >= s.put) return -1;
    *text = s.stack[s.get];
    s.stack[s.get].clear();
    ++s.get;
    return 0;
}

void pr_clear_message_stack() {
    ProtocolState& s = st();
    s.stack[0].clear();
    s.stack[1].clear();
    s.put = 0;
    s.get = 0;
}

void pr_set_preserve_flags(int flags) {
    // Bit 4 is never stored; a caller's 7 is kept as 3.
    st().preserve = flags & ~4;
}
int pr_get_preserve_flags() {
    return st().preserve;
}
void pr_set_confirm(int flag) {
    st().confirm = flag;
}
int pr_get_confirm() {
    return st().confirm;
}
void pr_set_replace(int mode) {
    st().replace = mode;
}
int pr_get_replace() {
    return st().replace;
}

// Joins node and path with exactly one backslash: "alpha" with "dir" or with "\dir" both give
// "\\alpha\dir". Without a node the path comes back unchanged.
std::string pr_remote_name(const char* node, const char* path) {
    std::string p = path != nullptr ? path : "";
    if (node == nullptr || *node == '\0') return p;
    std::string out = "\\\\";
    out += node;
    if (p.empty() || p[0] != '\\') out += "\\";
    return out + p;
}

const char* zllg_remote_node_or_empty() {
    const char* node = zllg_get_remote_node();
    return node != nullptr ? node : "";
}

void pr_check_temporary_dir() {
    const char* dir = qual_text(kQualTempDir);
    if (dir == nullptr) return;
    send_CHECK_DIR(dir);
    int16_t status = get_response(kMsgFilespecAns);
    if (status != 0) check_error(kSpecError, status, 4);
}

void pr_check_dest_filespec() {
    // The option sent is -1 without the qualifier, 0 for the value "all", and 1 for any other
    // value or none.
    int option = -1;
    if (qual_present(kQualPathCreate)) {
        const char* value = qual_text(kQualPathCreate);
        option = value != nullptr && std::strcmp(value, "all") == 0 ? 0 : 1;
    }
    send_check_filespec(option);
    int16_t status = get_response(kMsgFilespecAns);
    if (status != 0) check_error(kSpecError, status, 3);
}

// Gathers the request from the file and context modules, sends it and waits for the answer. The
// request holds bare pointers, so dest, name and challenge have to live until send_CREATE_FILE has
// returned.
int pr_create_remote_file(bool is_directory) {
    CreateFileRequest request;
    std::string temp = con_temp_name();
    std::string dest = con_dest_name();
    bool new_directory = files_get_new_directory() != 0;
    if (new_directory) {
        // The final name goes along only when the file is created under a temporary name in a new
        // directory; otherwise the request's own default stays.
        if (!temp.empty()) request.final_name = dest.c_str();
        request.directory_protection = files_get_directory_protection();
        // The mark is used up here, so the next file does not ask for the directory again.
        // pr_create_remote_link does the same.
        files_clear_new_directory();
    }
    request.verify_flags = verify_get();
    request.create_attributes = files_get_create_attributes();
    std::string name = temp.empty() ? dest : temp;
    request.name = name.c_str();
    request.is_directory = is_directory;
    const unsigned char* description = nullptr;
    int length = 0;
    int kind = 0;
    if (is_directory) {
        int protection = 0;
        if (!zl_mode_bits(files_get_current_file_name(), &protection)) {
            check_error(kFileError, 0, kFcFacts);
            protection = 0755;
        }
        request.protection = protection;
    } else {
        request.protection = files_get_protection();
        files_get_file_description(&description, &length, &kind);
        request.description = description;
        request.description_length = static_cast<int16_t>(length);
        request.file_type = files_get_file_type();
    }
    unsigned char challenge[16];
    // The challenge sent and the file key computed must belong to the same index, or the two sides
    // would work with different keys for this file.
    if (zls_line_key_or_dh()) {
        int index = zl_msg_next_file_key_index();
        zls_get_line_challenge(index, challenge);
        zls_calc_file_key(index);
        request.challenge = challenge;
    }
    request.line_encryption = zls_get_line_encryption_required();
    send_CREATE_FILE(request);
    int16_t status = get_response(kMsgCreateAns);
    if (status != 0) {
        check_error(kFileError, status, is_directory ? kFcCreateDir : kFcCreateOutput);
        return 0;
    }
    return 1;
}

int pr_create_remote_link() {
    // -1 is sent when no new directory goes with the link.
    int32_t protection = -1;
    if (files_get_new_directory()) {
        protection = files_get_directory_protection();
        files_clear_new_directory();
    }
    std::string dest = con_dest_name();
    std::string link = con_get_source_link();
    send_CREATE_LINK(protection, dest.c_str(), link.c_str());
    int16_t status = get_response(kMsgCreateLinkAns);
    if (status != 0) {
        check_error(kFileError, status, kFcCreateLink);
        return 0;
    }
    return 1;
}

// Sends nothing itself; the request has to be out before this is called.
int pr_wait_file_link_answer() {
    int16_t status = get_response(kMsgCreateFileLinkAns);
    if (status != 0) {
        check_error(kFileError, status, kFcCreateFileLink);
        return 0;
    }
    return 1;
}

bool pr_dest_file_exists(const char* name) {
    send_EXIST_QUERY(name);
    // A missing answer is reported and then counts as "does not exist".
    if (!get_protocol_msg(kMsgExistAns, bu_net_buf("pr_dest_file_exists()\n"))) {
        no_answer();
        return false;
    }
    return msg_records().answer == 1;
}

int pr_rename_remote(const char* old_name, const char* new_name) {
    // Recorded before the request goes out: a run killed once it is sent
    // must resume knowing the temporary may already have its final name.
    con_set_recover_status(kRsRenameRequested);
    // Until this call the new status is only in memory. Mode 1 writes the context file at once on
    // the command side and does nothing on the daemon side.
    pr_update_context(1);
    if (const char* image = qual_text(kQualRenameHookImageName); image != nullptr) {
        const char* params = qual_text(kQualRenameHookParams);
        new_dbg_str(ZLPROT, "rename hook params are <%s>\n", params != nullptr ? params : "*NULL*");
        send_RENAME_USING_HOOK(image, params, old_name, new_name);
    } else {
        send_RENAME(old_name, new_name, pr_new_file_mode());
    }
    // The status is returned without a report, because the retry loop below may still succeed.
    return get_response(kMsgRenameAns);
}

int pr_rename_remote_retry(const char* old_name, const char* new_name) {
    int32_t period = 0;
    qual_number(kQualRenameRetryPeriod, &period);
    time_t first = std::time(nullptr);
    int status = pr_rename_remote(old_name, new_name);
    // The time is compared in whole seconds, so even a period of 0 allows further tries until the
    // clock reaches the next second. The first try is made in any case.
    while (status != 0 && std::time(nullptr) - first <= period) {
        std_os_sleep(100);
        // Drops the failed try's messages, so that a final report shows only those of the last
        // one.
        err_clear_error_stack();
        status = pr_rename_remote(old_name, new_name);
    }
    if (status != 0) {
        check_error(kFileError, status, kFcRename);
        return status;
    }
    // Set only after a rename that succeeded, and written at once, so a resumed run can tell it
    // from one that was merely requested.
    con_set_recover_status(kRsRenamed);
    pr_update_context(1);
    return 0;
}

void pr_get_slave_err_stack(int kind) {
    send_GET_ERROR_STACK(kind);
    if (!get_protocol_msg(kMsgErrorStackDesc, bu_net_buf("pr_get_slave_err_stack()\n")))
        no_answer();
}

// The context file is written only on the command side. For modes other than 1 the daemon sends a
// message asking for the update, while mode 1 is a purely local write.
void pr_update_context(int mode) {
    if (mode == 1) {
        if (!daemon_side()) write_context_file();
        return;
    }
    if (daemon_side()) {
        send_UPDATE_CONTEXT();
        return;
    }
    int16_t status = con_get_recover_status();
    // In these two states the start time is set to now before writing; in the others the stored
    // start time is kept.
    if (status == kRsFileChosen || status == kRsResend) {
        zltime now{};
        get_system_time(&now);
        con_set_current_start_time(&now);
    }
    write_context_file();
}

void pr_delete_context() {
    if (daemon_side()) {
        send_DELETE_CONTEXT();
    } else {
        delete_context_file(1);
    }
}

// As with the update, the daemon only sends a request. In buffer mode there is no file to close
// here.
void pr_close_context() {
    if (daemon_side()) {
        send_CLOSE_CONTEXT();
    } else if (!con_in_buffer_mode()) {
        close_context_file();
    }
}

// Returns a copy_code value. The daemon asks its peer; the command side takes the assumed answer
// if there is one and otherwise asks in the window or at the terminal.
int pr_confirm_copy(const char* destination, const char* source, const char* link,
                    bool is_directory) {
    int code = 1;
    if (daemon_side()) {
        send_CONFIRM(destination, source, link, is_directory ? 1 : 0);
        if (!get_protocol_msg(kMsgConfirmAns, bu_net_buf("pr_confirm_copy()\n"))) {
            no_answer();
            return 1;
        }
        return msg_records().answer;
    }
    const char* assume = qual_text(kQualAssume);
    if (m_get_job_unique_id() != 0) {
        // A run with a job id has nobody to ask, so without an assumed answer it takes "a", which
        // is code 3.
        code = copy_code(assume != nullptr ? assume : "a");
    } else if (assume != nullptr) {
        code = copy_code(assume);
    } else {
        std::string shown_source = source != nullptr ? source : "";
        if (link != nullptr && *link != '\0') shown_source += std::string("->") + link;
        std::string shown_dest = destination != nullptr ? destination : "";
        // The node is put before whichever name is remote: the source in slave mode, the
        // destination otherwise.
        if (m_get_mode() != kModeSlave) {
            shown_dest = pr_remote_name(zllg_remote_node_or_empty(), shown_dest.c_str());
        } else {
            shown_source = pr_remote_name(zllg_remote_node_or_empty(), shown_source.c_str());
        }
        char question[17000];
        if (is_directory) {
            std::snprintf(question, sizeof question,
                          " Do you want to create directory %s ( source directory is %s ) ? "
                          "[y,n,q,a]",
                          shown_dest.c_str(), shown_source.c_str());
        } else {
            std::snprintf(question, sizeof question, " Do you want %s copied to %s ? [y,n,q,a]",
                          shown_source.c_str(), shown_dest.c_str());
        }
        // Starts as "n", so if the prompt leaves the buffer alone, the file is not copied.
        char answer[16] = "n";
        if (zlw_window_set()) {
            code = zlw_ask_copy(shown_dest.c_str(), shown_source.c_str(), is_directory ? 2 : 1);
        } else {
            zli_prompt(question, answer, sizeof answer);
            code = copy_code(answer);
        }
    }
    // In slave mode the peer is waiting for this message in its own call of this function, so the
    // code has to go out on each way of reaching it.
    if (m_get_mode() == kModeSlave) send_CONFIRM_ANS(static_cast<int16_t>(code));
    return code;
}

// Takes the same route as pr_confirm_copy, with the wider set of codes from overwrite_code. The
// defaults differ, too: a run with a job id and no assumed answer does not overwrite and returns
// 2.
int pr_confirm_overwrite(const char* destination, const char* source, int32_t mtime,
                         const char* size) {
    int code = 1;
    if (daemon_side()) {
        send_REPLACE(destination, source, nullptr, mtime, size);
        if (!get_protocol_msg(kMsgReplaceAns, bu_net_buf("pr_confirm_overwrite()\n"))) {
            no_answer();
            return 1;
        }
        return msg_records().answer;
    }
    const char* assume = qual_text(kQualAssume);
    if (m_get_job_unique_id() != 0) {
        code = overwrite_code(assume != nullptr ? assume : "n?assumed");
    } else if (assume != nullptr) {
        code = overwrite_code(assume);
    } else if (zlw_window_set()) {
        code = zlw_ask_overwrite(destination, mtime, size, source, mtime, size);
    } else {
        char question[17000];
        std::snprintf(question, sizeof question,
                      " Do you want to overwrite %s from %s ? [y[N|D],n[A],q,a[N|D]]",
                      destination != nullptr ? destination : "", source != nullptr ? source : "");
        char answer[16] = "n";
        zli_prompt(question, answer, sizeof answer);
        code = overwrite_code(answer);
    }
    if (m_get_mode() == kModeSlave) send_REPLACE_ANS(static_cast<int16_t>(code));
    return code;
}

// The silent qualifier stops the message on either side, but the debug line above it is written
// regardless. The daemon sends the text to its peer instead of printing it.
void log_msg(const char* text, int level) {
    new_dbg_str(ZLPROT, "log_msg() - message is %s\n", text != nullptr ? text : "");
    if (qual_present(kQualSilent)) return;
    if (daemon_side()) {
        send_INFORM(text, level);
    } else {
        zlr_print(text, level);
    }
}

// Logs and then empties the stack, so an error added afterwards, as in pr_check_all_copied, stands
// alone.
void pr_log_error_stack() {
    if (err_get_stack_depth() > 0) log_msg(err_get_error_msg(), -2);
    err_clear_error_stack();
}

// Only adds to the error stack and raises nothing itself. 4 copied of 5 gives kZlNotAllFile; 0 of
// 0 gives kZlNoFiles, unless files were filtered out, which explains the empty result.
void pr_check_all_copied() {
    if (qual_present(kQualExecuteOnly) || qual_present(kQualProbe)) return;
    int copied = con_get_num_files_copied();
    if (copied != con_get_num_files_should_have()) {
        pr_log_error_stack();
        err_add_error(kZlNotAllFile);
    } else if (copied == 0 && con_get_num_files_filtered() == 0) {
        pr_log_error_stack();
        err_add_error(kZlNoFiles);
    }
}

int pr_monitor_wanted(int level) {
    ProtocolState& s = st();
    // Cleared first, so the early returns below leave no result of an earlier level behind.
    s.local_monitor = 0;
    s.remote_monitor = 0;
    if (!zl_mon_get_monitor_flag()) return 0;
    const char* application = m_text(kLocalApplication);
    if (application != nullptr && std::strcmp(application, "ZEPHLANE_PROTOCOL") == 0) return 0;
    // Each monitor counts only if its node is set; a node without a level gets 1 from level_rule.
    // The function's result is nonzero if either one wants the message.
    if (m_text(kMonitorNode) != nullptr) s.local_monitor = level_rule(m_text(kMonitorLevel), level);
    if (m_text(kRemoteMonitorNode) != nullptr)
        s.remote_monitor = level_rule(m_text(kRemoteMonitorLevel), level);
    return s.local_monitor | s.remote_monitor;
}

// The permission bits of a local file (this system's protection form).
static int32_t mode_bits_of(const std::string& name) {
    struct stat facts {};
    // A file that cannot be examined gives 0, the same as one with no permission bits at all.
    if (::stat(name.c_str(), &facts) != 0) return 0;
    return static_cast<int32_t>(facts.st_mode & 07777);
}

// In the flags, 1 stands for file protection, 2 for directory protection and 8 for the
// modification time. The bit of the other type is removed: 11 becomes 10 for a directory and 9 for
// a file.
Attributes pr_get_file_attributes(bool is_directory) {
    Attributes a;
    a.flags = pr_get_preserve_flags() & ~4;
    std::string name = con_source_name();
    if (is_directory) {
        a.flags &= ~1;
        if (a.flags & 2) {
            a.protection = mode_bits_of(name);
        }
    } else {
        a.flags &= ~2;
        // The mask goes before the source's own bits and is filled in even when bit 1 is off. It
        // is read as octal, so "640" gives 0640, which is 416 in decimal.
        if (const char* mask = qual_text(kQualProtectionMask); mask != nullptr) {
            unsigned int value = 0;
            std::sscanf(mask, "%o", &value);
            a.protection = static_cast<int32_t>(value);
        } else if (a.flags & 1) {
            a.protection = mode_bits_of(name);
        }
    }
    if (a.flags & 8) {
        // A file sent stands for what it was when it was opened: a time
        // read now may belong to a version written during the send.
        int32_t opened = 0;
        if (!is_directory && files_opened_mtime(name.c_str(), &opened)) {
            a.mtime = opened;
        } else {
            time_t seconds = 0;
            gf_get_plain_file_modify_time(name.c_str(), &seconds);
            a.mtime = static_cast<int32_t>(seconds);
        }
    }
    return a;
}

// Uses the attributes' protection when bit 1 is on, which lets a mask take effect, and the
// source's own bits when it is off. -1 means that the source could not be examined.
int32_t pr_new_file_mode() {
    Attributes kept = pr_get_file_attributes(false);
    if (kept.flags & 1) return kept.protection & 0777;
    struct stat facts {};
    if (::stat(con_source_name().c_str(), &facts) != 0) return -1;
    return static_cast<int32_t>(facts.st_mode & 0777);
}

// A failed output open is reported here, while a failed input open is only returned as -1, so the
// caller has to deal with it.
int pr_open_current_file(bool output) {
    files_set_slave_role(m_get_mode() == kModeSlave ? 1 : 0);
    check_error(kEventControl, 1, kEventOpenFile);
    if (output) {
        files_set_open_existing(1);
        if (files_open_file() != 0) {
            check_error(kFileError, 0, kFcOpenExisting);
            return -1;
        }
        return 0;
    }
    files_set_open_existing(0);
    if (files_open_file() != 0) return -1;
    return 0;
}

// Accepts exactly three octal digits: "640" gives 1, while "0640", "64" and "689" give 0.
int pr_check_protection_mask(const char* text) {
    if (text == nullptr || std::strlen(text) != 3) return 0;
    for (int i = 0; i < 3; ++i)
        if (text[i] < '0' || text[i] > '7') return 0;
    return 1;
}

}  // namespace zl
