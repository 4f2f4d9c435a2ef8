// Sending one file.
#include "transfer/snd_file.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "baselib.h"
#include "baselib/path_names.h"
#include "core/block_crc.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/std_acc.h"
#include "core/verify.h"
#include "frame/module_frame.h"
#include "images/zl_monitor.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/filters.h"
#include "local/report.h"
#include "local/slink.h"
#include "platform/partial_name.h"
#include "session/login.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "transfer/model.h"
#include "transfer/post_file.h"
#include "transfer/snd_data.h"
#include "wire/buffers.h"
#include "wire/compress.h"
#include "wire/messages.h"

namespace {

using namespace zl;

// Small files sent ahead of their answers at most: the receiver flushes
// the files that arrive together with one wait, and the window's bytes fit
// the sockets' buffers.
constexpr int kSmallFileWindow = 128;

// A small file sent in one packet whose answer has not been read yet.
struct InFlight {
    std::string source;
    std::string size;
    int length = 0;
    int total = 0;
    int32_t pre_crc = 0;
    bool checks = false;
    // The count of files to copy once this one was counted: what the
    // context holds when the file is finished.
    int should_have = 0;
};

struct SendFileState {
    int data_needed = 1;
    int link_mode = 0;
    // The current file changed while its data was sent.
    bool source_changed = false;
    // Small files sent ahead of their answers, oldest first; the window is
    // open only on the command side while the master loop runs.
    std::deque<InFlight> in_flight;
    bool window_open = false;
};

ZL_MODULE_FRAME(sf, SendFileState)

SendFileState& st() {
    static thread_local SendFileState fallback;
    SendFileState* s = sf_local_vars();
    return s != nullptr ? *s : fallback;
}

bool command_side() {
    return m_get_side() == kSideCommand;
}

void save_context() {
    pr_update_context(2);
}

void not_replaced(const std::string& target, bool conditional) {
    char line[17000];
    const char* node = command_side() ? zllg_remote_node_or_empty() : "";
    std::snprintf(line, sizeof line, "%sNOT_REPLACED, file '%s%s%s' not replaced by source file",
                  conditional ? "ZLANE-I-" : "ZLANE-W-", command_side() ? "\\\\" : "", node,
                  target.c_str());
    if (!conditional || zlr_should_report(3)) log_msg(line, 3);
}

void skip_filtered(bool directory) {
    if (!directory) {
        con_dec_num_files_should_have();
        con_inc_num_files_filtered();
    }
}

[[noreturn]] void quit_run() {
    con_set_recover_status(kRsComplete);
    save_context();
    err_set_error(kZlWinAbort);
    check_error(kEventControl, 0, 0);
    throw RunEnded{};
}

// An error answer to a naming request: the file fails, with the partner's
// reasons fetched by the policy.
void naming_failed(int16_t status) {
    check_error(kOperationError, status, 22);
}

// The partial copy of a target: a hidden name beside it, where a copy is
// written when no temporary folder is given. A copy that stops before it
// is whole (its source changed, a side was stopped, the disk is full) stays
// there, never under the target's own name; a resumed run goes on from it,
// and the next send of that target writes into it again and renames it
// into place, so no partial copy is left behind by a later success.
// Its name carries the tag of the job, so a job takes for its copy only
// what it made itself, never a user's file of a like name.
std::string partial_copy_of(const std::string& target) {
    auto form = m_get_partner_os_type() == kOsType ? vx::names::Form::kUnix : vx::names::Form::kNT;
    std::string name(vx::names::last_element(target, form));
    std::string folder = target.substr(0, target.size() - name.size());
    return folder +
           vx::platform::partial_name(name, sf_partial_tag(), vx::platform::kWideAreaPartialMark);
}

// A file rewritten while it was sent: its copy may hold blocks of both
// versions. It never stays under the target's name: a copy written in a
// temporary stays there (the target keeps what it had), a copy written in
// place moves to the partial copy's name. The file ends as a failed file,
// its context says to send it from the start (a recovery does), and with
// -error_abort (unless -skip_missing_files) the run ends with the failure;
// post_file() is not run, so the copy gets no source time and -delete
// keeps the source.
void end_changed_file(const std::string& source) {
    std::string dest = con_dest_name();
    std::string temp = con_temp_name();
    con_set_position(0);
    con_set_recover_status(kRsResend);
    save_context();
    std::string kept = temp;
    if (temp.empty()) {
        kept = partial_copy_of(dest);
        send_RENAME(dest.c_str(), kept.c_str());
        if (get_response(kMsgRenameAns) != 0) {
            err_clear_error_stack();
            kept.clear();
        }
    }
    char line[17000];
    std::snprintf(line, sizeof line,
                  "ZLANE-W-CHANGED, file '%s' changed while it was sent; its copy is incomplete "
                  "and must be sent again",
                  source.c_str());
    log_msg(line, -2);
    zlw_file_end_from_context(line + std::strlen("ZLANE-W-CHANGED, "));
    if (!kept.empty()) {
        std::snprintf(line, sizeof line,
                      "ZLANE-I-PARTIAL, the incomplete copy is kept as '%s', not as '%s'",
                      kept.c_str(), dest.c_str());
    } else {
        std::snprintf(line, sizeof line,
                      "ZLANE-W-PARTIAL, the incomplete copy '%s' could not be moved aside",
                      dest.c_str());
    }
    log_msg(line, -2);
    // A run told to pass over missing files takes its source as one that
    // may change under it: the file fails alone.
    if (qual_present(kQualErrorAbort) && !qual_present(kQualSkipMissingFiles)) {
        std::snprintf(
            line, sizeof line,
            "ZLANE-E-CHANGED, file '%s' changed while it was sent; its copy is incomplete",
            source.c_str());
        err_add_text_error(line);
        check_error(kFileError, 2, kFcSourceChanged);
    }
}

bool newer(int32_t source, int32_t target) {
    return filters_older_than(static_cast<uint32_t>(source), static_cast<uint32_t>(target));
}

// The folder below the target the file goes to: its place below the
// recursion base of a list, else its place in the tree walked.
std::string target_sub_dir(const std::string& source) {
    using vx::names::Form;
    std::string sub_dir = files_get_recursion() ? files_relative_dir() : std::string();
    std::string_view below;
    if (const char* base = qual_text(kQualListRecursionBase);
        base != nullptr &&
        vx::names::below(vx::names::tidy_root(base, Form::kUnix), source, Form::kUnix, &below))
        sub_dir = vx::names::parent_of(below, Form::kUnix);
    return sub_dir;
}

int finish_small(int probe) {
    if (probe == 2) {
        con_inc_num_files_copied();
        return 0;
    }
    return send_file_in_one_packet();
}

// Reads the answer to a small file sent in one packet and finishes it:
// the target's names, the compare check, the source's deletion, the
// context and the report. False when the answer did not come or said the
// file failed.
bool finish_one_packet(const InFlight& sent) {
    if (!get_protocol_msg(kMsgFileTransferAns, bu_net_buf(nullptr))) {
        check_error(kOperationError, 2, 1);
        return false;
    }
    const FileTransferAnsRecord& answer = msg_records().file_transfer_ans;
    if (answer.success != 1) {
        // The receiver's own cause (a full disk, a folder it may not write)
        // comes before the file's failure.
        msg_take_carried_errors();
        check_error(kOperationError, 2, 22);
        return false;
    }
    std::string target = answer.file_name ? *answer.file_name : "";
    std::string temp = answer.temp_name ? *answer.temp_name : "";
    int32_t check = answer.check;
    const std::string& source = sent.source;
    con_set_dest_filename(target.c_str());
    con_set_temporary_dest_filename(temp.c_str());
    con_add_compressed_size(std::to_string(sent.total - 1).c_str());
    if (sent.checks && (verify_get() & kVerifyCompare) && check != sent.pre_crc) {
        // The receiver's check value is of the whole file, which here is
        // the one block.
        check_error(kOperationError, 2, 10);
    }
    bool deleted = false;
    if (qual_present(kQualDelete)) {
        if (!gf_delete_plain_file(source.c_str())) {
            check_error(kFileError, 0, kFcDelete);
        } else {
            deleted = true;
        }
    }
    con_set_recover_status(kRsFileDone);
    con_file_done();
    if (command_side()) {
        pr_update_context(2);
        zlr_print_file_header(0);
        zlw_set_fraction(0, sent.length, sent.length);
        zlr_print_block(1, sent.length, sent.total - 1);
        zlr_print_file_end(4);
        char line[17000];
        if (!temp.empty()) {
            std::snprintf(line, sizeof line,
                          "ZLANE-I-RENAME, temporary output file '%s' renamed to '%s'",
                          temp.c_str(), target.c_str());
            log_msg(line, 1);
        }
        if (deleted) {
            std::snprintf(line, sizeof line, "ZLANE-I-DELETE_FILE - File '%s' deleted\n",
                          source.c_str());
            log_msg(line, 3);
        }
    } else {
        pr_update_context(2);
    }
    return true;
}

// The context's fields of the current file, kept while an earlier file
// that was sent ahead is finished in its place.
struct CurrentFile {
    std::string source, dest, temp, size, compressed, link;
    int16_t status = 0;
    int position = 0;
    int should_have = 0;

