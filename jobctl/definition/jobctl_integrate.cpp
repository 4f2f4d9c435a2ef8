// The merge of a job-defining command's qualifiers into a job definition:
// each given qualifier writes the field or fields it stands for, the fields
// written are recorded, the controller's version decides the forms of the
// filter, express and daily settings, and the checks end it.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "baselib.h"
#include "jobctl_definition.h"
#include "keytables.h"
#include "plantables.h"

namespace {

enum { MSG_RUNOPT = 0x8333, MSG_CUFR = 0x8364, MSG_UNSUPOPT = 0x8377 };

// Qualifier ids of the job rows.
enum Q {
    Q_NAME = 3,
    Q_DESCRIPTION = 4,
    Q_SATELLITE = 5,
    Q_USER = 6,
    Q_PASSWORD = 7,
    Q_DOMAIN = 8,
    Q_SCRAMBLED_PASSWORD = 9,
    Q_SOURCE_DIRECTORY = 10,
    Q_SOURCE_SHARE = 11,
    Q_TREE_RECURSE = 12,
    Q_ALL_FILES = 13,
    Q_FILE_SPECS = 14,
    Q_INCLUDE_FILES = 15,
    Q_TARGET_DIRECTORY = 16,
    Q_TARGET_SHARE = 17,
    Q_MAX_RETRIES = 18,
    Q_BASE_INTERVAL = 19,
    Q_RETRY_FACTOR = 20,
    Q_MAX_INTERVAL = 21,
    Q_TREE_VALID_FOR = 22,
    Q_CMDS_VALID_FOR = 23,
    Q_REPORT_STYLE = 25,
    Q_LOGIC = 26,
    Q_COMPARE_AFTER_TRANSFER = 27,
    Q_OVERWRITE_AFTER_COMPLETION = 28,
    Q_FILE_TIME_TOLERANCE = 29,
    Q_IGNORE_HIDDEN = 30,
    Q_MINIMAL_PURGE_AGE = 31,
    Q_TRANSFER_STREAMS = 32,
    Q_LAN_TRANSPORT = 33,
    Q_UNICAST_ENGINE = 34,
    Q_IGNORE_ATTRIBUTE_CHANGES = 35,
    Q_MAX_TRANSFER_AGE = 36,
    Q_USE_MAX_TRANSFER_AGE = 37,
    Q_FILE_REPLACE_OPTION = 38,
    Q_LAN_TRANSPORT_BUFFER_SIZE = 49,
    Q_DEPTH_LIMIT = 50,
    Q_USE_SNAPSHOT_COMPRESSION = 51,
    Q_SNAPSHOT_BANDWIDTH = 52,
    Q_PRESERVE_NTFS_ATTRIBUTES = 53,
    Q_PRESERVE_ADS = 54,
    Q_ADS_SPECS = 55,
    Q_COPY_SHARES = 56,
    Q_COMPRESSION = 57,
    Q_DONT_COMPRESS = 58,
    Q_BANDWIDTH = 59,
    Q_BANDWIDTH_STYLE = 60,
    Q_BANDWIDTH_EXTENTION = 61,
    Q_DIFFERENTIAL_TRANSFER = 62,
    Q_DIFFERENTIAL_MIN_SIZE = 63,
    Q_SSL = 64,
    Q_CONTROLLER_TEMP_DIR = 65,
    Q_SATELLITE_TEMP_DIR = 66,
    Q_DELETE_BEFORE_TRANSFER = 67,
    Q_COPY_DIR_PERMISSIONS_ON_CREATION = 68,
    Q_DIRECTORY_HOOK = 69,
    Q_RENAME_HOOK = 70,
    Q_RENAME_HOOK_PARAM = 71,
    Q_PERMISSION_TO_TEMP = 72,
    Q_OWNERSHIP_TO_TEMP = 73,
    Q_PRESERVE_ROOT_PERMISSIONS = 74,
    Q_PRE_LOCAL_COMMAND = 75,
    Q_PRE_LOCAL_PARAMETERS = 76,
    Q_PRE_REMOTE_COMMAND = 77,
    Q_PRE_REMOTE_PARAMETERS = 78,
    Q_POST_LOCAL_COMMAND = 79,
    Q_POST_LOCAL_PARAMETERS = 80,
    Q_POST_REMOTE_COMMAND = 81,
    Q_POST_REMOTE_PARAMETERS = 82,
    Q_USE_CENTRAL_LIST = 83,
    Q_POST_COMMAND_TIMEOUT = 84,
    Q_PRE_COMMAND_TIMEOUT = 85,
    Q_EVENT_REPORT_ON = 101,
    Q_EXCLUDE = 114,
    Q_RECURSIVE_EXCLUDE = 115,
    Q_EXCLUDE_FILES = 116,
    Q_IGNORE_WINDOWS_INVALID_NAMES = 117,
    Q_PRESERVE_INTERMEDIATE_LOGS = 118,
    Q_DEBUG = 119,
    Q_ML_DEBUG = 120,
    Q_CST_DEBUG = 121,
    Q_LOCAL_TRACE = 122,
    Q_REMOTE_TRACE = 123,
    Q_MORE_QUALIFIERS_TRANSFER = 124,
    Q_MORE_QUALIFIERS_REPLICATION = 125,
    Q_INTERNAL_TRACE = 126,
    Q_INTERNAL_TRACE_MASK = 127,
    Q_SNAPSHOT_CONFIRM = 128,
    Q_RB_ENABLE = 129,
    Q_RB_LOCATION = 130,
    Q_RB_RETAIN = 131,
    Q_RB_COMPRESS = 132,
    Q_PRIORITY = 133,
    Q_MAX_ARCHIVED_INSTANCES = 134,
    Q_RUN_OPTION = 135,
    Q_TRIGGER_FILE = 136,
    Q_SAT_TRIGGER_FILE = 137,
    Q_SAT_CHECK_INTERVAL = 138,
    Q_ONCE_TIME = 139,
    Q_EVERY = 140,
    Q_DAILY = 141,
    Q_WEEKLY = 142,
    Q_TERMINATE_AFTER = 143,
    Q_AUTHORIZED_USERS = 145,
    Q_AUTHORIZED_GROUPS = 146,
    Q_RUN_AS_DEMANDING_USER = 147,
    Q_EXEC_WINDOW = 148,
    Q_UPLOAD = 149,
    Q_DOWNLOAD = 150,
    Q_OVS_CONTROLLER = 151,
    Q_OVS_SATELLITE = 152,
    Q_LIST_SOURCE = 153,
    Q_USER_LIST = 154,
    Q_USER_SORTED_LIST = 155,
    Q_USE_SORTED_LIST_ON_TARGET = 156,
    Q_ABORT_SORTED_LIST_ON_MISSING = 157,
    Q_RECEIVE_TIMEOUT = 158,
    Q_SEND_TIMEOUT = 159,
    Q_CONNECT_TIMEOUT = 160,
    Q_ABORT_ON_TRANSFER_ERROR = 161,
    Q_ABORT_ON_TRANSFER_MISSING = 162,
    Q_ABORT_ON_MAKELIST_ERROR = 163,
    Q_CONTINUE_ON_EMPTY_SOURCE = 164,
    Q_ABORT_ON_DELETE_ERROR = 165,
    Q_DUPLICATE_FILES_HANDLING = 166,
    Q_REDUCE_CONTROLLER_SNAPSHOT = 167,
    Q_REDUCE_SATELLITE_SNAPSHOT = 168,
    Q_LINKS = 169,
    Q_DIR_LINKS = 170,
    Q_FOLLOW_LINKS = 171,
    Q_PRESERVE_PERMISSIONS = 172,
    Q_PRESERVE_OWNERSHIP = 173,
    Q_EXTENDED_ATTRIBUTES = 175,
    Q_DIRECTORY_PERMISSIONS = 176,
    Q_DIRECTORY_PERMISSIONS_ON_CREATION = 177,
    Q_FILES_PERMISSIONS = 178,
    Q_ROOT_PERMISSIONS = 179,
    Q_PURGE_ON_SUCCESS = 180,
    Q_PURGE_ON_ERROR = 181,
    Q_PURGE_ON_ABORT = 182,
    Q_OVERRIDE_SATELLITE = 244,
    Q_WAN_RECEIVE_TIMEOUT = 245,
    Q_WAN_SEND_TIMEOUT = 246,
    Q_WAN_CONNECT_TIMEOUT = 247,
    Q_LAN_RECEIVE_TIMEOUT = 248,
    Q_LAN_SEND_TIMEOUT = 249,
    Q_LAN_CONNECT_TIMEOUT = 250,
    Q_SYNCHRONIZE_EVERY = 251,
    Q_SYNCHRONIZE_DAILY = 252,
    Q_MAX_REINITIALIZATION_DELAY = 253,
    Q_PURGE_FILES_ONLY = 254,
    Q_SKIP_SNAPSHOT = 255,
    Q_CU_RETRY_FAILED_FILES = 256,
    Q_PORT = 258,
    Q_WAN_PORT = 259,
    Q_MAINTAIN_PRIOR_SECURITY = 261,
    Q_REPLICATE_IIS_METABASE = 262,
    Q_MB_DO_NOT_REPLICATE_FILES = 263,
    Q_MB_BACKUP = 264,
    Q_MB_INHERITED = 265,
    Q_MB_TYPE = 266,
    Q_MB_SOURCE = 267,
    Q_MB_TARGET = 268,
    Q_MB_WS_START = 269,
    Q_MB_WS_PRESERVE_ID = 270,
    Q_MB_WS_CONTINUE_ON_ID_FAILURE = 271,
    Q_MB_WS_PRESERVE_SERVER_BINDINGS = 272,
    Q_MB_WS_SERVER_BINDINGS = 273,
    Q_MB_WS_PRESERVE_SSL_BINDINGS = 274,
    Q_MB_WS_SSL_BINDINGS = 275,
    Q_MB_AUTO_REPLACE_PATH = 276,
    Q_MB_USE_EXTRA_FIND_REPLACE = 277,
    Q_MB_FIND_REPLACE_LIST = 278,
    Q_MB_AP_START = 279,
    Q_MB_AP_RESTART_IIS = 280
};

// A qualifier explicitly on the command line (a switch in either form).
cli_parse_node* given(int id) {
    cli_parse_node* node = nullptr;
    if (!cli_true_present_no_default(id, 'Q', &node)) return nullptr;
    return node;
}

const char* value_of(int id) {
    cli_parse_node* node = given(id);
    return node != nullptr && node->value != nullptr ? node->value : nullptr;
}

// The index of a keyword in a list, exactly or without regard to case.
int keyword_index(const char* value, std::initializer_list<const char*> keywords, bool any_case) {
    int index = 0;
    for (const char* keyword : keywords) {
        if ((any_case ? strcasecmp(value, keyword) : std::strcmp(value, keyword)) == 0)
            return index;
        ++index;
    }
    return -1;
}

bool list_holds(const char* list, const char* item) {
    if (list == nullptr) return false;
    std::string items = std::string(",") + list + ",";
    return items.find(std::string(",") + item + ",") != std::string::npos;
}

class Merge {
  public:
    Merge(conf_handle* cf, int mask, double version)
        : cf_(cf), mask_(mask), version_(version), verb_(cli_get_command()) {}

