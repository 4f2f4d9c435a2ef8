// The report and log file.
#include "local/report.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "frame/module_frame.h"
#include "images/zl_monitor.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/zl_interactive.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "transfer/model.h"
#include "transfer/snd_file.h"
#include "wire/messages.h"

namespace {

using namespace zl;

constexpr int kBlock = 64512;

struct ReportState {
    int report = 0;
    int screen_level = 3;
    FILE* log = nullptr;
    std::string log_name;
    bool has_log_name = false;
    int log_level = 3;
    int quiet = 0;
    ~ReportState() {
        if (log != nullptr) std::fclose(log);
    }
};

ZL_MODULE_FRAME(zlr, ReportState)

ReportState& st() {
    static thread_local ReportState fallback;
    ReportState* s = zlr_local_vars();
    return s != nullptr ? *s : fallback;
}

int level_of(const char* keyword) {
    if (keyword == nullptr) return 3;
    if (strcasecmp(keyword, "full") == 0) return 3;
    if (strcasecmp(keyword, "summary") == 0) return 2;
    if (strcasecmp(keyword, "log") == 0) return 1;
    if (strcasecmp(keyword, "total") == 0) return 0;
    return 3;
}

std::string now_text() {
    zltime now{};
    get_system_time(&now);
    char text[ZL_ASCII_SIZE] = {};
    conv_zephlane_to_ascii(&now, text);
    str_remove_nl(text);
    return text;
}

std::string time_text(const zltime& time) {
    char text[ZL_ASCII_SIZE] = {};
    conv_zephlane_to_ascii(&time, text);
    str_remove_nl(text);
    return text;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...) {
    char buffer[10000];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

unsigned long long count_of(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 10);
}

bool daemon_side() {
    return m_get_side() == kSideDaemon;
}

std::string with_link(const std::string& name) {
    std::string link = con_get_source_link();
    return link.empty() ? name : name + "->" + link;
}

void banner(const char* kind, const char* command, const char* original) {
    if (!zlr_active(3)) return;
    zlr_print(format("\n####### Zephlane %s at %s ( pid = %d ) #######\n", kind, now_text().c_str(),
                     static_cast<int>(getpid()))
                  .c_str(),
              3);
    if (m_get_job_unique_id() != 0)
        zlr_print(format("ZLANE-I-JOBID, batch job id is %d\n", m_get_job_unique_id()).c_str(), 3);
    if (qual_present(kQualVerify))
        zlr_print(format("ZLANE-I-VER, Verify level for this operation is \"%s\".\n",
                         qual_text_or(kQualVerify, ""))
                      .c_str(),
                  3);
    std::string hidden = command != nullptr ? zl_hidden(command) : std::string();
    if (std::strcmp(kind, "started") == 0) {
        zlr_print((hidden + "\n").c_str(), 3);
    } else if (std::strcmp(kind, "continued") == 0) {
        zlr_print(("ZLANE-I-CONTCMD, continuing execution of :" + hidden + "\n").c_str(), 3);
    } else {
        std::string old = original != nullptr ? zl_hidden(original) : std::string();
        zlr_print((hidden + "\n").c_str(), 3);
        zlr_print(("ZLANE-I-CMD_LINE, original command was : " + old + "\n").c_str(), 3);
    }
    zlr_print("Vantorix transfer engine 0.46", 3);
    zlr_print("       **********      Zephlane  Statistics      **********\n", 3);
}

}  // namespace

