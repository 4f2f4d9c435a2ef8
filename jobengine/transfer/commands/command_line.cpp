// Transfer-engine command lines: "zlane <command text>" and the qualifier
// groups that the agent runner appends right before it starts the agent.
//
// Every value that comes from a job field or a path goes between double
// quotes with its quotes, tabs, line feeds and backslashes escaped, so that
// a job field can never add a qualifier of its own. The two texts that the
// job definer writes as qualifiers ("More Qualifiers Replication" and
// "More Qualifiers Transfer") stay as written: they are qualifiers.
#include <keytables.h>

#include <cstring>
#include <optional>
#include <string>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

namespace {

// The command being built and the groups waiting to be added to it. The setters only store text; a
// group reaches the line when create_zlane_command runs, and the transfer, internal and snapshot
// groups also need their flag to be exactly 1. An empty optional means that the setter was not
// called, which differs from a setter called with null.
struct CommandState {
    std::optional<std::string> command;
    std::string default_qualifiers;
    std::string transfer_qualifiers;
    std::string internal_qualifiers;
    std::string snapshot_qualifiers;
    std::optional<std::string> log_file;
    std::optional<std::string> context_file;
    int monitor = 0;
    int transfer = 0;
    int internal = 0;
    int snapshot = 0;
};

// One state for the whole process and without a lock, so commands have to be built one at a time.
CommandState& state() {
    static CommandState s;
    return s;
}

// Either side is enough, and the comparison is exact, case included. On a failed read the result
// is left unset, so callers must test the return value first.
bool job_is_ovs(conf_handle* job, bool* ovs) {
    std::string satellite, controller;
    if (!read_text(job, jcf::kSatelliteFileSystem, &satellite) ||
        !read_text(job, jcf::kControllerFileSystem, &controller))
        return false;
    *ovs = satellite == "OVS" || controller == "OVS";
    return true;
}

// Upload jobs, and downloads from satellites that know the qualifier.
bool engine_knows_newer_qualifiers(conf_handle* job) {
    // The small tolerance lets a version that comes out a hair below 2.027 through rounding still
    // count as 2.027. The version is not asked for when the direction is 1.
    return get_job_direction() == 1 || get_remote_version(job) >= 2.027 - 1e-9;
}

// Any number outside 1 to 3, zero included, gives the totals format.
const char* log_format(int32_t style) {
    switch (style) {
        case 1:
            return " -log_format=log";
        case 2:
            return " -log_format=summary";
        case 3:
            return " -log_format=full";
        default:
            return " -log_format=total";
    }
}

bool build_error_handling(conf_handle* job, bool ovs, std::string* text) {
    bool abort_on_error = true, abort_missing = true;
    if (!read_bool(job, jcf::kAbortTransferOnError, &abort_on_error) ||
        !read_bool(job, jcf::kAbortMissingFilesOnTransfer, &abort_missing))
        return false;
    // An OVS file system on either side forces aborting, even when the job asks to go on after
    // errors. Skipping missing files is then the one exception, and only for engines that know the
    // qualifier.
    if (abort_on_error || ovs) {
        *text += " -error_abort";
        if (skips_missing_files(job) && engine_knows_newer_qualifiers(job))
            *text += " -skip_missing_files";
    } else {
        *text += " -NOerror_abort";
    }
    return true;
}

// Optional settings appear on the line when they have a value. The text is appended to, so the
// caller has to clear it first.
bool build_internal_qualifiers(conf_handle* job, std::string* text) {
    std::string compression, suffixes, bandwidth, extension;
    int32_t bandwidth_style = 0;
    if (!read_text(job, jcf::kCompression, &compression) ||
        !read_text(job, jcf::kDoNotCompress, &suffixes) ||
        !read_int(job, jcf::kBandWidthStyle, &bandwidth_style) ||
        !read_text(job, jcf::kBandWidth, &bandwidth) ||
        !read_text(job, jcf::kBandWidthExtention, &extension))
        return false;
    if (!compression.empty()) *text += " -compression=" + quoted(compression);
    if (!suffixes.empty()) *text += " -compressed_suffix=" + quoted(suffixes);
    // The limit needs both a style other than 0 and a value. The unit is joined to the number
    // inside the quotes: "50" with extension "K" gives -bandwidth="50K".
    if (bandwidth_style != 0 && !bandwidth.empty())
        *text += " -bandwidth=" + quoted(bandwidth + extension);
    return true;
}

}  // namespace

