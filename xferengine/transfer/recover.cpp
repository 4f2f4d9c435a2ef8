// Recovery of interrupted files and the positioning of a run.
#include "transfer/recover.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/block_crc.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/iter.h"
#include "core/m_type.h"
#include "core/verify.h"
#include "frame/module_frame.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/report.h"
#include "session/login.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "transfer/model.h"
#include "transfer/post_file.h"
#include "transfer/snd_data.h"
#include "transfer/snd_file.h"
#include "wire/buffers.h"
#include "wire/messages.h"

namespace {

using namespace zl;

constexpr int kBlock = 64512;

// The running check values of one file: prefix[k] is the CRC-32 of its
// first k blocks. The analysis steps back a block at a time; each side reads
// the file once and answers every later step from here.
struct CrcCache {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec mtime {};
    std::vector<uint32_t> prefix;
    bool complete = false;  // the file ended before the blocks asked for
};

struct RecoverState {
    int mode = -1;
    CrcCache cache;
};

ZL_MODULE_FRAME(recover, RecoverState)

RecoverState& st() {
    static thread_local RecoverState fallback;
    RecoverState* s = recover_local_vars();
    return s != nullptr ? *s : fallback;
}

int mode_of(const char* value) {
    if (value == nullptr) return -1;
    if (strcasecmp(value, "recover") == 0 || strcasecmp(value, "normal") == 0) return 0;
    if (strcasecmp(value, "restart") == 0) return 1;
    if (strcasecmp(value, "skip") == 0) return 2;
    if (strcasecmp(value, "force") == 0) return 3;
    return -1;
}

bool same_file(const CrcCache& cache, const std::string& name, const struct stat& facts) {
    return cache.name == name && cache.device == facts.st_dev && cache.inode == facts.st_ino &&
           cache.size == facts.st_size && cache.mtime.tv_sec == facts.st_mtim.tv_sec &&
           cache.mtime.tv_nsec == facts.st_mtim.tv_nsec;
}

// The CRC-32 of the first `blocks` blocks of a file; -1 when it cannot be
// read.
int calc_prefix(const std::string& name, int blocks, int32_t* crc) {
    RecoverState& s = st();
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err_add_system_error(0);
        return -1;
    }
    struct stat facts {};
    if (fstat(fd, &facts) != 0) {
        ::close(fd);
        return -1;
    }
    CrcCache& cache = s.cache;
    if (!same_file(cache, name, facts)) {
        cache = CrcCache{};
        cache.name = name;
        cache.device = facts.st_dev;
        cache.inode = facts.st_ino;
        cache.size = facts.st_size;
        cache.mtime = facts.st_mtim;
        cache.prefix.push_back(0);  // the CRC of nothing
    }
    if (blocks < static_cast<int>(cache.prefix.size()) || cache.complete) {
        ::close(fd);
        int index = blocks < static_cast<int>(cache.prefix.size())
                        ? blocks
                        : static_cast<int>(cache.prefix.size()) - 1;
        *crc = static_cast<int32_t>(cache.prefix[static_cast<size_t>(index)]);
        new_dbg_str(ZLRECOVER, "pr_calc_crc() - crc - %d\n", *crc);
        return 0;
    }
    // Continue from the last block known.
    uint32_t value_so_far = 0;
    std::vector<unsigned char> buffer(kBlock);
    // The running value of the prefix is rebuilt by reading again from the
    // start of the first unknown block; earlier prefixes stay cached.
    off_t offset = 0;
    size_t known = cache.prefix.size() - 1;
    for (size_t k = 0; k < static_cast<size_t>(blocks); ++k) {
        ssize_t got = ::pread(fd, buffer.data(), kBlock, offset);
        if (got < 0) {
            err_add_system_error(0);
            ::close(fd);
            return -1;
        }
        value_so_far = block_crc_continue(value_so_far, buffer.data(), static_cast<size_t>(got));
        uint32_t value = value_so_far;
        if (k >= known) cache.prefix.push_back(value);
        offset += got;
        if (got < kBlock) {
            cache.complete = true;
            break;
        }
    }
    ::close(fd);
    int index = blocks < static_cast<int>(cache.prefix.size())
                    ? blocks
                    : static_cast<int>(cache.prefix.size()) - 1;
    *crc = static_cast<int32_t>(cache.prefix[static_cast<size_t>(index)]);
    new_dbg_str(ZLRECOVER, "pr_calc_crc() - crc - %d\n", *crc);
    return 0;
}