    bool run();
    const wanted_list& job_wanted() const { return job_wanted_; }
    const wanted_list& sched_wanted() const { return sched_wanted_; }

  private:
    // ---- Writes --------------------------------------------------------------------
    void record(const job_field& field) {
        (field.sched ? sched_wanted_ : job_wanted_).push_back(field.constant);
    }
    bool written(bool ok, const job_field& field, bool recorded) {
        if (!ok) {
            api_trace(
                "integrate_command_line_arguments_with_template_settings - failed setting "
                "field <%d>: %s\n",
                field.constant, err_get_error_msg());
            return false;
        }
        if (recorded) record(field);
        return true;
    }
    bool set_text(const job_field& f, const char* value, bool recorded = true) {
        return written(conf_set_string_field_by_const(cf_, f.constant, value), f, recorded);
    }
    bool set_int(const job_field& f, int value, bool recorded = true) {
        return written(conf_set_int_field_by_const(cf_, f.constant, value), f, recorded);
    }
    bool set_bool(const job_field& f, bool value, bool recorded = true) {
        return written(conf_set_bool_field_by_const(cf_, f.constant, value ? 1 : 0), f, recorded);
    }
    bool set_lines(const job_field& f, const char* comma_list) {
        wanted_list& list = f.sched ? sched_wanted_ : job_wanted_;
        return api_set_ml_string(cf_, comma_list, f.constant, &list) != 0;
    }