namespace zl {

void zlr_reset() {
    ReportState& s = st();
    s.report = 0;
    s.screen_level = 3;
    s.log_level = 3;
    s.quiet = 0;
    if (s.log != nullptr) {
        dbg_set_debug_output(nullptr);
        std::fclose(s.log);
    }
    s.log = nullptr;
}

void zlr_close() {
    ReportState& s = st();
    if (s.log != nullptr) {
        dbg_set_debug_output(nullptr);
        std::fclose(s.log);
    }
    s.log = nullptr;
    s.log_name.clear();
    s.has_log_name = false;
    zlr_reset();
}

int zlr_open_log(const char* name, const char* mode) {
    ReportState& s = st();
    if (s.log != nullptr) {
        dbg_set_debug_output(nullptr);
        std::fclose(s.log);
    }
    s.log = nullptr;
    s.has_log_name = name != nullptr;
    s.log_name = name != nullptr ? name : "";
    if (name == nullptr) {
        new_dbg_str(ZLFLOW, "zlr() - no log file requested\n");
        return 1;
    }
    new_dbg_str(ZLFLOW, "zlr() - requested to open log file <%s> mode <%s>\n", name, mode);
    bool append = mode != nullptr && mode[0] == 'a';
    int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0), 0600);
    FILE* file = nullptr;
    if (fd >= 0) {
        // Readers may share the log; another writer may not.
        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &request) != 0) {
            ::close(fd);
            fd = -1;
        } else if (!append && ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) file = ::fdopen(fd, append ? "a" : "w");
    if (file == nullptr) {
        if (fd >= 0) ::close(fd);
        check_error(kOperationError, -1, 18);
        new_dbg_str(ZLFLOW, "zlr() - no log will be in use\n");
        con_set_report_filename("");
        return 1;
    }
    s.log = file;
    new_dbg_str(ZLFLOW, "zlr() - file handle <%x>\n", fd);
    new_dbg_str(ZLFLOW, "zlr() - log will be in sent to <%s>\n", name);
    con_set_report_filename(name);
    dbg_set_debug_output(file);
    return 1;
}

const char* zlr_get_log_name() {
    ReportState& s = st();
    return s.has_log_name ? s.log_name.c_str() : nullptr;
}

void zlr_set_log_level(int level) {
    st().log_level = level != -1 ? level : level_of(qual_text(kQualLogFormat));
}

void zlr_set_report_level(int level) {
    st().screen_level = level != -1 ? level : level_of(qual_text(kQualFormatReport));
}

int zlr_get_report_level() {
    return st().screen_level;
}

void zlr_set_report(int flag) {
    st().report = flag;
    if (flag) {
        new_dbg_str(ZLFLOW, "zlr() - report set to on\n");
        zlr_set_report_level(-1);
    } else {
        new_dbg_str(ZLFLOW, "zlr() - report set to off\n");
    }
}

int zlr_get_report() {
    return st().report;
}

void zlr_set_quiet(int flag) {
    st().quiet = flag;
}

int zlr_get_quiet() {
    return st().quiet;
}

int zlr_active(int level) {
    ReportState& s = st();
    return (s.report && s.screen_level >= level) || (s.log != nullptr && s.log_level >= level) ? 1
                                                                                               : 0;
}

int zlr_should_report(int level) {
    ReportState& s = st();
    return (s.screen_level >= level && s.quiet == 0) || s.log_level >= level ? 1 : 0;
}

int zlr_print(const char* text, int level) {
    zlr_print_screen(text, level);
    zlr_print_log(text, level);
    return 1;
}

int zlr_print_screen(const char* text, int level) {
    ReportState& s = st();
    if (s.quiet || m_get_job_unique_id() != 0) return 1;
    if (level != -2 && (!s.report || level > s.screen_level)) return 0;
    if (zli_prompts_off()) {
        zlw_report_text(text);
    } else {
        std::printf("%s\n", text != nullptr ? text : "");
        std::fflush(stdout);
    }
    return 1;
}

int zlr_print_log(const char* text, int level) {
    ReportState& s = st();
    if (s.log == nullptr || (level != -2 && level > s.log_level)) return 0;
    std::fprintf(s.log, "%s\n", text != nullptr ? text : "");
    std::fflush(s.log);
    return 1;
}

void zlr_print_start_header(const char* command) {
    banner("started", command, nullptr);
}

void zlr_print_continue_header(const char* command) {
    banner("continued", command, nullptr);
}

void zlr_print_recover_header(const char* command, const char* original) {
    banner("recovering", command, original);
}