std::string bytes_text(unsigned long long value) {
    return std::to_string(value);
}

}  // namespace

namespace zl {

void recover_mode() {
    RecoverState& s = st();
    int mode = s.mode;
    if (const char* type = qual_text(kQualRecoverType)) {
        int m = mode_of(type);
        if (m >= 0) mode = m;
    }
    if (qual_present(kQualRecover) && qual_given_with_value(kQualRecover)) {
        int m = mode_of(qual_text(kQualRecover));
        if (m >= 0) mode = m;
    }
    if (qual_present(kQualSkip)) mode = 2;
    if (qual_present(kQualForce)) mode = 3;
    s.mode = mode;
}

int get_recover_mode() {
    return st().mode;
}

void set_recover_mode(int mode) {
    st().mode = mode;
}

bool recover_mode_is_force() {
    return st().mode == 3;
}

int recover_file(int) {
    new_dbg_str(ZLRECOVER, "recover_file() \n");
    int status = con_get_recover_status();
    std::string source = con_source_name();
    std::string dest = con_dest_name();
    std::string temp = con_temp_name();
    std::string target = temp.empty() ? dest : temp;
    if (status == kRsResend) return 1;
    if (status >= kRsTranslated) return post_file();
    if (pr_open_current_file(false) != 0) return 0;
    if (status != kRsTargetCreated) {
        log_msg("\nZLANE-I-ANALYZE_START, starting partial target file analyze ...", -2);
        zlw_recover_start(source.c_str(), dest.c_str(), temp.c_str());
        int n = con_get_position();
        while (n > 0) {
            new_dbg_str(ZLRECOVER, "recover_file(): position - %d \n", n);
            send_calc_crc(target.c_str(), n, nullptr, zls_get_line_encryption_required());
            int32_t source_crc = 0;
            if (pr_calc_crc(source.c_str(), n, &source_crc) == -1)
                check_error(kOperationError, 2, 5);
            if (!get_protocol_msg(kMsgCrc, bu_net_buf(nullptr))) {
                check_error(kOperationError, 2, 1);
                zlr_print_file_header(0);
                return 1;
            }
            const Records& r = msg_records();
            if (r.crc_status == -1) {
                check_error(kOperationError, 2, 6);
                con_set_position(0);
                con_set_recover_status(kRsResend);
                break;
            }
            new_dbg_str(ZLRECOVER, "source_crc - %d , dest_crc - %d \n", source_crc, r.crc_value);
            if (source_crc == r.crc_value) {
                unsigned long long bytes = static_cast<unsigned long long>(n) * kBlock;
                unsigned long long size = std::strtoull(con_get_file_size().c_str(), nullptr, 10);
                if (bytes > size) bytes = size;
                char line[400];
                std::snprintf(line, sizeof line,
                              "ZLANE-I-ANAL_OK, first %s bytes of target file match source file\n",
                              bytes_text(bytes).c_str());
                std::string text = line;
                if (zls_encryption_in_effect())
                    text += "ZLANE-I-DATRENC , file data is transferred in encrypted form\n\n";
                log_msg(text.c_str(), 2);
                break;
            }
            check_error(kOperationError, 2, 7);
            con_set_position(n - 1);
            char line[400];
            std::snprintf(line, sizeof line, "%s%s%s bytes of file\n", "ZLANE-I-",
                          "RESET, reanalyzing first ",
                          bytes_text(static_cast<unsigned long long>(n - 1) * kBlock).c_str());
            log_msg(line, -2);
            n = con_get_position();
        }
    }
    if (con_get_recover_status() == kRsResend) {
        zlr_print_file_header(0);
        return 1;
    }
    int n = con_get_position();
    send_OPEN_FILE(target.c_str(), n, verify_get());
    int16_t answer = get_response(kMsgOpenAns);
    if (answer != 0) {
        check_error(kFileError, answer, kFcOpenExisting);
        return 0;
    }
    files_set_position(n);
    new_dbg_str(ZLRECOVER, "after positioning on %d \n", n);
    model_set_in_use(0);
    if (qual_present(kQualModel)) {
        const char* value = qual_text(kQualModel);
        std::string name = value != nullptr && *value != '\0' ? value : dest;
        send_OPEN_MODEL_FILE(name.c_str());
        int16_t model_answer = get_response(kMsgOpenAns);
        if (model_answer != 0) {
            model_set_name(name.c_str());
            check_error(kFileError, model_answer, kFcModel);
        } else {
            char line[9000];
            std::snprintf(line, sizeof line, "ZLANE-I-OPEN_MODEL_S - Model file '%s' opened",
                          name.c_str());
            log_msg(line, 3);
            model_set_in_use(1);
        }
    }
    zlr_print_file_header(0);
    sf_set_source_changed(0);
    if (send_data() == -1) return 0;
    // The kept part was checked against the source as it is now; the rest
    // must not change while it goes either.
    bool changed = files_input_changed_since_open() != 0;
    check_error(kEventControl, 0, kEventOpenFile);
    send_CLOSE_FILE(con_get_file_size().c_str());
    int16_t close_answer = get_response(kMsgCloseAns);
    if (close_answer != 0) {
        check_error(kFileError, close_answer, kFcCloseRemote);
        return 0;
    }
    if (changed) {
        sf_set_source_changed(1);
        sf_end_changed_file();
        return 0;
    }
    con_set_recover_status(kRsDataDone);
    pr_update_context(2);
    zlr_print_file_end(sf_get_link_mode() == 3 ? 6 : 4);
    return post_file();
}

void slave_calc_crc() {
    new_dbg_str(ZLSLAVE, "slave() : got CALC_CRC_REQ \n");
    const Records& r = msg_records();
    std::string name = r.calc_name ? *r.calc_name : "";
    if (zls_check_object(name.c_str(), 3, 1) != 1 || !zls_filter(name.c_str(), 3) ||
        !zls_check_received_file(zl_msg_next_file_key_index())) {
        send_CRC(-1, -1, zls_get_line_encryption_required());
        return;
    }
    if (m_get_side() == kSideCommand) zlw_file_start_from_context();
    int32_t crc = 0;
    int result = pr_calc_crc(name.c_str(), r.calc_position, &crc);
    new_dbg_str(ZLSLAVE, "slave(): calculated crc for position %d is %d \n", r.calc_position, crc);
    send_CRC(static_cast<int16_t>(result), crc, zls_get_line_encryption_required());
}

int pr_parse_source_filespec() {
    new_dbg_str(ZLRECOVER, "pr_parse_source_filespec(): \n");
    char* parameter = nullptr;
    cli_get_string_value(kParamSource, 'P', &parameter);
    std::string spec;
    if (parameter != nullptr) {
        std::vector<char> out(std::strlen(parameter) + 1);
        gf_extract_remote_filespec(parameter, out.data());
        spec = out.data();
    }
    if (const char* prefix = qual_text(kQualDirectoryPrefix); prefix != nullptr) {
        std::string joined = prefix;
        if (joined.empty() || joined.back() != '/') joined += '/';
        size_t start = 0;
        while (start < spec.size() && (spec[start] == '/' || spec[start] == '\\')) ++start;
        spec = joined + spec.substr(start);
    }
    int kind = 0;
    int rc = files_check_filespec(spec.c_str(), 1, &kind);
    new_dbg_str(ZLRECOVER, "end of pr_parse_source_filespec(): rc = %d\n", rc);
    return rc;
}

int pr_main_loop_needed() {
    int status = con_get_recover_status();
    new_dbg_str(ZLRECOVER, "pr_main_loop_needed(): status is %d \n", status);
    if (status < kRsAllSent) return 1;
    if (status <= kRsRemotePostDone) return 0;
    if (status == kRsComplete) {
        err_set_delete_context(1);
        err_set_no_recover(2);
        check_error(kEventControl, 0, 0);
    }
    return 1;
}

int pr_skip_to_first(int* resuming) {
    std::string resume = con_source_name();
    *resuming = resume.empty() ? 0 : 1;
    std::vector<char> item(8192);
    for (;;) {
        if (!iterator_next(item.data(), item.size())) {
            if (resume.empty()) {
                new_dbg_str(ZLRECOVER, "pr_skip_to_first() - no files found \n");
            } else {
                check_error(kFileError, 2, kFcRecoverFile);
            }
            return 0;
        }
        std::vector<char> local(std::strlen(item.data()) + 1);
        gf_extract_remote_filespec(item.data(), local.data());
        files_set_from_pattern(local.data());
        files_set_org_from_pattern(local.data());
        if (files_get_recursion() == 1 || files_get_recursion() == 2)
            log_msg("ZLANE-I-TREE, building directory tree list", 2);
        files_init_search();
        if (!resume.empty()) files_find_directory(resume.c_str());
        while (files_next_file()) {
            if (!resume.empty()) {
                int equal = 0;
                gf_compare_file_names(files_get_current_file_name(), resume.c_str(), &equal);
                if (!equal) continue;
            }
            new_dbg_str(ZLRECOVER, "skip_to_first(): positioned on file %s \n",
                        files_get_current_file_name());
            if (!resume.empty()) {
                int changed = 0;
                return check_if_file_size_changed(files_get_current_file_name(), &changed);
            }
            con_set_source_filename(files_get_current_file_name());
            con_set_recover_status(kRsFileChosen);
            con_set_position(0);
            con_reset_compressed_size();
            pr_update_context(2);
            return 1;
        }
    }
}

int check_if_file_size_changed(const char* name, int* changed) {
    new_dbg_str(ZLRECOVER, "check_if_file_size_changed() - ENTRY.\n");
    *changed = 0;
    char size_text[GF_SIZE_TEXT_SIZE] = {};
    if (!gf_get_plain_file_size(name, size_text)) return 1;
    unsigned long long current = std::strtoull(size_text, nullptr, 10);
    unsigned long long recorded = std::strtoull(con_get_file_size().c_str(), nullptr, 10);
    unsigned long long reached = static_cast<unsigned long long>(con_get_position()) * kBlock;
    if (current != recorded) {
        con_set_file_size(size_text);
        if (m_get_side() == kSideDaemon) send_UPDATE_CONTEXT();
        if (current < recorded) {
            *changed = 1;
            if (reached > current) {
                con_set_position(static_cast<int>(current / kBlock));
                new_dbg_str(ZLRECOVER, "check_if_file_size_changed() - Position is set to: <%ld>\n",
                            static_cast<long>(current / kBlock));
            }
        }
    }
    return 1;
}

void pr_recovery_needed(int* recover, int* send) {
    int status = con_get_recover_status();
    *recover = 0;
    *send = 0;
    if (status == kRsFileChosen) {
        *send = 1;
        return;
    }
    if (status >= kRsFileDone && status <= kRsRemotePostDone) return;
    if (status == kRsComplete) {
        pr_main_loop_needed();
        return;
    }
    if (get_recover_mode() != 2) {
        *recover = 1;
        return;
    }
    char line[9000];
    std::snprintf(line, sizeof line, "ZLANE-I-SKIP_FILE, file '%s' skipped during recovery",
                  con_source_name().c_str());
    log_msg(line, -2);
}

int pr_calc_crc(const char* name, int blocks, int32_t* crc) {
    if (name == nullptr || crc == nullptr) return -1;
    return calc_prefix(name, blocks, crc);
}

int pr_verify(const char* name, int32_t* crc) {
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err_add_system_error(0);
        return -1;
    }
    uint32_t value = 0;
    std::vector<unsigned char> buffer(kBlock);
    bool any = false;
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), kBlock);
        if (got < 0) {
            err_add_system_error(0);
            ::close(fd);
            return -1;
        }
        if (got == 0) break;
        value = block_crc_continue(value, buffer.data(), static_cast<size_t>(got));
        any = true;
    }
    ::close(fd);
    *crc = any ? static_cast<int32_t>(value) : 0;
    new_dbg_str(ZLRECOVER, "pr_verify(): crc is %d \n", *crc);
    return 0;
}

}  // namespace zl