    // ---- Qualifier patterns ------------------------------------------------------------
    bool copy(int id, const job_field& f, bool recorded = true) {
        const char* value = value_of(id);
        return value == nullptr || set_text(f, value, recorded);
    }
    bool number(int id, const job_field& f, bool recorded = true) {
        cli_parse_node* node = given(id);
        return node == nullptr || set_int(f, node->number, recorded);
    }
    bool flag(int id, const job_field& f, bool inverse = false) {
        cli_parse_node* node = given(id);
        return node == nullptr || set_bool(f, (node->given != 0) != inverse);
    }
    bool lines(int id, const job_field& f) {
        const char* value = value_of(id);
        return value == nullptr || set_lines(f, value);
    }
    bool keyword(int id, const job_field& f, std::initializer_list<const char*> keywords,
                 bool any_case = false) {
        const char* value = value_of(id);
        if (value == nullptr) return true;
        int index = keyword_index(value, keywords, any_case);
        return index < 0 || set_int(f, index);
    }
    // A write whose failure the merge passes over.
    void tolerant(bool ok) {
        if (!ok) err_clear_error_stack();
    }

    bool links();
    bool preserve_ownership_and_permissions();
    bool identity();
    bool credentials();
    bool files_and_lists();
    bool filter_to_old_form();
    bool filter_to_new_form();
    bool include_exclude_lists(int id, const job_field& plain, const job_field& deep);
    bool transfer();
    bool bandwidth();
    bool commands();
    bool exit_procedures();
    bool tracing_and_snapshots();
    bool schedule();
    bool run_option_and_daily();
    bool final_filter_form();
    bool express();
    bool ports();
    bool metabase();
    bool metabase_element(int type);

