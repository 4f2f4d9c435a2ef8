// The satellite's answers to the inquiry, read line by line into job.cf,
// and the transfer-engine command that carries the inquiry to satellites
// older than 2.002.
#include <keytables.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "run/support_articles.h"
#include "stages/stage2_state.h"

namespace jobengine {

namespace {

// Answer lines are read whole; a line longer than this is not an answer.
constexpr size_t kLongestAnswerLine = 64 * 1024;
constexpr const char* kRefusedArticle = "/html/support/kb/faq/faq_019.html";

enum class ReadResult { kLine, kEnd, kTooLong };

ReadResult read_answer_line(FILE* file, std::string* line) {
    line->clear();
    int c;
    while ((c = fgetc(file)) != EOF && c != '\n') {
        if (line->size() >= kLongestAnswerLine) return ReadResult::kTooLong;
        line->push_back(static_cast<char>(c));
    }
    if (c == EOF && line->empty()) return ReadResult::kEnd;
    while (!line->empty() && strchr("\r ", line->back())) line->pop_back();
    return ReadResult::kLine;
}

bool os_kind(conf_handle* job, const std::string& line) {
    stage2().remote_is_windows_nt = line.compare(0, 10, "Windows NT") == 0;
    // Between two Unix hosts names compare case-sensitively ("Unix"); any
    // other pair works across platforms.
    bool both_unix = line == "Unix";
    return write_text(job, jcf::kRemoteOS, line) &&
           write_text(job, jcf::kLocalOS, get_local_platform_name()) &&
           write_text(job, jcf::kWorkingMode, both_unix ? "Unix" : "Cross");
}

bool installation_directory(conf_handle* job, std::string value, const char* guest_line) {
    if (!value.empty() && value.back() == '\\') value.pop_back();
    if (value.empty() || value == "ERR") {
        core_report_line("%s", guest_line);
        report_reference(kRefusedArticle);
        core_report_newline();
        return false;
    }
    if (!write_text(job, jcf::kRemoteVantorixDir13, value)) return false;
    if (!is_report_reduced())
        core_report_text("Satellite installation directory is <%s>\n", value.c_str());
    return true;
}

// The architecture digit: the advanced file-system type and the OS line.
bool architecture_digit(conf_handle* job, const std::string& line, const char* unix_text,
                        bool report = true) {
    char digit = line.empty() ? '\0' : line[0];
    const char* text = nullptr;
    int advanced = -1;
    switch (digit) {
        case '\0':
            advanced = 0;
            break;
        case '2':
            advanced = 0, text = "Satellite Operating System is Windows NT\n";
            break;
        case '3':
            advanced = 1, text = "Satellite Operating System is Windows 2000\n";
            break;
        case '4':
            advanced = 0, text = unix_text;
            break;
        case '5':
            advanced = 1, text = unix_text;
            break;
        default:
            break;
    }
    if (advanced >= 0 && !write_bool(job, jcf::kSatelliteGotAdvancedFSType, advanced == 1))
        return false;
    if (report && text && !is_report_reduced()) core_report_text("%s", text);
    return true;
}

bool version_number(conf_handle* job, const std::string& line) {
    if (line.empty() || line == "ERR") return true;
    return write_int(job, jcf::kRemoteVantorixVersion, atoi(line.c_str()));
}

bool text_unless_error(conf_handle* job, int32_t key, const std::string& line) {
    if (line.empty() || line == "ERR") return true;
    return write_text(job, key, line);
}

bool connection_server_os_line(conf_handle* job) {
    if (is_report_reduced()) return true;
    std::string text;
    if (satellite_os_version_text(job, &text))
        core_report_text("Satellite Operating System is %s\n", text.c_str());
    else
        core_report_text("Failed to analyze Satellite Operating System type <%s>\n",
                         error_text().c_str());
    return true;
}

class AnswerFile {
  public:
    ~AnswerFile() {
        if (file_) fclose(file_);
    }
    bool open(const char* path) {
        file_ = gf_noninheritfopen(path, "r");
        if (!file_) {
            core_report_line("Error opening results file\n");
            return false;
        }
        add_to_cleanup_list(path, get_local_cleanup_file_name());
        return true;
    }
    FILE* get() { return file_; }