void zlr_print_file_header(int type) {
    std::string source = with_link(con_source_name());
    std::string output = con_dest_name();
    if (type == 1 || type == 2) output = with_link(output);
    std::string temp = con_temp_name();
    zl_mon_file_start(source.c_str(), output.c_str(), con_get_file_size().c_str());
    bool active = zlr_active(0) != 0;
    if (!active && !zli_prompts_off()) return;
    if (daemon_side()) {
        if (active) send_REPORT(static_cast<int16_t>(type));
        return;
    }
    if (m_get_mode() == kModeMaster) {
        output = pr_remote_name(zllg_remote_node_or_empty(), output.c_str());
    } else {
        source = pr_remote_name(zllg_remote_node_or_empty(), source.c_str());
    }
    zlw_file_start(source.c_str(), output.c_str(), temp.empty() ? nullptr : temp.c_str(),
                   model_get_name().empty() ? nullptr : model_get_name().c_str(), 1,
                   con_get_file_size().c_str());
    if (active && zlr_should_report(2)) {
        zlr_print(format("\nSource  File name : %s ", source.c_str()).c_str(), 2);
        zlr_print(format("Target File name : %s ", output.c_str()).c_str(), 2);
        if (!temp.empty())
            zlr_print(format("Temporary output file : %s ", temp.c_str()).c_str(), 2);
    }
    if (type != 1 && zlr_should_report(2)) {
        zltime start{};
        con_get_current_start_time(&start);
        zlr_print(format("Transfer started at : %s", time_text(start).c_str()).c_str(), 2);
        std::string size = con_get_file_size();
        int mode = m_get_mode();
        if (mode == kModeMaster || (mode == kModeSlave && m_get_partner_system_type() != 1)) {
            zlr_print(format("File size : %s bytes\n", size.c_str()).c_str(), 2);
        } else {
            unsigned long long blocks = (count_of(size) + 511) / 512;
            zlr_print(format("File size : %llu Blocks\n", blocks).c_str(), 2);
        }
    }
    if (zlr_should_report(3)) {
        if (zls_get_line_encryption_required())
            zlr_print("ZLANE-I-DATRENC , file data is transferred in encrypted form\n", 3);
        zlr_print("Position    %Completed   Block-size   Compressed-size   Ratio", 3);
        zlr_print("========== ============ ============ ================= ===========", 3);
    }
}

void zlr_print_block(int position, int block_size, int compressed_size) {
    if (!zlr_active(0) && !zli_prompts_off()) return;
    unsigned long long size = count_of(con_get_file_size());
    int percent = 100;
    double ratio = 1.0;
    bool model = compressed_size == 0;
    int shown = model ? 12 : compressed_size;
    if (size != 0) {
        unsigned long long done = static_cast<unsigned long long>(position - 1) * kBlock +
                                  static_cast<unsigned>(block_size);
        unsigned long long p = done * 100 / size;
        percent = p > 100 ? 100 : static_cast<int>(p);
        ratio = shown != 0 ? static_cast<double>(block_size) / shown : 1.0;
    }
    if (zlr_active(3)) {
        std::string line = model ? format("%-11d    %-11d%-13d%-17d1:%-7.2f *M*", position, percent,
                                          block_size, 12, ratio)
                                 : format("%-11d    %-11d%-13d%-17d1:%.2f", position, percent,
                                          block_size, compressed_size, ratio);
        zlr_print(line.c_str(), 3);
    }
    if (size != 0) zl_mon_packet_sent(position, percent, block_size, shown, ratio);
}

