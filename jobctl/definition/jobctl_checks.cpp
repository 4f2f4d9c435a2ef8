// The checks a merged job definition passes before it goes to the
// controller: refusals for what a run lacks or the controller's version
// cannot do, notes for settings that will be ignored, and a few adjustments.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "jobctl_definition.h"
#include "keytables.h"

namespace {

enum {
    MSG_STREAM = 0x8302,
    MSG_PURAGE = 0x8304,
    MSG_UPL = 0x8308,
    MSG_SATNA = 0x830A,
    MSG_UPDIR = 0x830B,
    MSG_TRGNAS = 0x830C,
    MSG_UNS = 0x830D,
    MSG_PNS = 0x830E,
    MSG_SDNS = 0x830F,
    MSG_TDNS = 0x8310,
    MSG_NOSNAS = 0x8311,
    MSG_SRCD = 0x8312,
    MSG_NOTNAS = 0x8313,
    MSG_TRGD = 0x8314,
    MSG_SRCNAS = 0x8315,
    MSG_DMS = 0x8316,
    MSG_RECI = 0x8317,
    MSG_UAI = 0x8318,
    MSG_IREPI = 0x8319,
    MSG_EPPI = 0x831A,
    MSG_STFNS = 0x831C,
    MSG_STFI = 0x831D,
    MSG_WEI = 0x831E,
    MSG_TFI = 0x831F,
    MSG_WENS = 0x8320,
    MSG_TFNS = 0x8321,
    MSG_OTI = 0x8322,
    MSG_OTNS = 0x8323,
    MSG_EVI = 0x8325,
    MSG_RBWOLOC = 0x8327,
    MSG_DAV = 0x8328,
    MSG_HNS = 0x832C,
    MSG_ERNS = 0x8349,
    MSG_ERNRFL = 0x8358,
    MSG_ERNTFL = 0x8359,
    MSG_ERNDFL = 0x835A,
    MSG_ERNACFL = 0x835B,
    MSG_AFT = 0x835E,
    MSG_DAILYS = 0x8376,
    MSG_UNSUPOPT = 0x8377,
    MSG_UNSUPJ5OPT = 0x8378,
    MSG_NRELPATH = 0x1737
};

enum { RUN_ONCE = 1, RUN_EVERY = 2, RUN_DAILY = 3, RUN_WEEKLY = 4 };

// A field the definition cannot give ends the check.
struct ReadFailed {};

class Definition {
  public:
    explicit Definition(conf_handle* cf) : cf_(cf) {}

    std::string text(const job_field& field) const {
        char* value = nullptr;
        if (!conf_get_string_field_by_const(cf_, field.constant, &value)) fail(field);
        return value != nullptr ? value : "";
    }
    int number(const job_field& field) const {
        int32_t value = 0;
        if (!conf_get_int_field_by_const(cf_, field.constant, &value)) fail(field);
        return value;
    }
    bool flag(const job_field& field) const {
        int32_t value = 0;
        if (!conf_get_bool_field_by_const(cf_, field.constant, &value)) fail(field);
        return value != 0;
    }
    std::vector<std::string> lines(const job_field& field) const {
        char** list = nullptr;
        if (!conf_get_ml_string_field_by_const(cf_, field.constant, &list)) fail(field);
        std::vector<std::string> values;
        for (int i = 0; list != nullptr && list[i] != nullptr; ++i) values.push_back(list[i]);
        return values;
    }
    // A text without characters, or a list without lines.
    bool empty(const job_field& field) const {
        return field.type == CF_TYPE_ML_STRING ? lines(field).empty() : text(field).empty();
    }
    bool set_text(const job_field& field, const char* value) const {
        return conf_set_string_field_by_const(cf_, field.constant, value) != 0;
    }
    bool set_number(const job_field& field, int value) const {
        return conf_set_int_field_by_const(cf_, field.constant, value) != 0;
    }