    conf_handle* cf_;
    int mask_;
    double version_;
    int verb_;
    wanted_list job_wanted_;
    wanted_list sched_wanted_;
    bool old_filter_seen_ = false;
    bool new_filter_seen_ = false;
};

job_field J(const char* name, const char* section = nullptr) {
    return job_key(name, section);
}

job_field S(const char* name) {
    return sched_key(name);
}

bool Merge::links() {
    if (const char* value = value_of(Q_LINKS)) {
        int kind = keyword_index(value, {"ignore", "link", "file"}, false);
        if (kind >= 0 && !set_int(J("handling_of_UNIX_links_to_files"), kind))
            api_trace("failed setting links <%d>\n", kind), err_clear_error_stack();
    }
    if (const char* value = value_of(Q_DIR_LINKS)) {
        int kind = keyword_index(value, {"ignore", "link", "directory"}, false);
        if (kind >= 0 && !set_int(J("handling_of_UNIX_links_to_directories"), kind))
            api_trace("failed setting links to dirs<%d>\n", kind), err_clear_error_stack();
    }
    return flag(Q_FOLLOW_LINKS, J("follow_UNIX_links_to_directories"));
}

bool Merge::preserve_ownership_and_permissions() {
    if (const char* list = value_of(Q_PRESERVE_OWNERSHIP)) {
        if (!set_bool(J("preserve UNIX file ownership change"), true) ||
            !set_bool(J("transfer uid"), list_holds(list, "uid")) ||
            !set_bool(J("transfer gid"), list_holds(list, "gid")))
            return false;
    }
    if (const char* list = value_of(Q_EXTENDED_ATTRIBUTES)) {
        if (!set_lines(J("Extended Attributes Names"), list) ||
            !set_bool(J("Replicate Extended Attributes"), true))
            return false;
    }
    if (const char* list = value_of(Q_PRESERVE_PERMISSIONS)) {
        bool any =
            list_holds(list, "suid") || list_holds(list, "sgid") || list_holds(list, "protection");
        if (!set_bool(J("preserve UNIX file permission change"), any) ||
            !set_bool(J("transfer suid"), list_holds(list, "suid")) ||
            !set_bool(J("transfer sgid"), list_holds(list, "sgid")))
            return false;
    }
    if (const char* list = value_of(Q_COPY_SHARES))
        if (!set_int(J("Copy Shares"), list_holds(list, "disk_shares") ? 1 : 0)) return false;
    return flag(Q_UPLOAD, J("IsUpload")) && flag(Q_DOWNLOAD, J("IsUpload"), true);
}

bool Merge::identity() {
    if (!copy(Q_NAME, J("Replication Name")) || !copy(Q_DESCRIPTION, J("Replication Description")))
        return false;
    if (const char* satellite = value_of(Q_SATELLITE)) {
        api_trace("satellite from cli <%s>\n", satellite);
        if (!set_text(J("Remote node"), satellite)) return false;
    } else if (verb_ == VERB_SPRD_NODE_OVERRIDE && !copy(Q_OVERRIDE_SATELLITE, J("Remote node"))) {
        return false;
    }
    return true;
}

// The transfer account; a scrambled password wins over a plain one and is
// never traced.
bool Merge::credentials() {
    job_field password = J("Password", "Zephlane Qualifiers");
    if (!copy(Q_USER, J("User Name", "Zephlane Qualifiers"))) return false;
    if (const char* plain = value_of(Q_PASSWORD)) tolerant(set_text(password, plain));
    if (!copy(Q_DOMAIN, J("Domain", "Zephlane Qualifiers"))) return false;
    const char* scrambled = value_of(Q_SCRAMBLED_PASSWORD);
    if (scrambled == nullptr) return true;
    api_trace("scrambled_password given\n");
    std::string plain;
    if (!descramble_password(scrambled, &plain)) {
        err_set_error(MSG_QMT_DEC, "scrambled_password");
        return false;
    }
    bool ok = set_text(password, plain.c_str());
    wipe(&plain);
    return ok;
}

bool Merge::filter_to_old_form() {
    if (old_filter_seen_) return true;
    old_filter_seen_ = true;
    return convert_filter_to_old_form(cf_) != 0;
}

bool Merge::filter_to_new_form() {
    if (new_filter_seen_) return true;
    new_filter_seen_ = true;
    api_trace("going to convert old filter to new \n");
    if (!convert_old_to_new_filter(cf_)) return false;
    api_trace("converted old filter to new --> OK\n");
    return true;
}

// A multi-list of (non-recursive, recursive) pairs into two list fields.
bool Merge::include_exclude_lists(int id, const job_field& plain, const job_field& deep) {
    const char* given_value = value_of(id);
    if (given_value == nullptr) return true;
    std::string value = given_value;
    str_trim(value.data());
    value.resize(std::strlen(value.c_str()));
    if (value.empty())
        return api_set_ml_string_ml(cf_, nullptr, plain.constant, &job_wanted_) &&
               api_set_ml_string_ml(cf_, nullptr, deep.constant, &job_wanted_);
    if (!cli_init_qual_multi_list_iterator(value.c_str())) return false;
    char** first = nullptr;
    char** second = nullptr;
    if (!cli_qual_multi_list_iterator_next(&first)) first = nullptr;
    if (first != nullptr && !cli_qual_multi_list_iterator_next(&second)) second = nullptr;
    // The lists belong to the parser; further ones are ignored.
    bool ok = api_set_ml_string_ml(cf_, first, plain.constant, &job_wanted_) &&
              api_set_ml_string_ml(cf_, second, deep.constant, &job_wanted_);
    if (!ok) api_trace_flow("failed setting the list <%d>\n", plain.constant);
    return ok;
}

bool Merge::files_and_lists() {
    if (given(Q_TREE_RECURSE) != nullptr &&
        (!filter_to_old_form() || !flag(Q_TREE_RECURSE, J("Recursive"))))
        return false;
    cli_parse_node* all_files = given(Q_ALL_FILES);
    const char* specs = value_of(Q_FILE_SPECS);
    if (all_files != nullptr) {
        bool all = all_files->given != 0;
        if (!set_bool(J("All Files"), all)) return false;
        if (all && !set_text(J("File specs"), "")) return false;
        if (!all && specs != nullptr && !set_text(J("File specs"), specs)) return false;
    } else if (specs != nullptr) {
        if (!set_text(J("File specs"), specs) || !set_bool(J("All Files"), false)) return false;
    }
    if (given(Q_INCLUDE_FILES) != nullptr &&
        (!filter_to_new_form() ||
         !include_exclude_lists(Q_INCLUDE_FILES, J("Include Non Recursive"),
                                J("Include Recursive"))))
        return false;
    if (!copy(Q_USE_CENTRAL_LIST, J("Central Snapshot File Name"))) return false;
    if (const char* list = value_of(Q_USER_LIST))
        if (!set_text(J("List Name"), list) || !set_int(J("UDL Style"), 0)) return false;
    if (const char* list = value_of(Q_USER_SORTED_LIST)) {
        if (version_ != 0 && version_ < 2.019) {
            err_set_error(MSG_UNSUPOPT, "\"Pre-Sorted File list\"");
            return false;
        }
        if (!set_text(J("List Name"), list) || !set_int(J("UDL Style"), 1)) return false;
    }
    if (const char* source = value_of(Q_LIST_SOURCE)) {
        static const std::pair<const char*, int> kSources[] = {{"none", 0},
                                                               {"console", 1},
                                                               {"controller_submit", 2},
                                                               {"center_submit", 2},
                                                               {"controller_runtime", 3},
                                                               {"center_runtime", 3},
                                                               {"satellite_runtime", 4},
                                                               {"edge_runtime", 4}};
        for (const auto& entry : kSources)
            if (std::strcmp(source, entry.first) == 0 && !set_int(J("List Source"), entry.second))
                return false;
    }
    if (!flag(Q_ABORT_SORTED_LIST_ON_MISSING, J("Abort snapshotter on Missing File")) ||
        !flag(Q_USE_SORTED_LIST_ON_TARGET, J("Use UDL on Target")) ||
        !copy(Q_TARGET_DIRECTORY, J("Target dir")) || !copy(Q_TARGET_SHARE, J("Target Share")))
        return false;
    for (auto [id, ovs, other] :
         {std::tuple{Q_OVS_CONTROLLER, "Controller File System", "Satellite File System"},
          std::tuple{Q_OVS_SATELLITE, "Satellite File System", "Controller File System"}}) {
        if (given(id) != nullptr &&
            (!set_text(J(ovs), "OVS") || !set_text(J(other), "File System")))
            return false;
    }
    return true;
}

bool Merge::transfer() {
    const std::pair<int, const char*> kNumbers[] = {
        {Q_CONNECT_TIMEOUT, "General Connect Timeout"},
        {Q_SEND_TIMEOUT, "General Send Timeout"},
        {Q_RECEIVE_TIMEOUT, "General Recv Timeout"},
        {Q_WAN_CONNECT_TIMEOUT, "Wan Connect Timeout"},
        {Q_WAN_SEND_TIMEOUT, "Wan Send Timeout"},
        {Q_WAN_RECEIVE_TIMEOUT, "Wan Recv Timeout"},
        {Q_LAN_CONNECT_TIMEOUT, "Lan Connect Timeout"},
        {Q_LAN_SEND_TIMEOUT, "Lan Send Timeout"},
        {Q_LAN_RECEIVE_TIMEOUT, "Lan Recv Timeout"},
        {Q_TREE_VALID_FOR, "Replication Time tolerance"}};
    for (const auto& [id, name] : kNumbers)
        if (!number(id, J(name))) return false;
    int style = get_report_style_index();
    if (style >= 0 && !set_int(J("Transfer Report Style"), style)) return false;
    if (!keyword(Q_LOGIC, J("Logic"), {"mirror", "backup", "purge"})) return false;
    if (cli_parse_node* node = given(Q_COMPARE_AFTER_TRANSFER))
        if (!set_text(J("Verification"), node->given ? "COMPARE" : "")) return false;
    if (!number(Q_TRANSFER_STREAMS, J("Transfer Multi Streams Number")) ||
        !flag(Q_OVERWRITE_AFTER_COMPLETION, J("Override After Completion")) ||
        !number(Q_FILE_TIME_TOLERANCE, J("Zephlane Time tolerance")) ||
        !number(Q_MINIMAL_PURGE_AGE, J("Minimal Purge Age")))
        return false;
    if (cli_parse_node* node = given(Q_MAX_TRANSFER_AGE))
        if (!set_int(J("Transfer only files modified during last"), node->number) ||
            !set_bool(J("Use transfer only files modified during last time"), true))
            return false;
    if (!flag(Q_USE_MAX_TRANSFER_AGE, J("Use transfer only files modified during last time")))
        return false;
    if (const char* option = value_of(Q_FILE_REPLACE_OPTION))
        if (!set_int(J("File replace option for Backup synchronization"),
                     strcasecmp(option, "source_file_different") == 0 ? 1 : 0))
            return false;
    if (!flag(Q_PRESERVE_NTFS_ATTRIBUTES, J("Acl detect")) ||
        !keyword(Q_PRESERVE_ADS, J("Ads Detection Type"), {"none", "mac_resources", "all_ntfs"},
                 true))
        return false;
    if (const char* specs = value_of(Q_ADS_SPECS))
        if (!set_lines(J("Mac Specs"), specs) || !set_int(J("Ads Detection Type"), 3)) return false;
    if (!flag(Q_IGNORE_HIDDEN, J("ignore_UNIX_hidden_file")) ||
        !flag(Q_IGNORE_ATTRIBUTE_CHANGES, J("Exclude Attributes Indication")))
        return false;
    if (cli_parse_node* node = given(Q_LAN_TRANSPORT)) {
        if (!set_bool(J("Use Express Transfer"), node->given != 0) ||
            !set_int(J("Unicast Engine"), node->given ? 2 : 1))
            return false;
    } else if (const char* engine = value_of(Q_UNICAST_ENGINE)) {
        bool lan = std::strcmp(engine, "vx_lan") == 0;
        if ((lan || std::strcmp(engine, "vx_wan") == 0) &&
            (!set_int(J("Unicast Engine"), lan ? 2 : 1) ||
             !set_bool(J("Use Express Transfer"), lan)))
            return false;
    }
    return flag(Q_MAINTAIN_PRIOR_SECURITY, J("Express Maintain Prior Security On Target")) &&
           number(Q_LAN_TRANSPORT_BUFFER_SIZE, J("CVM Buffer Size")) &&
           copy(Q_COMPRESSION, J("Compression")) && copy(Q_DONT_COMPRESS, J("Do Not Compress")) &&
           bandwidth() && flag(Q_DIFFERENTIAL_TRANSFER, J("Differential Transfer")) &&
           number(Q_DIFFERENTIAL_MIN_SIZE, J("Differential Min Size")) &&
           copy(Q_CONTROLLER_TEMP_DIR, J("Controller Temp Dir")) &&
           copy(Q_SATELLITE_TEMP_DIR, J("Satellite Temp Dir")) &&
           flag(Q_DELETE_BEFORE_TRANSFER, J("Delete Before Transfer")) &&
           flag(Q_PURGE_FILES_ONLY, J("Purge Folders"), true) &&
           flag(Q_SKIP_SNAPSHOT, J("RT skip snapshot")) &&
           flag(Q_CU_RETRY_FAILED_FILES, J("Retry Nack Lists On Cu")) &&
           flag(Q_COPY_DIR_PERMISSIONS_ON_CREATION, J("Copy Dir Permission on creation")) &&
           copy(Q_DIRECTORY_HOOK, J("Dir Hook")) && copy(Q_RENAME_HOOK, J("Rename Hook")) &&
           copy(Q_RENAME_HOOK_PARAM, J("Rename Hook Parameter"));
}

bool Merge::bandwidth() {
    const char* style_text = value_of(Q_BANDWIDTH_STYLE);
    if (style_text == nullptr) {
        const char* limit = value_of(Q_BANDWIDTH);
        return limit == nullptr ||
               (set_text(J("BandWidth"), limit) && set_int(J("BandWidth Style"), 3) &&
                set_text(J("BandWidth Extention"), ""));
    }
    int style = keyword_index(style_text, {"absolute", "relative", "expression"}, true) + 1;
    if (!set_int(J("BandWidth Style"), style)) return false;
    // A limit given together with its style is the limit the user asked for:
    // dropping it would leave the job unlimited.
    if (const char* limit = value_of(Q_BANDWIDTH))
        if (!set_text(J("BandWidth"), limit)) return false;
    // A relative limit is a share of the line whatever unit came with it;
    // without the "%" the engine would read the number as bits per second.
    if (style == 2) return set_text(J("BandWidth Extention"), "%");
    const char* extension = value_of(Q_BANDWIDTH_EXTENTION);
    if (extension == nullptr) return true;
    if (style == 1) {
        static const char* const kUnits[] = {"MB", "Mb", "KB", "Kb"};
        int unit = keyword_index(extension, {"MBytes", "MBits", "KBytes", "Kbits"}, true);
        return unit < 0 || set_text(J("BandWidth Extention"), kUnits[unit]);
    }
    if (style == 3) return set_text(J("BandWidth Extention"), extension);
    return true;
}

bool Merge::commands() {
    // Both forms of these two switches turn the setting on.
    for (auto [id, name] :
         {std::pair{Q_PERMISSION_TO_TEMP, "preserve UNIX file permission change to temp file"},
          std::pair{Q_OWNERSHIP_TO_TEMP, "preserve UNIX file ownership change to temp file"}})
        if (given(id) != nullptr && !set_bool(J(name), true)) return false;
    if (!flag(Q_PRESERVE_ROOT_PERMISSIONS, J("Copy root security")) ||
        !flag(Q_DIRECTORY_PERMISSIONS_ON_CREATION, J("Set Dir Permission on creation")))
        return false;
    for (auto [id, value, setter] :
         {std::tuple{Q_DIRECTORY_PERMISSIONS, "Directories Permission",
                     "Set Directories Permission"},
          std::tuple{Q_FILES_PERMISSIONS, "Files Permission", "Set Files Permission"},
          std::tuple{Q_ROOT_PERMISSIONS, "Root Permission", "Set Root Permission"}}) {
        const char* text = value_of(id);
        if (text != nullptr && (!set_text(J(value), text) || !set_bool(J(setter), true)))
            return false;
    }
    const char* pre = "Pre Commands";
    if (!copy(Q_PRE_LOCAL_COMMAND, J("Local Command", pre)) ||
        !copy(Q_PRE_LOCAL_PARAMETERS, J("Local Parameter", pre)) ||
        !copy(Q_PRE_REMOTE_COMMAND, J("Remote Command", pre)) ||
        !copy(Q_PRE_REMOTE_PARAMETERS, J("Remote Parameter", pre)))
        return false;
    char* local = nullptr;
    char* remote = nullptr;
    conf_get_string_field_by_const(cf_, J("Local Command", pre).constant, &local);
    conf_get_string_field_by_const(cf_, J("Remote Command", pre).constant, &remote);
    if ((local == nullptr || *local == '\0') && (remote == nullptr || *remote == '\0')) {
        api_trace("there are no pre cmds\n");
        if (!set_int(J("Tolerance Pre Commands"), 0, false)) return false;
    } else {
        api_trace("there are pre cmds\n");
        if (!number(Q_CMDS_VALID_FOR, J("Tolerance Pre Commands"))) return false;
    }
    const char* post = "Post Commands";
    return copy(Q_POST_LOCAL_COMMAND, J("Local Command", post)) &&
           copy(Q_POST_LOCAL_PARAMETERS, J("Local Parameter", post)) &&
           copy(Q_POST_REMOTE_COMMAND, J("Remote Command", post)) &&
           copy(Q_POST_REMOTE_PARAMETERS, J("Remote Parameter", post)) &&
           number(Q_POST_COMMAND_TIMEOUT, J("Post Commands Timeout")) &&
           number(Q_PRE_COMMAND_TIMEOUT, J("Pre Commands Timeout"));
}

bool Merge::exit_procedures() {
    // Success, abort and error: the qualifier ids of each outcome follow one
    // another in the same order.
    const struct {
        const char* state;
        int procedure;
        int file_list;
    } kOutcomes[] = {{"Success", 86, 102}, {"Abort", 91, 106}, {"Error", 96, 110}};
    for (const auto& outcome : kOutcomes) {
        std::string state = outcome.state;
        if (const char* procedure = value_of(outcome.procedure)) {
            const char* stored = std::strcmp(procedure, "email") == 0       ? "__MAIL__"
                                 : std::strcmp(procedure, "file_list") == 0 ? "__FULL_FILE_LIST__"
                                                                            : procedure;
            if (!set_text(J((state + " Exit Command Name").c_str()), stored)) return false;
        }
        if (!copy(outcome.procedure + 1, J((state + " Exit Command Params").c_str())) ||
            !lines(outcome.procedure + 2, J((state + " Email Recipients").c_str())) ||
            !lines(outcome.procedure + 3, J((state + " User Include Files").c_str())))
            return false;
        if (const char* reports = value_of(outcome.procedure + 4)) {
            api_set_report_ml_string(cf_, reports,
                                     J((state + " Application Include Files").c_str()).constant,
                                     &job_wanted_);
            if (!set_int(J((state + " Report Kind").c_str()),
                         api_get_email_mask_from_list(reports)))
                return false;
        }
        if (!lines(outcome.file_list, J(("File List " + state + " Email Recipients").c_str())) ||
            !copy(outcome.file_list + 1, J(("File List " + state + " Action Type").c_str())) ||
            !copy(outcome.file_list + 2, J(("File List " + state + " Template").c_str())) ||
            !copy(outcome.file_list + 3, J(("File List " + state + " Temp Directory").c_str())))
            return false;
    }
    if (const char* events = value_of(Q_EVENT_REPORT_ON))
        if (!set_int(S("Event Report Mask"), api_get_mask_from_list(events))) return false;
    if (given(Q_EXCLUDE) != nullptr || given(Q_RECURSIVE_EXCLUDE) != nullptr)
        if (!filter_to_old_form()) return false;
    if (!lines(Q_EXCLUDE, J("Exclude")) || !lines(Q_RECURSIVE_EXCLUDE, J("Recursive Exclude")))
        return false;
    if (given(Q_EXCLUDE_FILES) != nullptr &&
        (!filter_to_new_form() ||
         !include_exclude_lists(Q_EXCLUDE_FILES, J("Exclude Non Recursive"),
                                J("Exclude Recursive"))))
        return false;
    return true;
}

bool Merge::tracing_and_snapshots() {
    if (!flag(Q_IGNORE_WINDOWS_INVALID_NAMES, J("Ignore Windows Invalid File Names"))) return false;
    if (given(Q_PRESERVE_INTERMEDIATE_LOGS) != nullptr)
        tolerant(flag(Q_PRESERVE_INTERMEDIATE_LOGS, J("Preserve Intermediate Files")));
    if (!flag(Q_SSL, J("Use SSL")) || !flag(Q_DEBUG, J("Debug")) ||
        !flag(Q_ML_DEBUG, J("snapshotter Debug")) || !flag(Q_CST_DEBUG, J("CST Debug")) ||
        !flag(Q_ABORT_ON_TRANSFER_ERROR, J("Abort Transfer on Error")) ||
        !flag(Q_ABORT_ON_TRANSFER_MISSING, J("Abort Missing Files on Transfer")) ||
        !copy(Q_LOCAL_TRACE, J("Trace")))
        return false;
    tolerant(copy(Q_REMOTE_TRACE, J("RemoteTrace")));
    if (!copy(Q_MORE_QUALIFIERS_TRANSFER, J("More Qualifiers Transfer"))) return false;
    tolerant(copy(Q_MORE_QUALIFIERS_REPLICATION, J("More Qualifiers Replication")));
    if (!flag(Q_INTERNAL_TRACE, J("Internal Debug"))) return false;
    cli_parse_node* internal = given(Q_INTERNAL_TRACE);
    if (internal != nullptr && internal->given)
        tolerant(copy(Q_INTERNAL_TRACE_MASK, J("Internal Debug Mask")));
    if (!flag(Q_ABORT_ON_MAKELIST_ERROR, J("Abort snapshotter on Error"))) return false;
    tolerant(flag(Q_CONTINUE_ON_EMPTY_SOURCE, J("Replicate on Empty Source")));
    return flag(Q_ABORT_ON_DELETE_ERROR, J("Abort Delete on Error")) &&
           keyword(
               Q_DUPLICATE_FILES_HANDLING, J("Handling Duplicate File Names"),
               {"error_exit", "newest", "oldest", "lexicographic_first", "lexicographic_last"}) &&
           number(Q_DEPTH_LIMIT, J("snapshotter Depth Limit")) &&
           flag(Q_USE_SNAPSHOT_COMPRESSION, J("Snapshot Compression")) &&
           copy(Q_SNAPSHOT_BANDWIDTH, J("Snapshot BandWidth")) &&
           number(Q_REDUCE_CONTROLLER_SNAPSHOT, J("Cont snapshotter Reduce CPU Level")) &&
           number(Q_REDUCE_SATELLITE_SNAPSHOT, J("Sat snapshotter Reduce CPU Level"));
}

bool Merge::run_option_and_daily() {
    if (const char* option_text = value_of(Q_RUN_OPTION)) {
        int option = get_run_option_index();
        if (option < 0) {
            err_set_error(MSG_RUNOPT, option_text);
            return false;
        }
        int run_type = 0;
        if (option == 14) {
            api_thread_state* state = get_api_thread_state();
            if (state == nullptr || (state->application_type & 0x2) == 0) {
                err_set_error(MSG_CUFR);
                return false;
            }
            run_type = 1;
            option = 2;
        }
        if (!set_int(S("Run Type"), run_type) || !set_int(S("Run Option"), option)) return false;
    }
    const char* daily = value_of(Q_DAILY);
    if (daily == nullptr) daily = value_of(Q_SYNCHRONIZE_DAILY);
    if (daily != nullptr) {
        api_trace("daily at: <%s>\n", daily);
        if (!set_int(S("Run Option"), 3) || !set_lines(S("Multiple Daily"), daily)) return false;
    }
    if (!(mask_ & CONVERT_CHECK_DAILY)) return true;
    if (!(mask_ & CONVERT_OLD_DAILY)) {
        if (daily != nullptr) return true;
        if (!convert_daily_old_to_new(cf_)) {
            api_trace("error converting old daily to new:\n%s\n", err_get_error_msg());
            return false;
        }
        record(S("Multiple Daily"));
        return true;
    }
    if (!convert_daily_new_to_old(cf_)) {
        api_trace("error converting new daily to old:\n%s\n", err_get_error_msg());
        return false;
    }
    record(S("Daily Hour"));
    record(S("Daily Minute"));
    return true;
}

bool Merge::schedule() {
    if (!number(Q_PRIORITY, S("Job Priority"), false) ||
        !number(Q_MAX_ARCHIVED_INSTANCES, S("Max Archived Instances")) ||
        !number(Q_MAX_RETRIES, S("Number of Retries")) ||
        !number(Q_BASE_INTERVAL, S("Base Interval")) ||
        !number(Q_RETRY_FACTOR, S("Retry Factor")) || !number(Q_MAX_INTERVAL, S("Max Interval")))
        return false;
    if (!run_option_and_daily()) return false;
    if (!copy(Q_TRIGGER_FILE, S("Filename")) ||
        !copy(Q_SAT_TRIGGER_FILE, S("Satellite Filename")) ||
        !number(Q_SAT_CHECK_INTERVAL, S("Satellite Check Interval")))
        return false;
    if (cli_parse_node* node = given(Q_ONCE_TIME)) {
        struct tm local = node->date;
        local.tm_isdst = -1;
        if (!set_int(S("Hold Until"), static_cast<int>(std::mktime(&local))) ||
            !set_text(S("Hold Until string"), node->value != nullptr ? node->value : ""))
            return false;
    }
    if (!number(Q_EVERY, S("Every Minutes"))) return false;
    if (cli_parse_node* node = given(Q_SYNCHRONIZE_EVERY))
        if (!set_int(S("Every Minutes"), node->number) || !set_int(S("Run Option"), 2, false))
            return false;
    return number(Q_MAX_REINITIALIZATION_DELAY, S("Max Syncronyze delay"), false) &&
           copy(Q_WEEKLY, S("Weekly")) && lines(Q_AUTHORIZED_USERS, S("Approved Users")) &&
           lines(Q_AUTHORIZED_GROUPS, S("Approved Groups")) &&
           number(Q_TERMINATE_AFTER, S("Terminate After")) &&
           number(Q_PURGE_ON_SUCCESS, S("Purge Success")) &&
           number(Q_PURGE_ON_ERROR, S("Purge Error")) &&
           number(Q_PURGE_ON_ABORT, S("Purge Abort")) && flag(Q_SNAPSHOT_CONFIRM, J("Confirm")) &&
           flag(Q_RB_ENABLE, J("RB enabled")) && copy(Q_RB_LOCATION, J("RB recording_dir")) &&
           number(Q_RB_RETAIN, J("RB Purge_after")) && flag(Q_RB_COMPRESS, J("RB Compress Data"));
}

bool Merge::final_filter_form() {
    api_trace("old_filter_qual_present: <%d> \n", old_filter_seen_ ? 1 : 0);
    api_trace("new_filter_qual_present: <%d> \n", new_filter_seen_ ? 1 : 0);
    api_trace("return old filter: <%d> \n", (mask_ & CONVERT_OLD_FILTER) ? 1 : 0);
    api_trace("need_to_check_filter: <%d> \n", (mask_ & CONVERT_CHECK_FILTER) ? 1 : 0);
    if (!(mask_ & CONVERT_CHECK_FILTER)) return true;
    bool neither = !old_filter_seen_ && !new_filter_seen_;
    if (!(mask_ & CONVERT_OLD_FILTER)) {
        if (old_filter_seen_ || neither) return convert_old_to_new_filter(cf_) != 0;
        return conf_set_int_field_by_const(cf_, J("Filter Version").constant, 1) != 0;
    }
    if (new_filter_seen_ || neither) return convert_filter_to_old_form(cf_) != 0;
    return conf_set_int_field_by_const(cf_, J("Filter Version").constant, 0) != 0;
}

bool Merge::express() {
    if (!(mask_ & CONVERT_CHECK_EXPRESS)) return true;
    if (!(mask_ & CONVERT_OLD_EXPRESS)) {
        api_trace("before convert_express_old_to_new\n");
        if (convert_express_old_to_new(cf_, version_)) return true;
        api_trace("error in convert_express_old_to_new\n");
        return false;
    }
    api_trace("before convert_express_new_to_old\n");
    if (convert_express_new_to_old(cf_, version_)) return true;
    api_trace("error in convert_express_new_to_old\n");
    return false;
}

bool Merge::ports() {
    // "Use Alternate Ports" is recorded whether or not a port is given.
    job_field use = J("Use Alternate Ports");
    if (given(Q_PORT) != nullptr || given(Q_WAN_PORT) != nullptr) {
        if (!set_bool(use, true)) return false;
    } else {
        record(use);
    }
    return number(Q_PORT, J("Satellite info Port")) && number(Q_WAN_PORT, J("Satellite data Port"));
}

bool Merge::metabase() {
    if (cli_parse_node* node = given(Q_REPLICATE_IIS_METABASE)) {
        int kind = 0;
        if (node->given) {
            cli_parse_node* files = given(Q_MB_DO_NOT_REPLICATE_FILES);
            int32_t current = 0;
            conf_get_int_field_by_const(cf_, J("IIs Metabase Replication Type").constant, &current);
            bool metabase_only = files != nullptr ? files->given != 0 : current == 1;
            kind = metabase_only ? 1 : 2;
        }
        if (!set_int(J("IIs Metabase Replication Type"), kind)) return false;
    }
    if (!flag(Q_MB_BACKUP, J("Backup IIS Metabase")) ||
        !flag(Q_MB_INHERITED, J("IIs Metabase Include Inherit")))
        return false;
    const char* type = value_of(Q_MB_TYPE);
    if (type == nullptr) return true;
    static const char* const kTypes[] = {"web_site", "virtual_directory", "application_pool",
                                         "all_application_pools"};
    for (int element = 0; element < 4; ++element)
        if (std::strncmp(type, kTypes[element], std::strlen(kTypes[element])) == 0)
            return set_int(J("IIs Metabase Element Type"), element < 3 ? element : 2) &&
                   metabase_element(element);
    return true;
}

bool Merge::metabase_element(int element) {
    static const char* const kNames[] = {"Web Site", "Virtual Directory", "Application Pool"};
    std::string name = kNames[element < 3 ? element : 2];
    bool all = element == 3;
    if (!set_bool(J((name + " Replicate All").c_str()), all)) return false;
    if (!all) {
        for (auto [id, side] :
             {std::pair{Q_MB_SOURCE, "Source"}, std::pair{Q_MB_TARGET, "Target"}}) {
            const char* value = value_of(id);
            std::string prefix = "IIs Metabase " + name + " " + side;
            if (value != nullptr && (!set_text(J((prefix + " Name").c_str()), value) ||
                                     !set_bool(J((prefix + " Key Given").c_str()), false) ||
                                     !set_text(J((prefix + " Key").c_str()), "")))
                return false;
        }
    }
    if (element >= 2)
        return flag(Q_MB_AP_START, J("Start Application Pool After Metabase Replication")) &&
               flag(Q_MB_AP_RESTART_IIS, J("Restart IIS After AppPool Metabase Replication"));
    if (element == 0) {
        if (!flag(Q_MB_WS_START, J("Start Web Site After Metabase Replication")) ||
            !flag(Q_MB_WS_PRESERVE_ID, J("Preserve Source Web Site Id On Creation")))
            return false;
        if (given(Q_MB_WS_PRESERVE_ID) != nullptr &&
            !flag(Q_MB_WS_CONTINUE_ON_ID_FAILURE, J("Continue On Web Site Id Failure")))
            return false;
        for (auto [preserve, list, preserve_name, list_name] :
             {std::tuple{Q_MB_WS_PRESERVE_SERVER_BINDINGS, Q_MB_WS_SERVER_BINDINGS,
                         "Preserve Source Server Bindings", "Server Bindings List"},
              std::tuple{Q_MB_WS_PRESERVE_SSL_BINDINGS, Q_MB_WS_SSL_BINDINGS,
                         "Preserve Source SSL Bindings", "SSL Bindings List"}}) {
            if (!flag(preserve, J(preserve_name))) return false;
            if (value_of(list) != nullptr) {
                if (!lines(list, J(list_name))) return false;
                record(J(preserve_name));
            }
        }
    }
    if (!flag(Q_MB_AUTO_REPLACE_PATH, J((name + " Apply Paths Auto Conversion").c_str())) ||
        !flag(Q_MB_USE_EXTRA_FIND_REPLACE, J((name + " Use Extra Find Replace").c_str())))
        return false;
    record(J((name + " Use Extra Find Replace").c_str()));
    return include_exclude_lists(Q_MB_FIND_REPLACE_LIST, J((name + " Paths Replace From").c_str()),
                                 J((name + " Paths Replace To").c_str()));
}

bool Merge::run() {
    api_trace("->integrate_command_line_arguments_with_template_settings\n");
    api_trace("convert mask is <0x%x>\n", mask_);
    api_thread_state* state = get_api_thread_state();
    int application = state != nullptr && (state->application_type & 0x2) ? 8 : 1;
    if (!set_int(S("Application Type"), application, false) ||
        !set_int(J("Core Appication Type", "ID"), application, false))
        return false;
    return links() && preserve_ownership_and_permissions() && identity() && credentials() &&
           copy(Q_SOURCE_DIRECTORY, J("Source dir")) && copy(Q_SOURCE_SHARE, J("Source Share")) &&
           files_and_lists() && transfer() && commands() && exit_procedures() &&
           tracing_and_snapshots() && schedule() && final_filter_form() && express() &&
           flag(Q_RUN_AS_DEMANDING_USER, S("On Demand Under Demanded User Context")) &&
           copy(Q_EXEC_WINDOW, S("Exec Window"), false) && ports() && metabase();
}

bool copy_list(const wanted_list& from, int** to, int* count) {
    auto* list = static_cast<int*>(std::malloc(std::max<size_t>(from.size(), 1) * sizeof(int)));
    if (list == nullptr) return false;
    if (!from.empty()) std::memcpy(list, from.data(), from.size() * sizeof(int));
    std::free(*to);
    *to = list;
    *count = static_cast<int>(from.size());
    return true;
}

// Keeps the wanted fields of a successful merge in the thread's state.
bool keep_wanted(const wanted_list& job_wanted, const wanted_list& sched_wanted) {
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return false;
    if (copy_list(job_wanted, &state->wanted_fields, &state->wanted_fields_count) &&
        copy_list(sched_wanted, &state->sched_wanted_fields, &state->sched_wanted_fields_count))
        return true;
    err_set_error(MSG_GEN_MEMORY, "get_wanted_fields", "jobctl_integrate", __LINE__);
    return false;
}

}  // namespace