void zlr_print_file_end(int type) {
    if (daemon_side()) {
        send_REPORT(static_cast<int16_t>(type));
        return;
    }
    std::string source = with_link(con_source_name());
    std::string temp = con_temp_name();
    std::string dest = con_dest_name();
    // A copy made in its partial copy is named by the name it is put under.
    std::string output = !temp.empty() && temp != sf_partial_copy_of(dest) ? temp : dest;
    if (type == 6) output = with_link(output);
    bool remote_source = m_get_mode() == kModeSlave;
    const char* node = zllg_remote_node_or_empty();
    std::string shown_source = remote_source ? pr_remote_name(node, source.c_str()) : source;
    std::string shown_output = remote_source ? output : pr_remote_name(node, output.c_str());
    unsigned long long a = count_of(con_get_file_size());
    unsigned long long b = count_of(con_get_compressed_size());
    zl_mon_file_end(source.c_str());
    zlw_file_end(source.c_str(), output.c_str(), 1, nullptr);
    if (zlr_active(1)) {
        if (type == 5) {
            zlr_print(format("ZLANE-S-LINK_COPIED, symbolic link '%s' Zephlaned to symbolic link "
                             "'%s'",
                             shown_source.c_str(), shown_output.c_str())
                          .c_str(),
                      1);
        } else {
            if (zlr_should_report(3))
                zlr_print("========== ============ ============ ================= ===========", 3);
            std::string size_text = zlr_pad(std::to_string(a), 13);
            std::string comp_text = zlr_pad(std::to_string(b), 17);
            if (zlr_should_report(3)) {
                double ratio = a != b && b != 0 ? static_cast<double>(a) / b : 1.0;
                if (b == 0 && a != 0) {
                    zlr_print(format("Total:         %-11d%s%s\n", 100, size_text.c_str(),
                                     " Complete file written from model file")
                                  .c_str(),
                              3);
                } else {
                    zlr_print(format("Total:         %-11d%s%s1:%.2f\n", 100, size_text.c_str(),
                                     comp_text.c_str(), ratio)
                                  .c_str(),
                              3);
                }
            }
            zlr_print(format("ZLANE-S-FILE_COPIED, file '%s' Zephlaned to file '%s' ( %s Bytes )",
                             shown_source.c_str(), shown_output.c_str(), size_text.c_str())
                          .c_str(),
                      1);
            if (zlr_should_report(2)) {
                zltime start{};
                con_get_current_start_time(&start);
                zlr_print(format("\nTransfer started at : %s", time_text(start).c_str()).c_str(),
                          2);
                zlr_print(format("Transfer ended at : %s", now_text().c_str()).c_str(), 2);
            }
        }
    }
    if (!st().report && m_get_job_unique_id() == 0) {
        std::string line =
            type == 5
                ? format(
                      "ZLANE-S-LINK_COPIED, symbolic link '%s' Zephlaned to symbolic link "
                      "'%s'",
                      shown_source.c_str(), shown_output.c_str())
                : format("ZLANE-S-FILE_COPIED, file '%s' Zephlaned to file '%s' ( %llu Bytes )",
                         shown_source.c_str(), shown_output.c_str(), a);
        zlr_print_screen(line.c_str(), -2);
    }
}

void zlr_print_termination_statistics() {
    if (daemon_side()) {
        if (zlr_active(0)) send_REPORT(7);
        return;
    }
    int copied = con_get_num_files_copied();
    int filtered = con_get_num_files_filtered();
    int failed = con_get_num_files_should_have() - copied;
    int total = copied + filtered + failed;
    if (total == 0) return;
    if (zlr_active(0)) {
        zlr_print("\nZephlane termination statistics report: \n", 0);
        zlr_print(format("ZLANE-I-FILESUMM - %d file(s) were processed by Zephlane", total).c_str(),
                  0);
        bool probe = qual_present(kQualProbe);
        const char* fmt =
            copied == 1
                ? (probe ? "\t%d file would have been transferred.\n\t%d file(s) were filtered by "
                           "modification dates.\n\t%d file(s) failed.\n"
                         : "\t%d file has been transferred.\n\t%d file(s) were filtered by "
                           "modification dates.\n\t%d file(s) failed.\n")
                : (probe ? "\t%d file(s) would have been transferred.\n\t%d file(s) were filtered "
                           "by modification dates.\n\t%d file(s) failed.\n"
                         : "\t%d file(s) have been transferred.\n\t%d file(s) were filtered by "
                           "modification dates.\n\t%d file(s) failed.\n");
        char line[400];
        std::snprintf(line, sizeof line, fmt, copied, filtered, failed);
        zlr_print(line, 0);
        zltime start{};
        con_get_original_start_time(&start);
        zlr_print(format("Zephlane originally started at : %s", time_text(start).c_str()).c_str(),
                  0);
        zlr_print(format("Zephlane ended at              : %s", now_text().c_str()).c_str(), 0);
    }
    zl_mon_transfer_end(copied, filtered, failed);
}

std::string zlr_set_final_message() {
    if (qual_present(kQualProbe)) {
        err_set_error(kZlProbeOk, qual_text_or(kQualProbe, ""));
    } else {
        err_set_error(kZlFinished);
    }
    std::string text = err_get_error_msg();
    pr_log_error_stack();
    return text;
}

void zlr_print_ssl_session(const char* cipher) {
    std::string line = format("ZLANE-I-SSLSESS, this session is SSL activated using: %s\n",
                              cipher != nullptr ? cipher : "*NULL*");
    if (zlr_should_report(3)) zlr_print(line.c_str(), 3);
    zl_mon_client_msg(line.c_str());
}

std::string zlr_pad(const std::string& text, int width) {
    if (static_cast<int>(text.size()) >= width) return text;
    return text + std::string(static_cast<size_t>(width) - text.size(), ' ');
}

}  // namespace zl
