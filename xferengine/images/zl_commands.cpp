// Pre- and post-transfer commands, the partner's command requests, the
// engine's internal commands and the rename hook.
#include "images/zl_commands.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/settings.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "images/zl_monitor.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/report.h"
#include "platform/partial_name.h"
#include "platform/rewrite.h"
#include "session/login.h"
#include "session/protocol.h"
#include "wire/buffers.h"
#include "wire/messages.h"

namespace {

using namespace zl;

// One command kind's settings for the current phase.
struct CommandKind {
    bool run = false;
    bool sync = false;
    bool probed = false;
    bool done = false;
    int status = 0;  // 0 success, -1 failure
    std::string command;
    std::string log_file;
    std::string parameters;
    std::string queue;
};

struct CommandsState {
    std::string f_value, s_value, t_value;
    int order = 2;
    int post = 0;
    bool check_pending = false;
    bool command_side = true;
    CommandKind local;
    CommandKind remote;
    GAhandle handle = -1;
    // The log files of the remote commands this session ran here: the only
    // files GET_REMOTE_LOG and DELETE_REMOTE_LOG may serve.
    std::set<std::string> session_logs;
    ~CommandsState() {
        if (handle > 0) api_free_handle(handle);
    }
};

ZL_MODULE_FRAME(zlmd, CommandsState)

CommandsState& st() {
    static thread_local CommandsState fallback;
    CommandsState* s = zlmd_local_vars();
    return s != nullptr ? *s : fallback;
}

enum Order { kLocalBeforeRemote = 0, kRemoteBeforeLocal = 1, kParallel = 2 };

// The qualifiers of one kind of command.
struct KindQualifiers {
    int command;
    int parameter;
    int parameter_alias;
    int log_file;
    int queue;
    int queue_alias;
    int sync;
    int sync_alias;
};

constexpr KindQualifiers kPreLocal = {kQualLocalPreCommand,
                                      kQualLocalPreParameter,
                                      -1,
                                      kQualLocalPreLogFile,
                                      kQualLocalPreQueue,
                                      -1,
                                      kQualLocalPreSync,
                                      -1};
constexpr KindQualifiers kPreRemote = {kQualRemotePreCommand,
                                       kQualRemotePreParameter,
                                       -1,
                                       kQualRemotePreLogFile,
                                       kQualRemotePreQueue,
                                       -1,
                                       kQualRemotePreSync,
                                       -1};
constexpr KindQualifiers kPostLocal = {kQualLocalCommand,
                                       kQualPLocalCommand,
                                       -1,
                                       kQualLocalLogFile,
                                       kQualQLocalCommand,
                                       -1,
                                       kQualLSync,
                                       -1};
constexpr KindQualifiers kPostRemote = {kQualRemoteCommand,
                                        kQualPRemoteCommand,
                                        -1,
                                        kQualRemoteLogFile,
                                        kQualQRemoteCommand,
                                        -1,
                                        kQualRSync,
                                        -1};

bool probe_mode() {
    return qual_present(kQualProbe);
}

bool kind_probed(bool local, bool post) {
    if (!probe_mode()) return false;
    if (probe_bit(kProbeAllCommands)) return true;
    if (probe_bit(local ? kProbeLAllCommands : kProbeRAllCommands)) return true;
    if (local) return probe_bit(post ? kProbeLCommand : kProbeLPreCommand);
    return probe_bit(post ? kProbeRCommand : kProbeRPreCommand);
}

// A file name as one word of a parameter text that the runner splits.
std::string quoted(const std::string& name) {
    const char* escaped = str_re_escape(name.c_str());
    return "\"" + std::string(escaped != nullptr ? escaped : "") + "\"";
}

std::string replace_variables_in(const std::string& text) {
    CommandsState& s = st();
    s.f_value = s.command_side ? s.t_value : s.s_value;
    std::string f = quoted(s.f_value);
    std::string src = quoted(s.s_value);
    std::string dst = quoted(s.t_value);
    rep_variable table[3] = {{'f', f.c_str()}, {'s', src.c_str()}, {'t', dst.c_str()}};
    char* replaced = dyn_replace_variables(text.c_str(), table, 3);
    if (replaced == nullptr) {
        err_add_error(kZlMalloc);
        err_add_error(kZlUnexp, "zl_commands", __LINE__);
        check_error(kOperationError, 2, 19);
        return text;
    }
    std::string out = replaced;
    cv_free(&replaced);
    return out;
}

// Reads one kind's settings; the kind's run flag was set by the caller.
void read_kind(CommandKind& kind, const KindQualifiers& q, bool local, bool post) {
    std::string value = qual_text_or(q.command, "");
    size_t comma = value.find(',');
    std::string second = comma == std::string::npos ? "" : value.substr(comma + 1);
    kind.command = value.substr(0, comma);
    kind.log_file = qual_present(q.log_file) ? qual_text_or(q.log_file, "") : second;
    std::string parameters = qual_text_or(q.parameter, "");
    kind.parameters = parameters.empty() ? "" : replace_variables_in(parameters);
    kind.queue = qual_text_or(q.queue, "");
    kind.sync = qual_present(q.sync);
    kind.probed = kind_probed(local, post);
    kind.status = 0;
    kind.done = false;
}

std::string resolved_log(const std::string& log) {
    if (log.empty()) return log;
    std::vector<char> full(4096);
    if (log.find('/') != std::string::npos &&
        gf_expand_full_path(log.c_str(), full.data(), static_cast<int>(full.size()))) {
        return full.data();
    }
    return log;
}

// ---- Internal commands --------------------------------------------------------

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t'))
        text.pop_back();
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? "" : text.substr(start);
}

