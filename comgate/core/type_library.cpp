// The member table: every interface with its members in vtable order, the
// six classes and the enumerations.
#include "type_library.h"

#include <strings.h>

#include <array>
#include <cstring>

#include "automation.h"
#include "invoke.h"

namespace comgate {

namespace {

constexpr TypeRef kBstr{Type::kBstr};
constexpr TypeRef kLong{Type::kLong};
constexpr TypeRef kVariant{Type::kVariant};
constexpr TypeRef kVoid{Type::kVoid};
constexpr TypeRef kStatus{Type::kEnum, "QMT_STATUS"};

constexpr TypeRef object(const char* interface) {
    return {Type::kObject, interface};
}
Param in(const char* name, TypeRef type) {
    return {name, type, Direction::kIn};
}
Param out(const char* name, TypeRef type) {
    return {name, type, Direction::kOut};
}
Param inout(const char* name, TypeRef type) {
    return {name, type, Direction::kInOut};
}

template <auto M>
Member method(DISPID id, const char* name, std::vector<Param> params, TypeRef retval,
              const char* help, bool hidden = false) {
    Invoker invoke =
        retval.type == Type::kVoid ? &invoke_member<M, false> : &invoke_member<M, true>;
    return {id, Kind::kMethod, name, std::move(params), retval, hidden, help, invoke};
}

template <auto M>
Member get(DISPID id, const char* name, TypeRef type, const char* help, bool hidden = false) {
    return {id, Kind::kGet, name, {}, type, hidden, help, &invoke_member<M, true>};
}

template <auto M>
Member put(DISPID id, const char* name, TypeRef type, const char* help) {
    return {id,    Kind::kPut, name, {in("value", type)},
            kVoid, false,      help, &invoke_member<M, false>};
}

// The type of an information property by the name its row gives.
TypeRef type_named(const char* name) {
    static const char* const kEnums[] = {
        "QMT_JOB_STATES", "QMT_JOB_STAGES", "QMT_JOB_DIRECTION",  "QMT_JOB_LOGIC",
        "QMT_RUN_TYPE",   "QMT_RUN_OPTION", "QMT_OPERATION_TYPES"};
    if (std::strcmp(name, "BSTR") == 0) return kBstr;
    if (std::strcmp(name, "LONG") == 0) return kLong;
    if (std::strcmp(name, "VARIANT") == 0) return kVariant;
    if (std::strcmp(name, "Iqmt_schedule_info*") == 0) return object("Iqmt_schedule_info");
    for (const char* enumeration : kEnums)
        if (std::strcmp(name, enumeration) == 0) return {Type::kEnum, enumeration};
    return kVoid;
}

bool is_private(const char* name) {
    return std::strcmp(name, "private_handle") == 0 || std::strcmp(name, "private_struct") == 0;
}

std::vector<Member> comgate_api_members() {
    using I = Icomgate_api;
    const TypeRef info = object("Iqmt_replication_info");
    return {
        method<&I::connect>(
            1, "connect",
            {in("controller", kBstr), in("user", kBstr), in("password", kBstr),
             in("scrambled_password", kBstr), in("domain", kBstr), in("use_ssl", kLong)},
            kStatus, "connect to controller"),
        method<&I::disconnect>(2, "disconnect", {}, kVoid, "disconnect controller"),
        method<&I::get_error_msg>(3, "get_error_msg", {}, kBstr, "get error msg"),
        method<&I::init_jobs_list>(
            4, "init_jobs_list",
            {in("state", kLong), in("job_id", kBstr), in("name", kBstr), in("satellite", kBstr)},
            kStatus, "init jobs list"),
        method<&I::get_next_job_info>(5, "get_next_job_info",
                                      {in("replication_info", info), inout("got_to_end", kVariant)},
                                      kStatus, "get next job info"),
        method<&I::free_jobs_list>(6, "free_jobs_list", {}, kStatus, "free jobs list"),
        method<&I::do_command>(7, "do_command", {in("buff", kBstr)}, kStatus, "do command"),
        method<&I::submit>(8, "submit", {in("quals", kBstr), out("job_id", kVariant)}, kStatus,
                           "submit job"),
        method<&I::resubmit>(
            9, "resubmit",
            {in("quals", kBstr), in("existing_job_id", kBstr), out("job_id", kVariant)}, kStatus,
            "resubmit job"),
        method<&I::hold_job>(10, "hold_job", {in("quals", kBstr), in("job_id", kBstr)}, kStatus,
                             "hold job"),
        method<&I::resume_job>(11, "resume_job", {in("quals", kBstr), in("job_id", kBstr)}, kStatus,
                               "resume job"),
        method<&I::abort_job>(12, "abort_job", {in("quals", kBstr), in("job_id", kBstr)}, kStatus,
                              "abort job"),
        method<&I::nothing_job>(13, "nothing_job", {in("quals", kBstr), in("job_id", kBstr)},
                                kStatus, nullptr, true),
        method<&I::delete_job>(14, "delete_job", {in("quals", kBstr), in("job_id", kBstr)}, kStatus,
                               "delete job"),
        method<&I::get_report>(15, "get_report",
                               {in("quals", kBstr), in("job_id", kBstr), in("report_type", kBstr),
                                out("report_file", kVariant)},
                               kStatus, "get report"),
        method<&I::get_report_reader>(16, "get_report_reader",
                                      {in("job_id", kBstr), in("report_name", kBstr),
                                       in("report_reader", object("Iqmt_report_reader"))},
                                      kStatus, "method get_report_reader"),
        method<&I::get_rollback_info>(17, "get_rollback_info",
                                      {in("rollback_info", object("Iqmt_rollback_info"))}, kStatus,
                                      "method get_rollback_info"),
        method<&I::read_next_job>(
            18, "read_next_job",
            {out("qmt_operation_type_value", kVariant), inout("got_to_end", kVariant)}, kStatus,
            "method read_next_job"),
        method<&I::get_replication_info>(19, "get_replication_info", {in("replication_info", info)},
                                         kStatus, "method get_replication_info"),
        method<&I::set_deployment_mode>(
            20, "set_deployment_mode",
            {in("use_deployment_mode", kLong), in("deployment_user", kBstr),
             in("deployment_domain", kBstr)},
            kStatus, "method set_deployment_mode"),
        method<&I::set_port>(21, "set_port", {in("port", kLong)}, kStatus, "method set_port"),
        method<&I::scramble_password>(22, "scramble_password", {in("password", kBstr)}, kBstr,
                                      "scramble password"),
        method<&I::preview_job>(23, "preview_job",
                                {in("job_id", kBstr), out("confirmation_info", kVariant)}, kStatus,
                                "preview comparative snapshot information"),
        method<&I::confirm_job>(
            24, "confirm_job",
            {in("job_id", kBstr), in("confirmation_info", kVariant), in("confirm", kLong)}, kStatus,
            "confirm/reject comparative snapshot information"),
    };
}

std::vector<Member> api_2_members() {
    using I = Iqmt_api_2;
    const Param quals = in("quals", kBstr), job_id = in("job_id", kBstr);
    return {
        get<&I::get_controller>(1, "controller", kBstr, "controller"),
        put<&I::put_controller>(1, "controller", kBstr, "controller"),
        get<&I::get_user>(2, "user", kBstr, "user"),
        put<&I::put_user>(2, "user", kBstr, "user"),
        put<&I::put_password>(3, "password", kBstr, "password"),
        get<&I::get_scrambled_password>(4, "scrambled_password", kBstr, "scrambled_password"),
        put<&I::put_scrambled_password>(4, "scrambled_password", kBstr, "scrambled_password"),
        get<&I::get_domain>(5, "domain", kBstr, "domain"),
        put<&I::put_domain>(5, "domain", kBstr, "domain"),
        get<&I::get_use_ssl>(6, "use_ssl", kLong, "use_ssl"),
        put<&I::put_use_ssl>(6, "use_ssl", kLong, "use_ssl"),
        get<&I::get_port>(7, "port", kLong, "port"),
        put<&I::put_port>(7, "port", kLong, "port"),
        get<&I::get_use_deployment_mode>(8, "use_deployment_mode", kLong, "use deployment mode"),
        put<&I::put_use_deployment_mode>(8, "use_deployment_mode", kLong, "use deployment mode"),
        method<&I::connect>(9, "connect", {}, kStatus, "connect"),
        method<&I::disconnect>(10, "disconnect", {}, kStatus, "disconnect"),
        method<&I::get_last_error>(11, "get_last_error", {}, kBstr, "get last error"),
        method<&I::create_jobs_list>(12, "create_jobs_list",
                                     {in("jobs_list", object("Iqmt_jobs_list"))}, kStatus, nullptr,
                                     true),
        method<&I::do_command>(13, "do_command", {in("cmd", kBstr)}, kStatus, "do command"),
        method<&I::hold_job>(14, "hold_job", {quals, job_id}, kStatus, "hold job"),
        method<&I::resume_job>(15, "resume_job", {quals, job_id}, kStatus, "resume job"),
        method<&I::abort_job>(16, "abort_job", {quals, job_id}, kStatus, "abort job"),
        method<&I::delete_job>(17, "delete_job", {quals, job_id}, kStatus, "delete job"),
        method<&I::preview_job>(18, "preview_job", {job_id, out("confirmation_info", kVariant)},
                                kStatus, "preview job"),
        method<&I::confirm_job>(19, "confirm_job",
                                {job_id, in("confirmation_info", kBstr), in("confirm", kLong)},
                                kStatus, "confirm job"),
        method<&I::submit_job>(20, "submit_job", {quals, out("job_id", kVariant)}, kStatus,
                               "submit job"),
        method<&I::resubmit_job>(21, "resubmit_job",
                                 {quals, in("existing_job_id", kBstr), out("job_id", kVariant)},
                                 kStatus, "resubmit job"),
        method<&I::get_job_report>(
            22, "get_job_report",
            {quals, job_id, in("report_type", kBstr), out("report", kVariant)}, kStatus,
            "get job report"),
    };
}

std::vector<Member> jobs_list_members() {
    using I = Iqmt_jobs_list;
    return {
        get<&I::get_private_handle>(1, "private_handle", kLong, nullptr, true),
        get<&I::get_filter_job_id>(2, "filter_job_id", kBstr, "filter by job_id"),
        put<&I::put_filter_job_id>(2, "filter_job_id", kBstr, "filter by job_id"),
        get<&I::get_filter_name>(3, "filter_name", kBstr, "filter by job_name"),
        put<&I::put_filter_name>(3, "filter_name", kBstr, "filter by job_name"),
        get<&I::get_filter_father_id>(4, "filter_father_id", kBstr, "filter by father_id"),
        put<&I::put_filter_father_id>(4, "filter_father_id", kBstr, "filter by father_id"),
        get<&I::get_filter_satellite>(5, "filter_satellite", kBstr, "filter by satellite"),
        put<&I::put_filter_satellite>(5, "filter_satellite", kBstr, "filter by satellite"),
        get<&I::get_filter_state>(6, "filter_state", kLong, "filter by state"),
        put<&I::put_filter_state>(6, "filter_state", kLong, "filter by state"),
        get<&I::get_filter_job_type>(7, "filter_job_type", kLong, "filter by job_type"),
        put<&I::put_filter_job_type>(7, "filter_job_type", kLong, "filter by job_type"),
        get<&I::get_job_type>(8, "job_type", {Type::kEnum, "QMT_OPERATION_TYPES"}, "job_type"),
        get<&I::get_eol>(10, "eol", kLong, "is end of list"),
        get<&I::get_fol>(11, "fol", kLong, "is first of list"),
        get<&I::get_count>(12, "count", kLong, "jobs list count"),
        method<&I::query>(13, "query", {}, kStatus, "query"),
        method<&I::first>(14, "first", {}, kStatus, "goto first item"),
        method<&I::prev>(15, "prev", {}, kStatus, "goto previous item"),
        method<&I::next>(16, "next", {}, kStatus, "goto next item"),
        method<&I::last>(17, "last", {}, kStatus, "goto last item"),
        get<&I::get_replication_info>(18, "replication_info", object("Iqmt_replication_info"),
                                      "replication_info"),
        get<&I::get_rollback_info>(19, "rollback_info", object("Iqmt_rollback_info"),
                                   "rollback_info"),
        get<&I::get_job_id>(20, "job_id", kBstr, "property job_id"),
        method<&I::attach>(21, "attach", {in("api_2", object("Iqmt_api_2"))}, kStatus, "attach"),
    };
}

std::vector<Member> report_reader_members() {
    using I = Iqmt_report_reader;
    return {
        get<&I::get_private_handle>(1, "private_handle", kLong, "property private_handle"),
        method<&I::read_line>(2, "read_line", {out("pLine", kVariant)}, kLong, "method read_line"),
        method<&I::close>(3, "close", {}, kVoid, "method close"),
        method<&I::rewind>(4, "rewind", {}, kVoid, "method rewind"),
    };
}

#define COMGATE_INFO_MEMBER(id, name, type, family, constant, help) \
    get<&I::get_##name>(id, #name, type_named(#type), help, is_private(#name)),

std::vector<Member> replication_info_members() {
    using I = Iqmt_replication_info;
    return {COMGATE_REPLICATION_INFO_PROPERTIES(COMGATE_INFO_MEMBER)};
}

std::vector<Member> rollback_info_members() {
    using I = Iqmt_rollback_info;
    return {COMGATE_ROLLBACK_INFO_PROPERTIES(COMGATE_INFO_MEMBER)};
}

std::vector<Member> schedule_info_members() {
    using I = Iqmt_schedule_info;
    return {COMGATE_SCHEDULE_INFO_PROPERTIES(COMGATE_INFO_MEMBER)};
}

#undef COMGATE_INFO_MEMBER

constexpr GUID guid(uint32_t a, uint16_t b, uint16_t c, std::array<uint8_t, 8> d) {
    return {a, b, c, {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]}};
}

TypeLibrary make_type_library() {
    TypeLibrary library;
    library.name = "COMGATELib";
    library.libid =
        guid(0xD1089088, 0xB16A, 0x4203, {0x92, 0x6B, 0x69, 0x27, 0x6A, 0xC5, 0x91, 0xC4});
    library.help = "comgate 1.0 Type Library";
    library.version = "1.0";
    library.interfaces = {
        {"Icomgate_api",
         guid(0x084F2762, 0xF9A7, 0x4A82, {0x83, 0x62, 0x96, 0x07, 0xA4, 0xD7, 0xBA, 0x94}),
         "Icomgate_api Interface", comgate_api_members()},
        {"Iqmt_api_2",
         guid(0x8C9F5F38, 0xDB49, 0x4BD3, {0x80, 0x0E, 0xC6, 0x15, 0x59, 0x3D, 0x93, 0xEA}),
         "Iqmt_api_2 Interface", api_2_members()},
        {"Iqmt_jobs_list",
         guid(0xB7E21C7F, 0xBB80, 0x4CB1, {0x99, 0x54, 0x8A, 0xC5, 0xFF, 0xD8, 0x44, 0x77}),
         "Iqmt_jobs_list Interface", jobs_list_members()},
        {"Iqmt_report_reader",
         guid(0x38EEFDF0, 0x15A9, 0x4DAD, {0x90, 0x51, 0x92, 0xBA, 0x18, 0xF2, 0xBD, 0x54}),
         "Iqmt_report_reader Interface", report_reader_members()},
        {"Iqmt_replication_info",
         guid(0xE32FBA22, 0x4592, 0x426D, {0x84, 0x80, 0xAD, 0xA9, 0xB1, 0x26, 0x7C, 0xA7}),
         "Iqmt_replication_info Interface", replication_info_members()},
        {"Iqmt_rollback_info",
         guid(0x958E0F6F, 0xF2C9, 0x438F, {0xBE, 0xD0, 0x0A, 0x75, 0xF6, 0xF1, 0x02, 0x3C}),
         "Iqmt_rollback_info Interface", rollback_info_members()},
        {"Iqmt_schedule_info",
         guid(0x5884671B, 0xB66E, 0x43F6, {0xB0, 0x33, 0xFB, 0xEB, 0x07, 0x74, 0x05, 0x7A}),
         "Iqmt_schedule_info Interface", schedule_info_members()},
    };
    library.classes = {
        {"qmt_jobs_list",
         guid(0x7CD4BF2A, 0x56B0, 0x45FD, {0x87, 0x1D, 0x2E, 0x77, 0xF3, 0x86, 0x6A, 0x51}),
         "Iqmt_jobs_list", "Apartment", "qmt_jobs_list Class"},
        {"comgate_api",
         guid(0x01DFA40F, 0xD075, 0x4B04, {0x88, 0xA7, 0x67, 0xBC, 0x72, 0xD5, 0x7A, 0x0F}),
         "Icomgate_api", "Apartment", "comgate_api Class"},
        {"qmt_replication_info",
         guid(0xF5C20CDB, 0xE533, 0x4EF9, {0xB7, 0xC0, 0xCE, 0x2F, 0xDD, 0xA7, 0x19, 0x0F}),
         "Iqmt_replication_info", "Apartment", "qmt_replication_info Class"},
        {"qmt_rollback_info",
         guid(0x5370C7D1, 0xFF97, 0x4DFA, {0x88, 0xDE, 0x74, 0x41, 0xC3, 0x6C, 0x8B, 0xB3}),
         "Iqmt_rollback_info", "Apartment", "qmt_rollback_info Class"},
        {"qmt_report_reader",
         guid(0xC58C0101, 0xCF1F, 0x4DC4, {0x84, 0x3A, 0x2E, 0xEE, 0xE7, 0x61, 0x9A, 0x43}),
         "Iqmt_report_reader", "Apartment", "qmt_report_reader Class"},
        {"qmt_api_2",
         guid(0x4CEE53DE, 0xC182, 0x48EF, {0x9E, 0x63, 0x02, 0x4E, 0x62, 0xA0, 0xA6, 0xA2}),
         "Iqmt_api_2", "Both", "qmt_api_2 Class"},
    };
    library.enumerations = {
        {"QMT_STATUS",
         {{"QMT_API_SUCCESS", 0},
          {"QMT_API_ERROR", 1},
          {"QMT_API_TIME_OUT", 2},
          {"QMT_API_SYNTAX_ERROR", 3}}},
        {"QMT_JOB_STATES",
         {{"QMT_API_SUBMITTED", 0},
          {"QMT_API_INITIALIZING", 1},
          {"QMT_API_RUNNING", 2},
          {"QMT_API_COMPLETED_SUCCESS", 3},
          {"QMT_API_COMPLETED_ERROR", 4},
          {"QMT_API_INTERUPTTED", 5},
          {"QMT_API_ABORTED", 6},
          {"QMT_API_SCHEDULER_JOB", 7},
          {"QMT_API_HOLD", 8},
          {"QMT_API_HOLD_RECOVERING", 9},
          {"QMT_API_WAIT_FOR_CONFIRM", 10}}},
        {"QMT_JOB_STAGES",
         {{"QMT_API_INIT", 0},
          {"QMT_API_START", 1},
          {"QMT_API_GET_REMOTE_INFO", 2},
          {"QMT_API_MAKE_REMOTE_WORKING_DIR", 4},
          {"QMT_API_PRE_COMMANDS", 5},
          {"QMT_API_SNAPSHOTTERS", 6},
          {"QMT_API_COMPARE_LISTS", 7},
          {"QMT_API_TRANSFORM_LISTS", 8},
          {"QMT_API_PRE_TRANSFER_DELETION", 9},
          {"QMT_API_SPLIT_REGULAR_TRANSFER_LIST", 11},
          {"QMT_API_TRANSFER_2_TARGET", 12},
          {"QMT_API_POST_TRANSFER_DELETION", 13},
          {"QMT_API_POST_COMMANDS", 14},
          {"QMT_API_CLEAN_REMOTE_END", 15},
          {"QMT_API_CLEAN_LOCAL_END", 16},
          {"QMT_API_END", 17}}},
        {"QMT_JOB_DIRECTION", {{"QMT_API_DOWNLOAD", 0}, {"QMT_API_UPLOAD", 1}}},
        {"QMT_JOB_LOGIC", {{"QMT_API_MIRROR", 0}, {"QMT_API_BACKUP", 1}, {"QMT_API_PURGE", 3}}},
        {"QMT_RUN_TYPE", {{"QMT_RUN_ONCE", 0}, {"QMT_SCHEDULED", 1}, {"QMT_CONTINUOUS_UPDATE", 2}}},
        {"QMT_RUN_OPTION",
         {{"QMT_IMMEDIATE", 0},
          {"QMT_HOLD_UNTIL", 1},
          {"QMT_EVERY_MINUTES", 2},
          {"QMT_DAILY", 3},
          {"QMT_WEEKLY", 4},
          {"QMT_FILE_EXISTENCE", 5},
          {"QMT_FILE_SPEC", 6},
          {"QMT_SAT_FILE_EXISTENCE", 7},
          {"QMT_CONT_OR_SAT_FILE_EXISTENCE", 8},
          {"QMT_CONT_AND_SAT_FILE_EXISTENCE", 9}}},
        {"QMT_OPERATION_TYPES", {{"QMT_REPLICATION", 8}, {"QMT_REPLICATION_ROLLBACK", 64}}},
    };
    return library;
}

}  // namespace