// Continuous jobs skip missing files whatever the abort setting says: abort on and real time on
// gives true, abort on and real time off gives false.
bool skips_missing_files(conf_handle* job) {
    bool abort_missing = true, continuous = false;
    read_bool(job, jcf::kAbortMissingFilesOnTransfer, &abort_missing);
    read_bool(job, jcf::kRealTimeEnabled, &continuous);
    return !abort_missing || continuous;
}

// The escaped text is copied into a string at once, so the result does not depend on how long the
// C function's buffer lasts. A null result becomes an empty value.
std::string escaped(const std::string& value) {
    const char* text = str_re_escape(value.c_str());
    return text ? text : "";
}

std::string quoted(const std::string& value) {
    return "\"" + escaped(value) + "\"";
}

// For log output; the command itself is left unchanged. The names stay and their values go:
// -password="a\"b" -port=5 becomes -password= -port=5.
std::string hide_secrets(const std::string& line) {
    std::string shown = line;
    for (const char* name : {"-password=", "-key_phrase="}) {
        for (size_t at = shown.find(name); at != std::string::npos; at = shown.find(name, at + 1)) {
            size_t value = at + strlen(name);
            size_t end = value;
            // A quoted value ends at the first quote without a backslash before it, so a password
            // with blanks or escaped quotes is removed whole. This relies on the escaping done by
            // quoted.
            if (end < shown.size() && shown[end] == '"') {
                for (++end; end < shown.size() && shown[end] != '"'; ++end)
                    if (shown[end] == '\\') ++end;
                // A value whose closing quote is missing is removed up to the end of the line; the
                // limit keeps the end inside the string.
                end = std::min(end + 1, shown.size());
            } else {
                end = shown.find(' ', value);
                if (end == std::string::npos) end = shown.size();
            }
            shown.erase(value, end - value);
        }
    }
    return shown;
}

// Adds to the group that set_default_qualifiers clears and fills, so it has to be called after
// that clearing to have an effect.
void append_default_qualifiers(const std::string& text) {
    state().default_qualifiers += text;
}

bool monitor_switch() {
    return state().monitor == 1;
}

// After this, create_zlane_command and create_zlane_command_for_recovery both return 0 until
// set_zlane_command is called again. The qualifier groups and flags stay.
void drop_command_buffer() {
    state().command.reset();
}

// Also clears the default qualifiers and all flags, so a new run has to set them again and not
// just its command.
void reset_command_state() {
    state() = CommandState{};
}

}  // namespace jobengine::transfer

using namespace jobengine;
using jobengine::transfer::quoted;
using jobengine::transfer::state;