  private:
    FILE* file_ = nullptr;
};

int analyze_vx(conf_handle* job, const char* result_file, int* may_fall_back) {
    *may_fall_back = 0;
    if (!result_file || !gf_file_exist_no_error(result_file)) {
        core_debug_printf("analyze_vx_result_file : no answer <%s>\n",
                          result_file ? result_file : "");
        *may_fall_back = 1;
        return 0;
    }
    AnswerFile answer;
    if (!answer.open(result_file)) return 0;
    bool old_satellite = get_remote_version(job) < 2.013;
    bool dropped_empty_first = false;
    int index = 0;
    std::string line;
    for (;;) {
        ReadResult read = read_answer_line(answer.get(), &line);
        if (read == ReadResult::kEnd) break;
        if (read == ReadResult::kTooLong) {
            core_debug_printf("analyze_vx_result_file : line %d is too long\n", index);
            return 0;
        }
        if (index == 0 && line.empty()) {
            if (!dropped_empty_first) {
                dropped_empty_first = true;
                continue;
            }
            core_debug_printf("analyze_vx_result_file : no operating system line\n");
            *may_fall_back = 1;
            return 0;
        }
        bool ok = true;
        switch (index) {
            case 0:
                ok = os_kind(job, line);
                break;
            case 1:
                if (!installation_directory(
                        job, line,
                        "Failed to retrieve Satellite installation directory. Make "
                        "sure you are not running with user GUEST.\n"))
                    return 0;
                break;
            case 2:
                ok = version_number(job, line);
                break;
            case 3:
                // A newer satellite's OS line comes from the connection server, but
                // its digit still tells whether it keeps extended attributes:
                // without it no job to such a satellite would replicate them.
                ok = old_satellite
                         ? architecture_digit(job, line, "Satellite Operating System is Unix")
                         : connection_server_os_line(job) &&
                               architecture_digit(job, line, nullptr, false);
                break;
            case 4:
                ok = text_unless_error(job, jcf::kValidationInfo, line);
                break;
            case 5: {
                if (!line.empty() && !set_os_name(job, line.c_str())) return 0;
                bool detail =
                    old_satellite && !is_report_reduced() && !stage2().remote_is_windows_nt;
                if (detail && !line.empty()) core_report_text("(%s)", line.c_str());
                if (detail) core_report_text("\n");
                break;
            }
            case 6:
                if (!line.empty()) stage2().remote_j5_root = line;
                break;
            case 7:
                ok = text_unless_error(job, jcf::kHXBValidationInfo, line);
                break;
            case 8:
                ok = version_number(job, line);
                break;
            default:
                break;
        }
        if (!ok) {
            core_debug_printf("analyze_vx_result_file : failed in config file operation <%s>\n",
                              error_text().c_str());
            return 0;
        }
        ++index;
    }
    if (index < 7) {
        core_debug_printf("analyze_vx_result_file : only %d lines in <%s>\n", index, result_file);
        return 0;
    }
    return 1;
}

int analyze_zl(conf_handle* job, const char* result_file) {
    if (!result_file || !gf_file_exist_no_error(result_file)) {
        core_debug_printf("analyze_zl_result_file : no answer <%s>\n",
                          result_file ? result_file : "");
        return 0;
    }
    AnswerFile answer;
    if (!answer.open(result_file)) return 0;
    int index = 0;
    std::string line;
    for (;;) {
        ReadResult read = read_answer_line(answer.get(), &line);
        if (read == ReadResult::kEnd) break;
        if (read == ReadResult::kTooLong) {
            core_debug_printf("analyze_zl_result_file : line %d is too long\n", index);
            return 0;
        }
        bool ok = true;
        switch (index) {
            case 0: {
                std::string dir = line;
                if (!dir.empty() && dir.back() == '\\') dir.pop_back();
                ok = write_text(job, jcf::kRemoteVantorixDir, dir);
                break;
            }
            case 1:
                if (line.empty()) {
                    core_debug_printf("analyze_zl_result_file : no operating system line\n");
                    return 0;
                }
                ok = os_kind(job, line);
                break;
            case 2:
                if (!installation_directory(
                        job, line,
                        "Failed to retreive the Satellite installation directory. "
                        "Make sure you are not replicating under GUEST user "
                        "context.\n"))
                    return 0;
                break;
            case 3:
                if (!line.empty())
                    ok = version_number(job, line) &&
                         set_remote_version_from_string(job, line.c_str());
                break;
            case 4:
                ok = architecture_digit(job, line, "Satellite Operating System is Unix\n");
                break;
            case 5:
                if (!line.empty()) ok = set_os_name(job, line.c_str());
                break;
            default:
                break;
        }
        if (!ok) {
            core_debug_printf("analyze_zl_result_file : failed in config file operation <%s>\n",
                              error_text().c_str());
            return 0;
        }
        ++index;
    }
    if (index < 7) {
        core_debug_printf("analyze_zl_result_file : only %d lines in <%s>\n", index, result_file);
        return 0;
    }
    return 1;
}

// Platform names of the transfer engine, longest first where one begins
// another.
const char* short_os_name(const std::string& name) {
    static const struct {
        const char* begins;
        const char* short_name;
    } names[] = {
        {"SunOs", "sunos"},
        {"AIX", "aix"},
        {"SCO", "sco"},
        {"OSF/1", "tru64"},
        {"HP-UX", "hpux"},
        {"Solaris-2-sparc", "solaris"},
        {"Solaris-2-x86", "solaris_x86"},
        {"FreeBSD", "freebsd"},
        {"WINDOWS-NT-AXP", "axp_nt"},
        {"WINDOWS-NT", "intel_nt"},
        {"NCR SVR4", "ncr"},
        {"LINUX", "linux"},
        {"IRIS", "irix"},
        {"HP-MPE", "mpe"},
    };
    for (const auto& entry : names)
        if (name.compare(0, strlen(entry.begins), entry.begins) == 0) return entry.short_name;
    return nullptr;
}

}  // namespace

Stage2State& stage2() {
    static Stage2State state;
    return state;
}

void reset_stage2_for_tests() {
    stage2() = Stage2State{};
}

}  // namespace jobengine