const TypeLibrary& type_library() {
    static const TypeLibrary library = make_type_library();
    return library;
}

const Interface* find_interface(std::string_view name) {
    for (const Interface& interface : type_library().interfaces)
        if (name == interface.name) return &interface;
    return nullptr;
}

const Interface* find_interface(const IID& iid) {
    for (const Interface& interface : type_library().interfaces)
        if (iid == interface.iid) return &interface;
    return nullptr;
}

const CoClass* find_class(std::string_view name) {
    for (const CoClass& coclass : type_library().classes)
        if (name == coclass.name) return &coclass;
    return nullptr;
}

const CoClass* find_class(const CLSID& clsid) {
    for (const CoClass& coclass : type_library().classes)
        if (clsid == coclass.clsid) return &coclass;
    return nullptr;
}

const Member* find_member(const Interface& interface, std::string_view name, Kind kind) {
    for (const Member& member : interface.members)
        if (member.kind == kind && name.size() == std::strlen(member.name) &&
            strncasecmp(name.data(), member.name, name.size()) == 0)
            return &member;
    return nullptr;
}

const Member* find_member(const Interface& interface, DISPID id, Kind kind) {
    for (const Member& member : interface.members)
        if (member.id == id && member.kind == kind) return &member;
    return nullptr;
}

}  // namespace comgate