extern "C" {

// Replaces any earlier command, so qualifiers appended to the old one are gone. Null gives "zlane
// " with nothing after it.
int set_zlane_command(const char* text) {
    state().command = std::string("zlane ") + (text ? text : "");
    return 1;
}

// Completes the stored command in place, so call it once for each set_zlane_command; a second call
// would append every group again. Each group starts with its own blank: command "X" with defaults
// " -nouser" and context " -nocontext_file" gives "zlane X -nouser -nocontext_file".
int create_zlane_command(void) {
    auto& s = state();
    if (!s.command) {
        err_set_error(ERR_GEN_GENERAL, "create_zlane_command : no command was started");
        return 0;
    }
    std::string& line = *s.command;
    line += s.default_qualifiers;
    if (s.log_file) line += *s.log_file;
    if (s.context_file) line += *s.context_file;
    if (s.transfer == 1) line += s.transfer_qualifiers;
    if (s.internal == 1) line += s.internal_qualifiers;
    if (s.snapshot == 1) line += s.snapshot_qualifiers;
    core_debug_printf("create_zlane_command : zlane command <%s>\n",
                      transfer::hide_secrets(line).c_str());
    return 1;
}

// The pointer belongs to the shared state and is valid until the command is next changed or
// dropped. It is null when no command is stored.
const char* get_zlane_command(void) {
    return state().command ? state().command->c_str() : nullptr;
}

// Rebuilds the group from the start. On a return of 0 the group holds just what was added before
// the failing read, so it is not fit for a command.
int set_default_qualifiers(conf_handle* job) {
    std::string& text = state().default_qualifiers;
    text.clear();
    std::string user, domain, password, trace, remote_trace, more;
    bool use_ssl = false;
    int32_t send = 0, recv = 0, connect = 0;
    if (!read_text(job, jcf::kUserName, &user)) return 0;
    // A missing user or password is stated with its own qualifier, whereas an empty domain or
    // trace adds nothing.
    text += user.empty() ? " -nouser" : " -user=" + quoted(user);
    if (!read_text(job, jcf::kDomain, &domain)) return 0;
    if (!domain.empty()) text += " -domain=" + quoted(domain);
    if (!read_text(job, jcf::kPassword, &password)) return 0;
    text += password.empty() ? " -nopassword" : " -password=" + quoted(password);
    explicit_bzero(password.data(), password.size());
    if (!read_text(job, jcf::kTrace, &trace)) return 0;
    if (!trace.empty()) text += " -trace=" + quoted(trace);
    if (!read_text(job, jcf::kRemoteTrace, &remote_trace)) return 0;
    if (!remote_trace.empty()) text += " -r_trace=" + quoted(remote_trace);
    if (!read_text(job, jcf::kMoreQualifiersReplication, &more)) return 0;
    if (!more.empty()) text += " " + more;
    if (!read_bool(job, jcf::kUseSSL, &use_ssl)) return 0;
    if (use_ssl) {
        text += " -encrypt";
        // Appends to the same string that text refers to, so the SSL qualifiers land right after
        // -encrypt and the port follows them.
        init_ssl_qualifiers();
    }
    int port = get_data_port(job);
    if (port != 0) text += " -port=" + std::to_string(port);
    if (!read_int(job, jcf::kWanSendTimeout, &send) ||
        !read_int(job, jcf::kWanRecvTimeout, &recv) ||
        !read_int(job, jcf::kWanConnectTimeout, &connect))
        return 0;
    // Zero or a negative timeout adds no qualifier, which leaves the value to the engine.
    if (send > 0) text += " -send_timeout=\"" + std::to_string(send) + "\"";
    if (recv > 0) text += " -recv_timeout=\"" + std::to_string(recv) + "\"";
    if (connect > 0) text += " -connect_timeout=\"" + std::to_string(connect) + "\"";
    return 1;
}

// Builds two groups. The internal one is kept separately and is also copied into the transfer
// group at the end, so a run with the transfer flag needs no internal flag; with both at 1 those
// qualifiers would be on the line twice.
int set_transfer_stage_qualifiers(conf_handle* job) {
    auto& s = state();
    s.transfer_qualifiers.clear();
    s.internal_qualifiers.clear();
    std::string& text = s.transfer_qualifiers;
    std::string verification, more;
    bool ovs = false, differential = false;
    int32_t min_model = 0, logic = 0, replace_option = 0, report_style = 1, rename_period = 10;
    if (!read_text(job, jcf::kVerification, &verification)) return 0;
    if (!verification.empty()) text += " -verify=" + quoted(verification);
    if (!transfer::build_internal_qualifiers(job, &s.internal_qualifiers)) return 0;
    if (!transfer::job_is_ovs(job, &ovs) || !transfer::build_error_handling(job, ovs, &text))
        return 0;
    if (!read_bool(job, jcf::kDifferentialTransfer, &differential) ||
        !read_int(job, jcf::kDifferentialMinSize, &min_model))
        return 0;
    if (differential) {
        text += " -model -model_table_size=100";
        // A minimum size of 0 adds nothing; 1024 gives -min_model_size=1024.
        if (min_model > 0) text += " -min_model_size=" + std::to_string(min_model);
    }
    if (!read_text(job, jcf::kMoreQualifiersTransfer, &more)) return 0;
    if (!more.empty()) text += " " + more;
    if (!read_int(job, jcf::kLogic, &logic) ||
        !read_int(job, jcf::kFileReplaceOptionForBackupSynchronization, &replace_option))
        return 0;
    // All three conditions are needed; an OVS job does not get this qualifier whatever its replace
    // option is.
    if (logic == 1 && replace_option == 0 && !ovs) text += " -copy_files=newer";
    if (!read_int(job, jcf::kTransferReportStyle, &report_style)) return 0;
    // The report format belongs to the internal group and has to be added before that group is
    // copied below.
    s.internal_qualifiers += transfer::log_format(report_style);
    if (!read_int(job, jcf::kPersistentRenameDuration, &rename_period)) return 0;
    if (transfer::engine_knows_newer_qualifiers(job))
        text += " -rename_retry_period=" + std::to_string(rename_period);
    text += s.internal_qualifiers;
    return 1;
}

// This group has its own compression, bandwidth and error settings and takes none from the
// transfer stage; it always asks for the full log and for aborting on errors.
int set_snapshot_stage_qualifiers(conf_handle* job) {
    std::string& text = state().snapshot_qualifiers;
    text.clear();
    bool compress = false;
    std::string bandwidth;
    if (!read_bool(job, jcf::kSnapshotCompression, &compress) ||
        !read_text(job, jcf::kSnapshotBandWidth, &bandwidth))
        return 0;
    if (compress) text += " -compression=\"AP\"";
    if (!bandwidth.empty()) text += " -bandwidth=" + quoted(bandwidth);
    text += " -log_format=full -error_abort";
    return 1;
}

void set_monitor_transfer(int flag) {
    state().monitor = flag;
}
void set_use_transfer_qualifiers(int flag) {
    state().transfer = flag;
}
void set_use_internal_qualifiers(int flag) {
    state().internal = flag;
}
void set_use_snapshot_qualifiers(int flag) {
    state().snapshot = flag;
}

int set_log_file_qualifier(const char* path) {
    // Null stores an empty qualifier, which adds nothing to the line.
    state().log_file = path ? " -log_file=" + quoted(path) : std::string();
    return 1;
}

int set_context_file_qualifier(const char* path) {
    // Null is an explicit choice here and puts -nocontext_file on the line. If this function is
    // not called at all, neither form appears.
    state().context_file = path ? " -context_file=" + quoted(path) : " -nocontext_file";
    return 1;
}

// Adds no default, log file or stage qualifiers, so the command text given to set_zlane_command
// must already contain whatever the recovery needs.
int create_zlane_command_for_recovery(void) {
    auto& s = state();
    if (!s.command) return 0;
    if (s.context_file) *s.command += *s.context_file;
    core_debug_printf("create_zlane_command_for_recovery: zlane command <%s>\n",
                      transfer::hide_secrets(*s.command).c_str());
    return 1;
}

// A caller's own growing text buffer: grown to twice the text when the text
// passes the recorded capacity, which keeps 236 characters of room for the
// fixed qualifiers the caller appends.
int adjust_command_buffer(char** buffer, int* capacity, const char* text) {
    // The text is measured, not copied. A text of 1000 characters that passes the capacity gives a
    // buffer of 2000 bytes and a recorded capacity of 1764. The buffer must come from malloc or be
    // null, as realloc takes it over.
    int length = static_cast<int>(strlen(text));
    if (length <= *capacity) return 1;
    char* grown = static_cast<char*>(realloc(*buffer, static_cast<size_t>(length) * 2));
    // The old buffer is still valid after a failed realloc, and it and its capacity are left
    // unchanged for the caller to free.
    if (!grown) {
        err_set_error(ERR_GEN_GENERAL, "adjust_command_buffer : out of memory");
        return 0;
    }
    *buffer = grown;
    *capacity = length * 2 - 236;
    return 1;
}

// The line buffer must hold at least 8000 bytes. The end of the list returns 1 with the flag set
// and an empty line; 0 means a read error. A longer line arrives in pieces over several calls.
int read_list_line(char* line, int* end_of_file, FILE* list) {
    *end_of_file = 0;
    line[0] = '\0';
    if (!fgets(line, 8000, list)) {
        if (ferror(list)) return 0;
        *end_of_file = 1;
        return 1;
    }
    size_t length = strlen(line);
    // The last line of a list may lack a line feed, so it is removed only when present.
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    return 1;
}

// What the stage machine calls "zlane_interface": the qualifiers of a run.
int zlane_interface(conf_handle* job) {
    return set_transfer_stage_qualifiers(job);
}

}  // extern "C"