extern "C" {

int analyze_vx_result_file(conf_handle* job, const char* result_file, int* may_fall_back) {
    int ignored = 0;
    return jobengine::analyze_vx(job, result_file, may_fall_back ? may_fall_back : &ignored);
}

int analyze_zl_result_file(conf_handle* job, const char* result_file) {
    return jobengine::analyze_zl(job, result_file);
}

int set_os_name(conf_handle* job, const char* name) {
    std::string text = name ? name : "";
    std::string stored = text;
    if (jobengine::stage2().remote_is_windows_nt) {
        stored = "intel_nt";
    } else if (jobengine::stage2().zlane_inquiry_used) {
        // A name the table does not know is kept as the transfer engine gave it.
        if (const char* short_name = jobengine::short_os_name(text)) stored = short_name;
    }
    if (!jobengine::write_text(job, jcf::kSatelliteOSName, stored)) {
        core_debug_printf("set_os_name : failed in config file operation <%s>\n",
                          jobengine::error_text().c_str());
        return 0;
    }
    return 1;
}

int build_get_remote_info_command(conf_handle* job, const char* remote_copy,
                                  const char* result_file, char** command) {
    if (!command || !remote_copy || !result_file) return 0;
    std::string node;
    if (!jobengine::read_text(job, jcf::kRemoteNode, &node)) {
        core_debug_printf("build_get_remote_info_command : cannot read the remote node\n");
        return 0;
    }
    const char* config_dir = keytables_get_config_dir();
    std::string request = jobengine::join_path(config_dir ? config_dir : "", "zl_remote_vars.dat");
    std::string target = "\\\\" + node;
    if (target.back() != '\\') target += '\\';
    target += remote_copy;
    std::string text = "\"" + std::string(str_re_escape(request.c_str())) + "\"";
    text += " \"" + std::string(str_re_escape(target.c_str())) + "\"";
    text +=
        " -replace -delete_remote_log -log_format=full -remote_command=__inquire__ "
        "-remote_param=\"%1%t\" -remote_sync -type=text";
    text += " -retrieve_remote_log=\"" + std::string(str_re_escape(result_file)) + "\"";
    text += " -remote_log_file=\"" + std::string(get_unique_id()) + "_" + get_local_machine_name() +
            "_zl_inq_res.log\"";
    std::string log = jobengine::join_path(get_local_job_dir(), "initvantorix.log");
    jobengine::ops().set_log_file_qualifier(log.c_str());
    add_to_cleanup_list(log.c_str(), get_local_cleanup_file_name());
    jobengine::ops().set_context_file_qualifier(nullptr);
    *command = strdup(text.c_str());
    if (!*command) {
        core_report_line("Failed to allocate memory\n");
        return 0;
    }
    return 1;
}

}  // extern "C"