// Registry values the partner may not read: passwords, key material,
// pass phrases, salts and the engine's scrambling texts.
bool secret_value(const std::string& name) {
    auto ends_with = [&](const char* suffix) {
        size_t n = std::strlen(suffix);
        return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
    };
    static const char* const kSecret[] = {"ControllerPassword",
                                          "ConfKeyPhrase",
                                          "ContextCommandKey",
                                          "ContextOverCommandKey",
                                          "HandshakePasswordKey",
                                          "MacSalt",
                                          "LineSalt",
                                          "DefaultMacPhrase",
                                          "CommandScrambleText",
                                          "HandshakeScrambleText",
                                          "ClientKeyPhrase",
                                          "ServerKeyPhrase",
                                          "CodeLabel",
                                          "Label1",
                                          "Label2",
                                          "Label3",
                                          "Label4"};
    for (const char* secret : kSecret) {
        if (strcasecmp(name.c_str(), secret) == 0) return true;
    }
    return ends_with("_material") || ends_with("_phrase") || ends_with("password");
}

std::string registry_text(const std::string& key, const std::string& value_name) {
    if (secret_value(value_name)) return {};
    char* value = nullptr;
    uint32_t count = 0;
    ErrorStackSaver keep;
    if (!new_reg_get_key_value(key.c_str(), value_name.c_str(), &value, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        keep.restore();
        return {};
    }
    std::string out(value, strnlen(value, count));
    new_reg_free(&value);
    return out;
}

int inquire(const std::string& questions, const std::string& log) {
    FILE* in = gf_noninheritfopen(questions.c_str(), "r");
    if (in == nullptr) return 0;
    FILE* out = gf_noninheritfopen(log.c_str(), "w");
    if (out == nullptr) {
        std::fclose(in);
        return 0;
    }
    char* line = nullptr;
    while (str_read_next_line(in, &line) && line != nullptr) {
        std::string text = line;
        cv_free(&line);
        if (text.size() < 3) continue;
        char letter = text[0];
        std::string name = trimmed(text.substr(2));
        if (letter == 'I' || letter == 'i') {
            if (strcasecmp(name.c_str(), "zlane_internal_version") == 0) {
                std::fprintf(out, "%-d.%-3d\n", kEngineMajor, kEngineMinor);
            } else if (strcasecmp(name.c_str(), "zlane_version") == 0) {
                std::fprintf(out, "%s\n", "2.6.2 update 6");
            } else if (strcasecmp(name.c_str(), "os_type") == 0) {
                std::fprintf(out, "%s\n", "Unix");
            } else if (strcasecmp(name.c_str(), "os_name") == 0) {
                std::fprintf(out, "%s\n", kOsName);
            } else if (strcasecmp(name.c_str(), "home_directory") == 0) {
                const char* home = std::getenv("HOME");
                std::fprintf(out, "%s\n", home != nullptr ? home : "");
            }
        } else if (letter == 'R' || letter == 'U' || letter == 'u' || letter == 'r') {
            size_t slash = name.rfind('\\');
            std::string key = slash == std::string::npos ? "" : name.substr(0, slash);
            std::string value_name = slash == std::string::npos ? name : name.substr(slash + 1);
            if (letter != 'r') key = "SOFTWARE\\Corvalen\\" + key;
            if (key.size() > 512) key.resize(512);
            std::string value = registry_text(key, value_name);
            if (letter == 'U' || letter == 'u') {
                char* unix_form = value.empty() ? nullptr : std_convert_nt_to_unix(value.c_str());
                std::fprintf(out, "%s", unix_form != nullptr ? unix_form : value.c_str());
                if (unix_form != nullptr) cv_free(&unix_form);
            } else {
                std::fprintf(out, "%s\n", value.c_str());
            }
        }
    }
    std::fclose(in);
    std::fclose(out);
    return 1;
}

enum DeletePolicy { kAbortAll, kIgnoreNonEmptyDir, kIgnoreAll };

// The unfinished copy this engine may have left beside a file for the job
// the list's policy line names (a send its source changed under) goes with
// the file, also when the file is gone already: nothing would send it
// again. A list that names no job leaves every name beside the file alone.
void remove_partial_copy(const std::string& file, const std::string& tag) {
    if (tag.empty()) return;
    std::string partial =
        vx::platform::partial_path(file, tag, vx::platform::kWideAreaPartialMark);
    struct stat facts {};
    if (lstat(partial.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) unlink(partial.c_str());
}

// The policy line's policy, and the tag of the job whose partial copies go
// with their files when it names one (" partial_copies=TAG" after it).
std::string policy_of(const std::string& line, std::string* tag) {
    static constexpr char kKey[] = " partial_copies=";
    size_t at = line.find(kKey);
    if (at == std::string::npos) return line;
    std::string named = trimmed(line.substr(at + sizeof kKey - 1).c_str());
    if (vx::platform::is_partial_tag(named)) *tag = named;
    return line.substr(0, at);
}

int delete_list(const std::string& list, const std::string& log, bool convert, bool dirs_only) {
    FILE* out = nullptr;
    if (!log.empty()) {
        out = gf_noninheritfopen(log.c_str(), "w");
        if (out == nullptr) return 0;
    }
    FILE* in = gf_noninheritfopen(list.c_str(), "r");
    if (in == nullptr) {
        err_add_error(ERR_SYS_ERRMSG, std::strerror(errno));
        err_add_error(kZlDelList, list.c_str());
        if (out != nullptr) {
            std::fprintf(out, "%s\n", err_get_error_msg());
            std::fclose(out);
        }
        return 0;
    }
    DeletePolicy policy = kAbortAll;
    std::string tag;
    bool first = true;
    int result = 1;
    char* line = nullptr;
    while (str_read_next_line(in, &line) && line != nullptr) {
        std::string item = trimmed(line);
        cv_free(&line);
        if (first) {
            first = false;
            std::string named = policy_of(item, &tag);
            if (named == "abort_all_delete_errors") continue;
            if (named == "ignore_non_empty_dir") {
                policy = kIgnoreNonEmptyDir;
                continue;
            }
            if (named == "ignore_all_delete_errors") {
                policy = kIgnoreAll;
                continue;
            }
            tag.clear();
        }
        if (item.empty()) continue;
        if (convert) {
            // Names of this host's own form stay as they are.
            char* local = std_convert_unix_to_nt(item.c_str());
            if (local != nullptr) cv_free(&local);
        }
        if (!gf_file_exist_no_error(item.c_str())) {
            if (!dirs_only) remove_partial_copy(item, tag);
            continue;
        }
        bool directory = gf_is_dir(item.c_str()) == 1;
        int ok = 0;
        int error = 0;
        if (dirs_only) {
            ok = gf_remove_recursive(item.c_str(), 1);
        } else if (directory) {
            ok = gf_rmdir(item.c_str());
        } else {
            ok = gf_delete_plain_file(item.c_str());
        }
        if (!ok) error = errno;
        if (ok && !directory && !dirs_only) remove_partial_copy(item, tag);
        if (ok) {
            if (out != nullptr) {
                std::fprintf(out,
                             directory ? "DELLIST-I-RMDIR, directory <%s> deleted\n"
                                       : "DELLIST-I-DELETED, file <%s> deleted\n",
                             item.c_str());
            }
            continue;
        }
        bool not_empty = directory && (error == ENOTEMPTY || error == EEXIST);
        if (policy == kIgnoreAll || (policy == kIgnoreNonEmptyDir && not_empty)) {
            err_clear_error_stack();
            continue;
        }
        if (out != nullptr) std::fprintf(out, "%s\n", err_get_error_msg());
        result = 0;
        break;
    }
    std::fclose(in);
    if (out != nullptr) std::fclose(out);
    return result;
}

// The internal commands: 1 success, 0 failure, -1 not an internal command.
int internal_command(const std::string& command, const std::string& parameters,
                     const std::string& log) {
    const char* name = command.c_str();
    std::string target = trimmed(parameters);
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"')
        target = target.substr(1, target.size() - 2);
    if (strcasecmp(name, "__inquire__") == 0) return inquire(target, log);
    if (strcasecmp(name, "__mkdir__") == 0) return gf_make_path(target.c_str(), 0755) ? 1 : 0;
    if (strcasecmp(name, "__delete__") == 0) return gf_delete_plain_file(target.c_str()) ? 1 : 0;
    if (strcasecmp(name, "__delete_from_list__") == 0)
        return delete_list(target, log, false, false);
    if (strcasecmp(name, "__delete_nt_from_unix_list__") == 0)
        return delete_list(target, log, true, false);
    if (strcasecmp(name, "__rmdir__") == 0) return gf_remove_recursive(target.c_str(), 1) ? 1 : 0;
    if (strcasecmp(name, "__rmdir_list__") == 0) return delete_list(target, log, false, true);
    return -1;
}

// ---- Running commands here --------------------------------------------------------

// The parameters in this host's form: a word marked "%1" (a file name for
// the partner's form) or "%2" (one in the standard form) becomes the plain
// local name the command expects.
std::string local_form(const std::string& parameters) {
    if (parameters.empty()) return parameters;
    char* standard = convert_to_standard(parameters.c_str());
    if (standard == nullptr) return parameters;
    char* back = convert_from_standard(standard, 1);
    cv_free(&standard);
    if (back == nullptr) return parameters;
    std::string out = back;
    cv_free(&back);
    return out;
}

int check_exit_status() {
    CommandsState& s = st();
    int result = api_check_user_image(s.handle) ? 0 : -1;
    api_free_handle(s.handle);
    s.handle = -1;
    s.check_pending = false;
    return result;
}

// Starts a program through the runner; 0 started (or done), -1 failed.
int start_program(const CommandKind& kind, int handle_kind, bool remote) {
    CommandsState& s = st();
    if (s.handle > 0) {
        api_free_handle(s.handle);
        s.handle = -1;
    }
    if (!api_allocate_handle(&s.handle, handle_kind)) {
        pr_stack_message(err_get_error_msg());
        s.handle = -1;
        return -1;
    }
    std::string log = resolved_log(kind.log_file);
    api_set_user_image_mode(s.handle, kind.sync ? 0 : 2);
    if (remote && m_text(kOperation) != nullptr && strcasecmp(m_text(kOperation), "execute") == 0)
        api_set_image_sec_flags(s.handle, 1024);
    const char* directory = remote ? m_text(kDefaultDirectory) : nullptr;
    int started =
        kind.sync
            ? api_sync_execute_user_image(s.handle, kind.command.c_str(), kind.parameters.c_str(),
                                          log.empty() ? nullptr : log.c_str(), nullptr, nullptr,
                                          nullptr, directory, 0)
            : api_async_execute_user_image(kind.command.c_str(), kind.parameters.c_str(),
                                           log.empty() ? nullptr : log.c_str(), nullptr, nullptr,
                                           nullptr, directory, s.handle, 0);
    zl_mon_command(remote ? 0 : 1, kind.command.c_str(), log.c_str(), s.post, started ? 0 : 1,
                   kind.sync ? 1 : 0);
    if (!started) {
        api_free_handle(s.handle);
        s.handle = -1;
        return -1;
    }
    if (kind.sync) {
        s.check_pending = true;
        return check_exit_status();
    }
    api_free_handle(s.handle);
    s.handle = -1;
    return 0;
}

int run_local_here(CommandKind& kind) {
    if (probe_mode() && !kind.probed) return 0;
    kind.parameters = local_form(kind.parameters);
    zlw_command(kind.command.c_str(), kind.log_file.c_str(), kind.parameters.c_str(),
                kind.queue.c_str());
    if (!kind.probed) {
        int internal = internal_command(kind.command, kind.parameters, kind.log_file);
        if (internal != -1) {
            st().check_pending = false;
            return internal == 1 ? 0 : -1;
        }
    }
    return start_program(kind, API_KIND_USER, false);
}

bool remote_commands_allowed() {
    std::string value;
    if (m_get_side() == kSideDaemon && !zllg_rule_value(36, &value)) return false;
    return true;
}

int run_remote_here(CommandKind& kind) {
    if (probe_mode() && !kind.probed) return 0;
    if (!remote_commands_allowed() || engine_number("DaemonSecured", 0) != 0) {
        err_add_error(kZlNoRComm);
        return -1;
    }
    kind.parameters = local_form(kind.parameters);
    // The partner may fetch or delete this log afterwards, whatever wrote it.
    if (!kind.log_file.empty()) st().session_logs.insert(resolved_log(kind.log_file));
    if (!kind.probed) {
        int internal = internal_command(kind.command, kind.parameters, kind.log_file);
        if (internal != -1) {
            zl_mon_command(0, kind.command.c_str(), kind.log_file.c_str(), st().post,
                           internal == 1 ? 0 : 1, 1);
            return internal == 1 ? 0 : -1;
        }
    }
    if (m_text(kRemoteApplication) != nullptr &&
        std::strcmp(m_text(kRemoteApplication), "ZEPHLANE_PROTOCOL") == 0) {
        err_add_error(kZlNoRComm);
        return -1;
    }
    zls_set_rule_params();
    return start_program(kind, 11, true);
}

// ---- Asking the partner ---------------------------------------------------------

std::string standard_parameters(const std::string& parameters) {
    if (parameters.empty()) return parameters;
    char* standard = convert_to_standard(parameters.c_str());
    if (standard == nullptr) return parameters;
    std::string out = standard;
    cv_free(&standard);
    return out;
}

int wait_command_answer() {
    return get_response(kMsgXCommandAns) == 0 ? 0 : -1;
}

int send_local_to_partner(CommandKind& kind) {
    if (st().post == 0) return 0;
    send_L_COMMAND(kind.command.c_str(), kind.log_file.c_str(),
                   standard_parameters(kind.parameters).c_str(), kind.queue.c_str(),
                   kind.sync ? 1 : 0, kind.probed ? 1 : 0);
    return wait_command_answer();
}

void fetch_remote_log(const CommandKind& kind) {
    const char* local = qual_text(kQualRetrieveRemoteLog);
    if (local == nullptr || kind.log_file.empty()) return;
    send_GET_REMOTE_LOG(kind.log_file.c_str());
    if (!get_protocol_msg(kMsgGetRemoteLogAns, bu_net_buf("zlmd_get_remote_log()\n")))
        check_error(kEventControl, 0, 0);
    const Records& r = msg_records();
    if (r.remote_log_status == 0) {
        check_error(kOperationError, 2, 29);
        return;
    }
    // The log is data, never a program: created for its owner to read.
    std::string data = r.remote_log_data;
    vx::platform::RewriteFacts facts;
    facts.mode = 0600;
    facts.keep_replaced = false;
    if (!vx::platform::rewrite_file(local, data.data(), data.size(), facts)) {
        err_add_system_error(0);
        check_error(kEventControl, 0, 0);
    }
    if (qual_present(kQualDeleteRemoteLog)) {
        send_DELETE_REMOTE_LOG(kind.log_file.c_str());
        get_response(kMsgDeleteRemoteLogAns);
    }
}

int send_remote_to_partner(CommandKind& kind) {
    CommandsState& s = st();
    send_X_COMMAND(kind.command.c_str(), kind.log_file.c_str(),
                   standard_parameters(kind.parameters).c_str(), kind.queue.c_str(),
                   kind.sync ? 1 : 0, s.post, kind.probed ? 1 : 0);
    int status = wait_command_answer();
    zl_mon_command(0, kind.command.c_str(), kind.log_file.c_str(), s.post, status != 0 ? 1 : 0,
                   kind.sync ? 1 : 0);
    if (status == 0) fetch_remote_log(kind);
    return status;
}

// ---- The order of the two commands --------------------------------------------------

void check_step(CommandKind& kind, bool local) {
    CommandsState& s = st();
    if (!kind.run) {
        kind.done = true;
        return;
    }
    if (kind.status == 0) {
        const char* text = nullptr;
        if (local) {
            text = s.post ? (kind.sync ? "ZLANE-S-L_COMMAND, local command successfully completed"
                                       : "ZLANE-I-L_COMMAND, local command initiated")
                          : (kind.sync ? "ZLANE-S-L_PRE_COMMAND, pre transfer Local command "
                                         "successfully completed"
                                       : "ZLANE-I-L_PRE_COMMAND, pre transfer Local command "
                                         "initiated");
        } else {
            text = s.post ? (kind.sync ? "ZLANE-S-R_COMMAND, remote command successfully completed"
                                       : "ZLANE-I-R_COMMAND, remote command initiated")
                          : (kind.sync ? "ZLANE-S-R_PRE_COMMAND, pre transfer Remote command "
                                         "successfully completed"
                                       : "ZLANE-I-R_PRE_COMMAND, pre transfer Remote command "
                                         "initiated");
        }
        if (!qual_present(kQualSilent)) log_msg(text, -2);
        kind.done = true;
        if (local) {
            con_set_recover_status(s.post ? kRsLocalPostDone : kRsLocalPreDone);
        } else {
            con_set_recover_status(s.post ? kRsRemotePostDone : kRsRemotePreDone);
        }
        pr_update_context(2);
        return;
    }
    kind.done = false;
    int code = local ? (s.post ? 15 : 25) : (s.post ? 16 : 26);
    check_error(kOperationError, 2, code);
}

void exit_on_error() {
    check_error(kOperationError, 2, st().post ? 28 : 27);
}

void local_step(bool here) {
    CommandKind& kind = st().local;
    if (!kind.run) return;
    kind.status = here ? run_local_here(kind) : send_local_to_partner(kind);
}

void remote_step(bool here) {
    CommandKind& kind = st().remote;
    if (!kind.run) return;
    kind.status = here ? run_remote_here(kind) : send_remote_to_partner(kind);
}

void execute_in_order() {
    CommandsState& s = st();
    s.command_side = m_get_side() == kSideCommand;
    if (probe_mode()) {
        s.local.run = s.local.run && s.local.probed;
        s.remote.run = s.remote.run && s.remote.probed;
    }
    // On the command side the local command runs here and the remote one
    // at the partner; on the daemon side the other way round.
    bool here = s.command_side;
    auto first_local = [&] {
        local_step(here);
        check_step(s.local, true);
        if (!s.local.done) exit_on_error();
        remote_step(!here);
        check_step(s.remote, false);
    };
    auto first_remote = [&] {
        remote_step(!here);
        check_step(s.remote, false);
        if (!s.remote.done) exit_on_error();
        local_step(here);
        check_step(s.local, true);
    };
    switch (s.order) {
        case kRemoteBeforeLocal:
            first_remote();
            break;
        case kParallel:
            local_step(here);
            remote_step(!here);
            check_step(s.remote, false);
            check_step(s.local, true);
            break;
        default:
            first_local();
            break;
    }
    if (!s.local.done || !s.remote.done) exit_on_error();
    con_set_recover_status(s.post ? kRsPostDone : kRsPreDone);
    pr_update_context(2);
}

int order_of(const char* text, int fallback) {
    if (text == nullptr) return fallback;
    if (strcasecmp(text, "local_before_remote") == 0) return kLocalBeforeRemote;
    if (strcasecmp(text, "remote_before_local") == 0) return kRemoteBeforeLocal;
    if (strcasecmp(text, "parallel") == 0) return kParallel;
    return fallback;
}

void execute_commands(int post) {
    CommandsState& s = st();
    s.post = post;
    s.local = CommandKind{};
    s.remote = CommandKind{};
    const KindQualifiers& lq = post ? kPostLocal : kPreLocal;
    const KindQualifiers& rq = post ? kPostRemote : kPreRemote;
    s.local.run = qual_present(lq.command);
    s.remote.run = qual_present(rq.command);
    if (!post && s.remote.run && !m_partner_has_feature(kFeatPreCommands)) {
        err_add_error(0x31C9);  // PRECOMMNS
        s.remote.run = false;
        check_error(kOperationError, 2, 27);
    }
    int status = con_get_recover_status();
    if (!post) {
        if (qual_present(kQualPreIndependentCommands)) {
            s.local.run = s.local.run && status < kRsLocalPreDone;
            s.remote.run = s.remote.run && (status == kRsLocalPreDone || status < kRsRemotePreDone);
        }
    } else if (qual_present(kQualPostIndependentCommands) ||
               (con_get_version_major() == 0 && con_get_version_minor() < 15)) {
        s.local.run = s.local.run && (status == kRsRemotePostDone || status < kRsLocalPostDone);
        s.remote.run = s.remote.run && status < kRsRemotePostDone;
    }
    if (!s.local.run && !s.remote.run) return;
    s.command_side = m_get_side() == kSideCommand;
    s.s_value = con_source_name();
    s.t_value = con_dest_name();
    if (s.local.run) read_kind(s.local, lq, true, post != 0);
    if (s.remote.run) read_kind(s.remote, rq, false, post != 0);
    if (probe_mode()) {
        s.local.sync = false;
        s.remote.sync = false;
    }
    s.order = order_of(qual_text(post ? kQualPostTransferOrder : kQualPreTransferOrder),
                       post ? kLocalBeforeRemote : kParallel);
    execute_in_order();
}

CommandKind kind_from_request() {
    const CommandRecord& r = msg_records().command;
    CommandKind kind;
    kind.run = true;
    kind.command = r.command.value_or("");
    kind.log_file = r.log.value_or("");
    kind.parameters = r.params.value_or("");
    kind.queue = r.queue.value_or("");
    kind.sync = r.sync != 0;
    kind.probed = r.probe != 0;
    return kind;
}

void show_request(const char* label) {
    const CommandRecord& r = msg_records().command;
    new_dbg_str(
        ZLSLAVE, "slave():%s command : %s\n outfile_name - %s \n param - %s \n local_queue - %s",
        label, or_null(r.command ? r.command->c_str() : nullptr),
        or_null(r.log ? r.log->c_str() : nullptr), or_null(r.params ? r.params->c_str() : nullptr),
        or_null(r.queue ? r.queue->c_str() : nullptr));
}

}  // namespace

namespace zl {

void zlmd_pre_commands() {
    execute_commands(0);
}

void zlmd_post_commands() {
    execute_commands(1);
}

void slave_l_command() {
    new_dbg_str(ZLSLAVE, "slave() : got NET_L_COMMAND \n");
    show_request("local");
    CommandsState& s = st();
    s.post = 1;
    CommandKind kind = kind_from_request();
    // The partner may only make this side run the local command this side
    // was given itself.
    int result = -1;
    std::string own = qual_text_or(kQualLocalCommand, "");
    own = own.substr(0, own.find(','));
    if (m_get_side() == kSideCommand && !own.empty() && own == kind.command) {
        result = run_local_here(kind);
    } else {
        err_add_error(kZlNoRComm);
    }
    send_X_COMMAND_ANS(result, 2, kMsgLCommand);
}

void slave_x_command(int code) {
    new_dbg_str(ZLSLAVE, "slave() : got NET_R_COMMAND \n");
    show_request("remote");
    CommandsState& s = st();
    s.post = code == kMsgXCommandPost ? 1 : 0;
    int result = -1;
    if (m_get_side() == kSideCommand) {
        // A command side never runs commands a daemon asks for.
        err_add_error(kZlNoRComm);
    } else {
        CommandKind kind = kind_from_request();
        result = run_remote_here(kind);
    }
    send_X_COMMAND_ANS(result, 2, kMsgXCommandPost);
}

bool zlmd_is_session_log(const std::string& name) {
    const std::set<std::string>& logs = st().session_logs;
    return logs.count(name) != 0 || logs.count(resolved_log(name)) != 0;
}

void slave_get_remote_log() {
    new_dbg_str(ZLSLAVE, "slave() : got NET_GET_REMOTE_LOG command\n");
    std::string name = msg_records().remote_log_name.value_or("");
    new_dbg_str(ZLSLAVE, "slave() : requested log is <%s>\n", name.c_str());
    if (!zlmd_is_session_log(name) || zls_check_object(name.c_str(), 1, 1) != 1) {
        send_GET_REMOTE_LOG_ANS(nullptr, 0, 0);
        return;
    }
    FILE* file = gf_noninheritfopen(name.c_str(), "rb");
    if (file == nullptr) {
        send_GET_REMOTE_LOG_ANS(nullptr, 0, 0);
        return;
    }
    std::vector<unsigned char> data(60000);
    size_t got = std::fread(data.data(), 1, data.size(), file);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        send_GET_REMOTE_LOG_ANS(nullptr, 0, 0);
        return;
    }
    send_GET_REMOTE_LOG_ANS(data.data(), static_cast<int32_t>(got), 1);
}

void slave_delete_remote_log() {
    new_dbg_str(ZLSLAVE, "slave() : got NET_DELETE_REMOTE_LOG command\n");
    std::string name = msg_records().remote_log_name.value_or("");
    new_dbg_str(ZLSLAVE, "slave() : requested to delete log <%s>\n", name.c_str());
    bool deleted = zlmd_is_session_log(name) && zls_check_object(name.c_str(), 3, 1) == 1 &&
                   gf_delete_plain_file(name.c_str());
    if (deleted) st().session_logs.erase(name);
    send_DELETE_REMOTE_LOG_ANS(deleted ? 1 : 0);
}

int zlmd_run_rename_hook(const char* image, const char* params, const char* old_name,
                         const char* new_name) {
    if (image == nullptr || *image == '\0') return 0;
    // The partner names the image: the daemon side runs it only with the
    // remote-command grant and the secured-image check; the command side
    // only its own hook.
    if (m_get_side() == kSideDaemon) {
        std::string value;
        if (!zllg_rule_value(36, &value) || zls_check_object(image, 4, 1) != 1) {
            err_add_error(kZlNoRComm);
            return 0;
        }
    } else {
        const char* own = qual_text(kQualRenameHookImageName);
        if (own == nullptr || std::strcmp(own, image) != 0) {
            err_add_error(kZlNoRComm);
            return 0;
        }
    }
    GAhandle handle = -1;
    if (!api_allocate_handle(&handle, API_KIND_USER)) return 0;
    // On the hook's own handle: other threads share this process's
    // environment.
    api_env_var variables[] = {{"ZEPHLANE_TEMP_FILE_NAME", old_name},
                               {"ZEPHLANE_TARGET_FILE_NAME", new_name},
                               {"ZEPHLANE_RENAME_HOOK_PARAM", params != nullptr ? params : ""}};
    int ok = api_add_env_var_list_to_handle(handle, variables, 3) &&
             api_sync_execute_user_image(handle, image, params != nullptr ? params : "", nullptr,
                                         nullptr, nullptr, nullptr, nullptr, 0) &&
             api_check_user_image(handle);
    api_free_handle(handle);
    return ok ? 1 : 0;
}

void zlmd_end_run() {
    CommandsState& s = st();
    if (s.handle > 0) api_free_handle(s.handle);
    s.handle = -1;
    s.check_pending = false;
    s.session_logs.clear();
    s.local = CommandKind{};
    s.remote = CommandKind{};
}

}  // namespace zl