    CurrentFile()
        : source(con_source_name()),
          dest(con_dest_name()),
          temp(con_temp_name()),
          size(con_get_file_size()),
          compressed(con_get_compressed_size()),
          link(con_get_source_link()),
          status(con_get_recover_status()),
          position(con_get_position()),
          should_have(con_get_num_files_should_have()) {}
    void restore() const {
        con_set_source_filename(source.c_str());
        con_set_dest_filename(dest.c_str());
        con_set_temporary_dest_filename(temp.c_str());
        con_set_file_size(size.c_str());
        con_reset_compressed_size();
        con_add_compressed_size(compressed.c_str());
        con_set_source_link(link.c_str());
        con_set_recover_status(status);
        con_set_position(position);
        con_num_files_should_have(should_have);
    }
};

// Finishes a file sent ahead as if it were the current file: the context
// written names it and counts the files up to it, so a resumed run sends
// again the files sent after it.
void finish_in_flight(const InFlight& sent) {
    CurrentFile current;
    con_num_files_should_have(sent.should_have);
    con_set_source_filename(sent.source.c_str());
    con_set_file_size(sent.size.c_str());
    con_reset_compressed_size();
    con_set_source_link("");
    con_set_position(0);
    finish_one_packet(sent);
    current.restore();
}

// Before any other request, every small file sent ahead is answered: the
// answers arrive in order and nothing else may come between them.
// A run that ended without closing its window leaves the routine behind:
// it acts only while a window is open.
void answer_before_request(int code) {
    if (code == kMsgFileTransfer || !st().window_open) return;
    sf_finish_in_flight();
}

}  // namespace