int get_report_style_index() {
    const char* value = value_of(Q_REPORT_STYLE);
    if (value == nullptr) return -1;
    int index = keyword_index(value, {"total", "logs", "summary", "detailed"}, false);
    return index >= 0 ? index : 4;
}

int integrate_command_line_arguments_with_template_settings(conf_handle* definition, int mask,
                                                            double version) {
    Merge merge(definition, mask, version);
    if (!merge.run()) return 0;
    int verb = cli_get_command();
    bool every_given = given(Q_EVERY) != nullptr || given(Q_SYNCHRONIZE_EVERY) != nullptr;
    if (!check_integrated_cf_validity(definition, verb, version, every_given)) {
        api_trace(
            "integrate_command_line_arguments_with_template_settings - error in "
            "check_integrated_cf_validity - %s\n",
            err_get_error_msg());
        return 0;
    }
    if (!keep_wanted(merge.job_wanted(), merge.sched_wanted())) return 0;
    api_trace("<-integrate_command_line_arguments_with_template_settings\n");
    return 1;
}

int* get_wanted_fields() {
    api_thread_state* state = get_api_thread_state();
    return state != nullptr ? state->wanted_fields : nullptr;
}

int get_wanted_fields_count() {
    api_thread_state* state = get_api_thread_state();
    return state != nullptr ? state->wanted_fields_count : 0;
}

int* get_sched_wanted_fields() {
    api_thread_state* state = get_api_thread_state();
    return state != nullptr ? state->sched_wanted_fields : nullptr;
}

int get_sched_wanted_fields_count() {
    api_thread_state* state = get_api_thread_state();
    return state != nullptr ? state->sched_wanted_fields_count : 0;
}