  private:
    [[noreturn]] static void fail(const job_field& field) {
        api_trace("check_integrated_cf_validity - failed reading field <%d>\n", field.constant);
        throw ReadFailed{};
    }
    conf_handle* cf_;
};

bool is_one_of(int verb, std::initializer_list<int> verbs) {
    for (int candidate : verbs)
        if (candidate == verb) return true;
    return false;
}

bool refuse(int code) {
    err_set_error(code);
    return false;
}

bool refuse_with(int code, const char* text) {
    err_set_error(code, text);
    return false;
}

bool version_below(double version, double wanted) {
    return version != 0 && version < wanted;
}

bool run_option_is(int option, const char* name) {
    return compare_run_option(option, name) == 0;
}

bool check_rollback(const Definition& d) {
    if (d.flag(job_key("RB enabled")) && d.text(job_key("RB recording_dir")).empty())
        return refuse(MSG_RBWOLOC);
    return true;
}

bool check_values(const Definition& d) {
    for (const char* name : {"Directories Permission", "Files Permission", "Root Permission"})
        if (!gf_is_permission_valid(d.text(job_key(name)).c_str())) return false;
    for (const char* name : {"Satellite info Port", "Satellite data Port"})
        if (!is_port_valid(d.number(job_key(name)))) return false;
    int streams = d.number(job_key("Transfer Multi Streams Number"));
    if (streams < 0 || streams > 100) {
        err_set_error(MSG_STREAM, streams);
        return false;
    }
    int age = d.number(job_key("Minimal Purge Age"));
    if (age < 0) {
        err_set_error(MSG_PURAGE, age);
        return false;
    }
    return true;
}

// A relative source folder has no meaning on the host that reads it (the
// daemons run from their own working folder): every run would fail and be
// retried, so it is refused here. An absolute folder that is absent stays
// the run's own error. A folder that begins with a parameter is checked
// again once the parameters are put in.
bool check_source_is_absolute(const std::string& source) {
    if (source.empty() || source.rfind("$(", 0) == 0) return true;
    bool rooted = source[0] == '/' || source[0] == '\\';
    bool drive = source.size() >= 3 && std::isalpha(static_cast<unsigned char>(source[0])) &&
                 source[1] == ':' && (source[2] == '\\' || source[2] == '/');
    if (rooted || drive) return true;
    err_set_error(MSG_NRELPATH, source.c_str(), "/");
    return false;
}

// A job the controller holds (its record names its owner) keeps its logon
// there: the controller tells the password to the owner and root alone,
// and keeps the stored one for a resubmit or update that leaves it out.
bool password_given_or_kept(const Definition& d, int verb) {
    return !d.text(job_key("Password")).empty() || (is_one_of(verb, {VERB_RESUBMIT, VERB_UPDATE}) &&
                                                    !d.text(sched_key("User Name")).empty());
}

bool check_files_and_hosts(const Definition& d, int verb) {
    if (d.text(job_key("File specs")).empty() && !d.flag(job_key("All Files")) &&
        d.lines(job_key("Include Non Recursive")).empty() &&
        d.lines(job_key("Include Recursive")).empty())
        return refuse(MSG_AFT);
    if (!d.set_number(job_key("Filter Version"), 1)) return false;
    if (d.text(job_key("Remote node")).empty()) return refuse(MSG_HNS);
    if (d.text(job_key("User Name")).empty()) return refuse(MSG_UNS);
    if (!password_given_or_kept(d, verb)) return refuse(MSG_PNS);
    if (d.text(job_key("Source dir")).empty() &&
        (d.text(job_key("Source Share")).empty() || d.text(job_key("Source NAS Name")).empty()))
        return refuse(MSG_SDNS);
    if (!check_source_is_absolute(d.text(job_key("Source dir")))) return false;
    if (d.text(job_key("Target dir")).empty() &&
        (d.text(job_key("Target Share")).empty() || d.text(job_key("Target NAS Name")).empty()))
        return refuse(MSG_TDNS);
    if (!d.flag(job_key("Differential Transfer")) && d.number(job_key("Differential Min Size")) > 0)
        err_add_error(MSG_DMS);
    return true;
}

bool check_exit_procedure(const Definition& d, const char* state, const char* kind) {
    auto name = [&](const char* pattern) {
        std::string text(pattern);
        text.replace(text.find('%'), 2, kind);
        return text;
    };
    std::string procedure = d.text(job_key(name("%s Exit Command Name").c_str()));
    bool recipients = !d.empty(job_key(name("%s Email Recipients").c_str()));
    bool mail = procedure == "__MAIL__";
    if (!mail) {
        if (recipients) err_add_error(MSG_RECI);
        if (!d.empty(job_key(name("%s User Include Files").c_str()))) err_add_error(MSG_UAI);
        if (!d.empty(job_key(name("%s Application Include Files").c_str())))
            err_add_error(MSG_IREPI);
    }
    if ((mail || procedure.empty()) && !d.empty(job_key(name("%s Exit Command Params").c_str())))
        err_add_error(MSG_EPPI);
    if (mail && !recipients) return refuse(MSG_ERNS);
    if (procedure != "__FULL_FILE_LIST__") return true;
    std::string action = d.text(job_key(name("File List %s Action Type").c_str()));
    if (action.empty()) return refuse_with(MSG_ERNACFL, state);
    if (d.empty(job_key(name("File List %s Template").c_str())))
        return refuse_with(MSG_ERNTFL, state);
    if (action == "email" && d.empty(job_key(name("File List %s Email Recipients").c_str())))
        return refuse_with(MSG_ERNRFL, state);
    if (action == "none" && d.empty(job_key(name("File List %s Temp Directory").c_str())))
        return refuse_with(MSG_ERNDFL, state);
    return true;
}

// An empty definition holds a schedule interval of its own, so a stored
// interval counts as given only when it differs from that default or the
// command line named it.
bool interval_given(const Definition& d, bool every_on_command_line) {
    job_field every = sched_key("Every Minutes");
    int minutes = d.number(every);
    if (minutes == 0) return false;
    if (every_on_command_line) return true;
    conf_handle* empty = new_job_definition();
    int32_t unset = 0;
    bool known = empty != nullptr && conf_get_int_field_by_const(empty, every.constant, &unset);
    conf_free_handle(&empty);
    return !known || minutes != unset;
}

bool check_schedule(const Definition& d, bool every_on_command_line) {
    int option = d.number(sched_key("Run Option"));
    bool controller_trigger = run_option_is(option, "triggerfile") ||
                              run_option_is(option, "cont_or_sat_triggerfile") ||
                              run_option_is(option, "cont_and_sat_triggerfile");
    bool satellite_trigger = run_option_is(option, "sat_triggerfile") ||
                             run_option_is(option, "cont_or_sat_triggerfile") ||
                             run_option_is(option, "cont_and_sat_triggerfile");
    bool trigger = !d.text(sched_key("Filename")).empty();
    if (controller_trigger && !trigger) return refuse(MSG_TFNS);
    if (!controller_trigger && trigger) err_add_error(MSG_TFI);
    bool satellite_file = !d.text(sched_key("Satellite Filename")).empty();
    if (satellite_trigger && !satellite_file) return refuse(MSG_STFNS);
    if (!satellite_trigger && satellite_file) err_add_error(MSG_STFI);
    bool weekly = !d.text(sched_key("Weekly")).empty();
    if (option == RUN_WEEKLY && !weekly) return refuse(MSG_WENS);
    if (option != RUN_WEEKLY && weekly) err_add_error(MSG_WEI);
    int hold_until = d.number(sched_key("Hold Until"));
    if (option == RUN_ONCE && hold_until == 0) return refuse(MSG_OTNS);
    if (option != RUN_ONCE && hold_until != 0) err_add_error(MSG_OTI);
    if (option != RUN_EVERY && interval_given(d, every_on_command_line)) err_add_error(MSG_EVI);
    if (option != RUN_DAILY) return true;
    std::vector<std::string> times = d.lines(sched_key("Multiple Daily"));
    if (times.empty()) {
        int minute = d.number(sched_key("Daily Minute"));
        int hour = d.number(sched_key("Daily Hour"));
        if (minute < 0 || minute > 59 || hour < 0 || hour > 23) return refuse(MSG_DAV);
        return true;
    }
    for (const std::string& time : times) {
        struct tm parsed {};
        if (cli_check_date(0, time.c_str(), &parsed)) continue;
        err_add_error(MSG_DAILYS, time.c_str());
        return false;
    }
    return true;
}

void empty_commands(const Definition& d, bool local_side) {
    for (const char* section : {"Pre Commands", "Post Commands"}) {
        d.set_text(job_key(local_side ? "Local Command" : "Remote Command", section), "");
        d.set_text(job_key(local_side ? "Local Parameter" : "Remote Parameter", section), "");
    }
}

// One side's share and NAS device; the directory is refused for a submit
// and emptied otherwise.
bool check_side(const Definition& d, int verb, bool source) {
    std::string share = d.text(job_key(source ? "Source Share" : "Target Share"));
    std::string nas = d.text(job_key(source ? "Source NAS Name" : "Target NAS Name"));
    job_field dir = job_key(source ? "Source dir" : "Target dir");
    if (!share.empty()) {
        if (nas.empty()) return refuse(source ? MSG_NOSNAS : MSG_NOTNAS);
        if (!d.text(dir).empty()) {
            if (verb == VERB_SUBMIT) return refuse(source ? MSG_SRCD : MSG_TRGD);
            d.set_text(dir, "");
        }
    }
    if (nas != "tarvic") return true;
    if (share.empty()) return refuse(source ? MSG_SRCNAS : MSG_TRGNAS);
    if (str_relative_up_dir_included(share.c_str())) return refuse(MSG_UPDIR);
    bool upload = d.flag(job_key("IsUpload"));
    // The side that is the NAS device runs no commands.
    empty_commands(d, source ? upload : !upload);
    return true;
}

bool check_definition(const Definition& d, int verb, bool every_on_command_line) {
    if (!check_values(d) || !check_files_and_hosts(d, verb)) return false;
    const char* states[][2] = {{"success", "Success"}, {"abort", "Abort"}, {"error", "Error"}};
    for (const auto& state : states)
        if (!check_exit_procedure(d, state[0], state[1])) return false;
    return check_schedule(d, every_on_command_line) && check_side(d, verb, true) &&
           check_side(d, verb, false);
}

bool check_metabase(const Definition& d, double version) {
    if (d.number(job_key("IIs Metabase Replication Type")) == 0) return true;
    // The element's replicate-all field and its name in the plural.
    static const char* const kElements[][2] = {
        {"Web Site Replicate All", "Web Sites"},
        {"Virtual Directory Replicate All", "Virtual Directories"},
        {"Application Pool Replicate All", "Application Pools"}};
    int type = d.number(job_key("IIs Metabase Element Type"));
    if (type < 0 || type > 2) return true;
    bool all = d.flag(job_key(kElements[type][0]));
    api_trace("b_all = <%d>, elem_type = <%d>\n", all ? 1 : 0, type);
    if (!all) return true;
    if (type != 2) {
        std::string option = std::string("\"replicating all ") + kElements[type][1] + "\"";
        return refuse_with(MSG_UNSUPJ5OPT, option.c_str());
    }
    if (version == 0 || version >= 2.027) return true;
    return refuse_with(MSG_UNSUPOPT, "\"replicating all application pools\"");
}

bool check_every_verb(const Definition& d, int verb, double version) {
    bool upload = d.flag(job_key("IsUpload"));
    if ((is_one_of(verb, {VERB_SPRD_CORE_DEF, VERB_SPRD_NODE_OVERRIDE}) ||
         (is_one_of(verb, {VERB_SUBMIT, VERB_RESUBMIT, VERB_UPDATE}) && upload)) &&
        d.number(job_key("List Source")) == 4)
        return refuse(MSG_SATNA);
    if (verb == VERB_SPRD_PRE_DOWNLOAD && upload) return refuse(MSG_UPL);
    if (d.number(sched_key("Run Type")) == 1 && (!d.set_number(sched_key("Terminate After"), 0) ||
                                                 !d.set_number(sched_key("Job Priority"), -1)))
        return false;
    if (d.flag(job_key("RT skip snapshot")) && version_below(version, 2.022))
        return refuse_with(MSG_UNSUPOPT, "\"skip_snapshot\"");
    if (!d.flag(job_key("Abort Transfer on Error")) && d.flag(job_key("Retry Nack Lists On Cu")) &&
        version_below(version, 2.027))
        return refuse_with(MSG_UNSUPOPT, "\"cu_retry_failed_files\"");
    if (!d.flag(job_key("Abort Missing Files on Transfer")) && version_below(version, 2.027))
        return refuse_with(MSG_UNSUPOPT, "\"abort_on_transfer_missing_files\"");
    return check_metabase(d, version);
}

}  // namespace

int check_source_directory(conf_handle* definition) {
    try {
        return check_source_is_absolute(Definition(definition).text(job_key("Source dir"))) ? 1 : 0;
    } catch (const ReadFailed&) {
        return 0;
    }
}

int check_integrated_cf_validity(conf_handle* definition, int verb, double version,
                                 bool every_on_command_line) {
    api_trace("--> check_integrated_cf_validity\n");
    api_trace("server_version = <%f>\n", version);
    err_clear_error_stack();
    Definition d(definition);
    try {
        if (is_one_of(verb, {VERB_SUBMIT, VERB_RESUBMIT, VERB_UPDATE, VERB_SPRD_CORE_DEF,
                             VERB_SPRD_NODE_OVERRIDE}) &&
            !check_rollback(d))
            return 0;
        if (is_one_of(verb, {VERB_SUBMIT, VERB_RESUBMIT, VERB_UPDATE, VERB_SPRD_PRE_DOWNLOAD}) &&
            !check_definition(d, verb, every_on_command_line))
            return 0;
        return check_every_verb(d, verb, version) ? 1 : 0;
    } catch (const ReadFailed&) {
        return 0;
    }
}