namespace zl {

void sf_set_data_needed(int flag) {
    st().data_needed = flag;
}
int sf_get_data_needed() {
    return st().data_needed;
}
void sf_set_link_mode(int mode) {
    st().link_mode = mode;
}
int sf_get_link_mode() {
    return st().link_mode;
}

int sf_probe_mode() {
    if (!qual_present(kQualProbe)) return 0;
    if (probe_bit(kProbeFile)) return 3;
    if (probe_bit(kProbeScan)) return 2;
    return -1;
}

int sf_is_small_file() {
    int32_t limit = 0;
    if (!qual_number(kQualMaxSmallFile, &limit)) return 0;
    if (files_get_is_directory() || st().link_mode != 0) return 0;
    unsigned long long size = std::strtoull(con_get_file_size().c_str(), nullptr, 10);
    return size <= static_cast<unsigned long long>(limit) ? 1 : 0;
}

void sf_open_window(int open) {
    SendFileState& s = st();
    if (open) {
        s.in_flight.clear();
    } else {
        sf_finish_in_flight();
    }
    s.window_open = open != 0 && command_side();
    msg_set_request_hook(s.window_open ? answer_before_request : nullptr);
}

int sf_in_flight() {
    return static_cast<int>(st().in_flight.size());
}

void sf_finish_in_flight() {
    SendFileState& s = st();
    while (!s.in_flight.empty()) {
        InFlight oldest = std::move(s.in_flight.front());
        s.in_flight.pop_front();
        finish_in_flight(oldest);
    }
}

std::string sf_partial_copy_of(const std::string& target) {
    return partial_copy_of(target);
}

std::string sf_partial_tag() {
    const char* tag = std::getenv("VANTORIX_PARTIAL_TAG");
    return tag != nullptr && vx::platform::is_partial_tag(tag) ? std::string(tag) : std::string();
}

int sf_source_changed() {
    return st().source_changed ? 1 : 0;
}

int send_file() {
    st().source_changed = false;
    int probe = sf_probe_mode();
    if (probe < 0) return 1;
    bool probing = probe == 2 || probe == 3;
    std::string source = files_get_current_file_name();
    std::string source_spec = files_get_from_pattern();
    std::string target_spec = files_get_to_pattern();
    std::string sub_dir = target_sub_dir(source);
    bool directory = files_get_is_directory() != 0;
    files_clear_create_attributes();
    std::string target;
    if (con_get_recover_status() < kRsResend) {
        con_set_source_filename(source.c_str());
        con_set_position(0);
        con_reset_compressed_size();
        if (!directory) con_inc_num_files_should_have();
        con_set_file_size(files_get_file_system_len().c_str());
        if (pr_get_replace() == 3 && !pr_get_confirm() && sf_is_small_file()) {
            files_set_replace_mode(1);
            con_set_source_link("");
            return finish_small(probe);
        }
        time_t source_time = 0;
        gf_get_plain_file_modify_time(source.c_str(), &source_time);
        send_PARSE_NAME(source.c_str(), source_spec.c_str(), target_spec.c_str(),
                        sub_dir.empty() ? nullptr : sub_dir.c_str());
        unsigned char* buffer = bu_net_buf(nullptr);
        if (!get_protocol_msg(kMsgFilenameAns, buffer)) {
            if (msg_last_class() == kClassError) {
                naming_failed(msg_records().error_status);
            } else {
                check_error(kOperationError, 2, 1);
            }
            return -1;
        }
        const FilenameAnsRecord& answer = msg_records().filename_ans;
        target = answer.name ? *answer.name : "";
        bool exists = answer.exists != 0;
        int32_t target_time = answer.mtime;
        int32_t source_seconds = static_cast<int32_t>(source_time);
        int copy_mode = files_get_copy_mode();
        if (exists && ((copy_mode == 1 && !newer(source_seconds, target_time)) ||
                       (copy_mode == 2 && !filters_differ(source_seconds, target_time)))) {
            skip_filtered(directory);
            return 0;
        }
        con_set_dest_filename(target.c_str());
        if (pr_get_confirm()) {
            std::string link = con_get_source_link();
            int answer_code = pr_confirm_copy(target.c_str(), source.c_str(),
                                              link.empty() ? nullptr : link.c_str(), directory);
            if (answer_code == 1) {
                if (!directory) con_dec_num_files_should_have();
                return 0;
            }
            if (answer_code == 4) quit_run();
            if (answer_code == 3) pr_set_confirm(0);
        }
        if (exists && !directory) {
            files_set_replace_mode(0);
            int mode = pr_get_replace();
            if (mode == 99)
                mode = pr_confirm_overwrite(target.c_str(), source.c_str(), target_time,
                                            answer.size.c_str());
            bool replace = false;
            bool conditional = false;
            switch (mode) {
                case 0:
                    replace = true;
                    break;
                case 1:
                    con_dec_num_files_should_have();
                    not_replaced(target, false);
                    return 0;
                case 2:
                    not_replaced(target, false);
                    return 0;
                case 3:
                    replace = true;
                    pr_set_replace(3);
                    break;
                case 4:
                    quit_run();
                case 5:
                    pr_set_replace(5);
                    conditional = true;
                    replace = newer(source_seconds, target_time);
                    break;
                case 6:
                    pr_set_replace(6);
                    conditional = true;
                    replace = filters_differ(source_seconds, target_time);
                    break;
                case 7:
                    pr_set_replace(7);
                    con_dec_num_files_should_have();
                    not_replaced(target, false);
                    return 0;
                case 8:
                    conditional = true;
                    replace = newer(source_seconds, target_time);
                    break;
                case 9:
                    conditional = true;
                    replace = filters_differ(source_seconds, target_time);
                    break;
                default:
                    not_replaced(target, false);
                    return 0;
            }
            if (!replace) {
                files_set_replace_mode(0);
                not_replaced(target, conditional);
                skip_filtered(false);
                return 0;
            }
            files_set_replace_mode(1);
        } else if (exists && directory) {
            con_set_temporary_dest_filename("");
            con_set_recover_status(kRsDataDone);
            save_context();
            char line[17000];
            if (command_side()) {
                std::snprintf(line, sizeof line,
                              "\nZLANE-I-EXISTS, remote directory %s already exists",
                              target.c_str());
            } else {
                std::snprintf(line, sizeof line, "\nZLANE-I-EXISTS, directory %s already exists",
                              target.c_str());
            }
            log_msg(line, 3);
            if (!probing) post_file();
            return 0;
        }
        if (!directory && sf_is_small_file()) {
            con_set_source_link("");
            return finish_small(probe);
        }
        con_set_recover_status(kRsResend);
    } else {
        target = con_dest_name();
    }
    if (directory) {
        con_set_temporary_dest_filename("");
        if (!probing && !pr_create_remote_file(true)) return -1;
        check_error(kEventControl, 0, kEventOpenFile);
        con_set_recover_status(kRsDataDone);
        save_context();
        if (!probing) {
            std::string shown = command_side()
                                    ? pr_remote_name(zllg_remote_node_or_empty(), target.c_str())
                                    : target;
            char line[17000];
            std::snprintf(line, sizeof line, "\nZLANE-I-CREDIR , created directory %s",
                          shown.c_str());
            log_msg(line, 3);
            post_file();
        }
        return 0;
    }
    int link_mode = st().link_mode;
    con_set_source_link(files_get_link_target().c_str());
    // Model file.
    model_set_in_use(0);
    unsigned long long size = std::strtoull(con_get_file_size().c_str(), nullptr, 10);
    if (link_mode == 0 && qual_present(kQualModel) &&
        size > static_cast<unsigned long long>(model_get_min_size())) {
        const char* value = qual_text(kQualModel);
        bool has_value = value != nullptr && *value != '\0';
        bool opened = false;
        if (m_partner_has_feature(kFeatModelBySpec) && has_value) {
            send_PARSE_OPEN_MODEL_FILE(source.c_str(), source_spec.c_str(), value,
                                       sub_dir.empty() ? nullptr : sub_dir.c_str());
            if (get_protocol_msg(kMsgFilenameAns, bu_net_buf(nullptr)) &&
                msg_records().filename_ans.name) {
                model_set_name(msg_records().filename_ans.name->c_str());
                opened = true;
            } else {
                model_set_name(value);
                check_error(kFileError, 2, kFcModel);
            }
        } else {
            std::string name = has_value ? value : target;
            model_set_name(name.c_str());
            send_OPEN_MODEL_FILE(name.c_str());
            int16_t status = get_response(kMsgOpenAns);
            if (status != 0) {
                check_error(kFileError, status, kFcModel);
            } else {
                opened = true;
            }
        }
        if (opened) {
            char line[9000];
            std::snprintf(line, sizeof line, "ZLANE-I-OPEN_MODEL_S - Model file '%s' opened",
                          model_get_name().c_str());
            log_msg(line, 3);
            model_set_in_use(1);
        }
    }
    if (probe == 2) {
        con_inc_num_files_copied();
        return 0;
    }
    // Temporary name.
    if (const char* temp_dir = qual_text(kQualTempDir); temp_dir != nullptr && link_mode != 1) {
        send_PARSE_TEMPORARY_NAME(temp_dir);
        unsigned char* buffer = bu_net_buf(nullptr);
        if (!get_protocol_msg(kMsgFilenameAns, buffer)) {
            if (msg_last_class() == kClassError) {
                naming_failed(msg_records().error_status);
            } else {
                check_error(kOperationError, 2, 1);
            }
            return -1;
        }
        const FilenameAnsRecord& answer = msg_records().filename_ans;
        con_set_temporary_dest_filename(answer.name ? answer.name->c_str() : "");
    } else if (link_mode != 1) {
        // Without a temporary folder the copy goes under its partial name
        // beside the target and is renamed into place once whole: the
        // target keeps what it had until then, whatever stops the send.
        con_set_temporary_dest_filename(partial_copy_of(target).c_str());
    } else {
        con_set_temporary_dest_filename("");
    }
    save_context();
    // Open and create.
    if (link_mode == 1) {
        if (!pr_create_remote_link()) return -1;
    } else {
        if (pr_open_current_file(false) != 0) return -1;
        if (!pr_create_remote_file(false)) return -1;
    }
    zlr_print_file_header(0);
    bool data = st().data_needed && link_mode != 1;
    if (data) {
        std::string created = files_get_output_file_name();
        if (!con_temp_name().empty()) {
            if (!created.empty()) con_set_temporary_dest_filename(created.c_str());
        } else if (!created.empty()) {
            con_set_dest_filename(created.c_str());
        }
        zlw_start_timer();
        con_set_recover_status(kRsTargetCreated);
        save_context();
        if (send_data() == -1) return -1;
        st().source_changed = files_input_changed_since_open() != 0;
        check_error(kEventControl, 0, kEventOpenFile);
        send_CLOSE_FILE(con_get_file_size().c_str());
        int16_t status = get_response(kMsgCloseAns);
        if (status != 0) {
            check_error(kFileError, status, kFcCloseRemote);
            return -1;
        }
    }
    if (sf_source_changed()) {
        end_changed_file(source);
        return 0;
    }
    con_set_recover_status(kRsDataDone);
    save_context();
    zlr_print_file_end(!data ? 5 : (link_mode == 3 ? 6 : 4));
    post_file();
    return 0;
}

void sf_set_source_changed(int flag) {
    st().source_changed = flag != 0;
}

void sf_end_changed_file() {
    end_changed_file(con_source_name());
}

int send_file_in_one_packet() {
    bool encrypt = zls_get_line_encryption_required() != 0;
    int flags = verify_get() | (encrypt ? kVerifyCrc : 0);
    bool checks = (flags & kVerifyCrc) != 0;
    compress_use_configured_method();
    if (compress_name_has_suffix(con_source_name().c_str()))
        compress_set_current_method(kMethodStored);
    if (pr_open_current_file(false) != 0) return -1;
    unsigned char* block = bu_data_buf(nullptr);
    unsigned char* compressed = bu_compressed_buf(nullptr);
    int length = files_read_rec(block);
    if (length < 0) return -1;
    // The block is read at once; a file written between its open and that
    // read may be either version, so it gets no source time.
    bool changed_before_read = files_input_changed_since_open() != 0;
    int32_t pre_crc = 0;
    if (checks) {
        pre_crc = static_cast<int32_t>(block_crc(block, static_cast<size_t>(length)));
    }
    int total = zl_compress(block, length, compressed);
    const unsigned char* bytes = compressed;
    int sent_length = total;
    static thread_local std::vector<unsigned char> cipher_buffer(kWorkBufferSize + 64);
    unsigned char challenge[16];
    bool has_challenge = false;
    if (encrypt) {
        int index = zl_msg_next_file_key_index();
        zls_get_line_challenge(index, challenge);
        zls_calc_file_key(index);
        has_challenge = true;
        int out = 0;
        if (!zls_encrypt_block(compressed, total, cipher_buffer.data(), &out)) {
            check_error(kFileError, 2, kFcEncrypt);
            return -1;
        }
        bytes = cipher_buffer.data();
        sent_length = out;
    }
    int32_t post_crc = 0;
    if (checks) {
        post_crc = static_cast<int32_t>(block_crc(bytes, static_cast<size_t>(sent_length)));
    }
    const char* temp_dir = qual_text(kQualTempDir);
    check_error(kEventControl, 0, kEventOpenFile);
    Attributes attributes = pr_get_file_attributes(false);
    if (changed_before_read) attributes.flags &= ~(8 | 16);
    attributes.nt_attributes = static_cast<int32_t>(files_get_nt_attributes());
    gf_stamp write{};
    gf_stamp creation{};
    files_get_times(&write, &creation);
    attributes.write_low = write.low;
    attributes.write_high = write.high;
    attributes.creation_low = creation.low;
    attributes.creation_high = creation.high;
    FileTransferRequest request;
    std::string source = con_source_name();
    std::string source_spec = files_get_from_pattern();
    std::string target_spec = files_get_to_pattern();
    std::string sub_dir = target_sub_dir(source);
    request.source_file = source.c_str();
    request.source_spec = source_spec.c_str();
    request.dest_spec = target_spec.c_str();
    request.sub_dir = sub_dir.empty() ? nullptr : sub_dir.c_str();
    request.temp_name = temp_dir;
    request.name_case = files_get_name_case();
    request.verify_flags = flags;
    request.create_attributes = files_get_create_attributes();
    request.file_type = files_get_file_type();
    request.post_crc = post_crc;
    request.pre_crc = pre_crc;
    request.block = bytes;
    request.block_length = sent_length;
    request.encrypted = encrypt;
    request.length_before_encryption = std::to_string(total);
    request.challenge = has_challenge ? challenge : nullptr;
    request.attributes = attributes;
    request.new_file_mode =
        ((attributes.flags & 1) ? attributes.protection : files_get_protection()) & 0777;
    std::string partial_tag = sf_partial_tag();
    request.partial_tag = partial_tag.empty() ? nullptr : partial_tag.c_str();
    send_FILE_TRANSFER(request);
    InFlight sent;
    sent.source = source;
    sent.size = con_get_file_size();
    sent.length = length;
    sent.total = total;
    sent.pre_crc = pre_crc;
    sent.checks = checks;
    sent.should_have = con_get_num_files_should_have();
    SendFileState& s = st();
    if (!s.window_open) return finish_one_packet(sent) ? 0 : -1;
    s.in_flight.push_back(std::move(sent));
    // The context keeps naming the oldest file not yet answered, so a run
    // resumed after a crash sends again every file that may not be on the
    // target's disk.
    while (static_cast<int>(s.in_flight.size()) >= kSmallFileWindow) {
        InFlight oldest = std::move(s.in_flight.front());
        s.in_flight.pop_front();
        finish_in_flight(oldest);
    }
    return 0;
    return 0;
}

}  // namespace zl
