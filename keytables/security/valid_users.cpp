// Whole-file views the consoles edit: the valid users of the password file
// and the user pairs of the security rule base, and their write-back (the
// password files through the password database tool, one run per user; the
// rule base as a cf file; the transfer engine's login and rule files).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "platform/rewrite.h"
#include "security/security_internal.h"
#include "utils/settings.h"

namespace {

constexpr const char* kModule = "valid_users";
constexpr int kGrowStep = 5;
constexpr size_t kCommandLineMax = 1023;
constexpr int kErrText = 0x204;  // "%s"

// Rule keys of a pair.
enum : int32_t {
    kDescription = 1,
    kEnabled = 2,
    kValidOn = 3,
    kRequesterNode = 4,
    kRequesterUsername = 5,
    kRequesterDomain = 6,
    kRequesterGroup = 7,
    kRequesterSubnet = 8,
    kNetmask = 9,
    kRequesterApplication = 10,
    kRequesterAuthenticated = 11,
    kRequesterCommonName = 12,
    kTargetApplication = 13,
    kTimeframes = 14,
    kTargetUsername = 15,
    kTargetPasswordValid = 16,
    kVirtualPasswordValid = 17,
    kLocalUsername = 18,
    kApprove = 19,
    kStopSearch = 20,
    kRequesterSsl = 21,
};

// The eleven lists of a pair with their rule keys and trace names.
struct PairList {
    char** user_pair::*member;
    int32_t constant;
    const char* name;
};
constexpr PairList kPairLists[] = {
    {&user_pair::valid_on, kValidOn, "VXS_VALID_ON"},
    {&user_pair::requester_nodes, kRequesterNode, "VXS_REQUESTER_NODE"},
    {&user_pair::requester_users, kRequesterUsername, "VXS_REQUESTER_USERNAME"},
    {&user_pair::requester_domains, kRequesterDomain, "VXS_REQUESTER_DOMAIN"},
    {&user_pair::requester_groups, kRequesterGroup, "VXS_REQUESTER_GROUP"},
    {&user_pair::requester_subnets, kRequesterSubnet, "VXS_REQUESTER_SUBNET"},
    {&user_pair::netmasks, kNetmask, "VXS_NETMASK"},
    {&user_pair::requester_applications, kRequesterApplication, "VXS_REQUESTER_APPLICATION"},
    {&user_pair::requester_common_names, kRequesterCommonName, "VXS_REQUESTER_COMMON_NAME"},
    {&user_pair::target_applications, kTargetApplication, "VXS_TARGET_APPLICATION"},
    {&user_pair::time_frames, kTimeframes, "VXS_TIMEFRAMES"},
};

// ---- accounts ----------------------------------------------------------

bool set_text(char* field, const char* text, const char* what) {
    size_t length = std::strlen(text);
    if (length >= VU_TEXT_SIZE) {
        err_set_error(ERR_GEN_GENERAL, (std::string("a ") + what + " is longer than " +
                                        std::to_string(VU_TEXT_SIZE - 1) + " characters")
                                           .c_str());
        return false;
    }
    std::memcpy(field, text, length + 1);
    return true;
}

// "user@domain" split at its first at sign (none: no domain).
bool split_account(const char* text, valid_user* account) {
    std::string name = text != nullptr ? text : "";
    std::string domain;
    if (size_t at = name.find('@'); at != std::string::npos) {
        domain = name.substr(at + 1);
        name.erase(at);
    }
    return set_text(account->user_name, name.c_str(), "user name") &&
           set_text(account->domain, domain.c_str(), "domain");
}

std::string join_account(const valid_user& account) {
    if (account.domain[0] == '\0') return account.user_name;
    return std::string(account.user_name) + "@" + account.domain;
}

// ---- valid users ---------------------------------------------------------

// Grows a zeroed array by five entries before the last free one is used,
// so that it always ends with a zeroed entry.
template <typename Entry>
bool room_for(Entry** list, int* capacity, int index) {
    if (index < *capacity - 1) return true;
    auto* grown = static_cast<Entry*>(
        std::realloc(*list, sizeof(Entry) * static_cast<size_t>(*capacity + kGrowStep)));
    if (grown == nullptr) return false;
    std::memset(static_cast<void*>(grown + *capacity), 0, sizeof(Entry) * kGrowStep);
    *list = grown;
    *capacity += kGrowStep;
    return true;
}

bool fill_user(const password_record& record, valid_user* user) {
    const char* password =
        record.system_password != nullptr ? record.system_password : record.password;
    user->password_flag = record.password != nullptr ? 1 : 0;
    return split_account(record.user_name, user) &&
           set_text(user->password, password != nullptr ? password : "", "password");
}

int get_users_intern(valid_user** list, int* count, const char* file, int network_order) {
    if (!gf_file_exist_no_error(file)) return 1;
    FILE* in = gf_noninheritfopen(file, "rb");
    if (in == nullptr) {
        err_set_system_error(0);
        return 0;
    }
    int capacity = 0;
    valid_user* users = nullptr;
    int used = 0;
    bool ok = room_for(&users, &capacity, 0);
    password_record record{};
    while (ok) {
        kt::RecordRead read = kt::read_password_record(in, &record, network_order != 0);
        if (read == kt::RecordRead::kEnd) break;
        // A record that cannot be read is no end of the users: a list cut
        // there and written back would lose every later user.
        if (read == kt::RecordRead::kCorrupt) {
            ok = false;
            break;
        }
        if (record.user_name == nullptr || record.user_name[0] == '\0') {
            new_dbg_str(0x1, "vu_get_users : a record without user name is left out\n");
            continue;
        }
        if (!room_for(&users, &capacity, used)) {
            kt::memory_error("vu_get_users_intern", kModule, __LINE__);
            ok = false;
            break;
        }
        ok = fill_user(record, &users[used]);
        if (ok) ++used;
    }
    kt::free_record_texts(&record);
    std::fclose(in);
    if (!ok || used == 0) {
        std::free(users);
        users = nullptr;
        used = 0;
    }
    *list = users;
    *count = used;
    return ok ? 1 : 0;
}

// The records of the password file now, by exact user name.
std::map<std::string, std::pair<std::string, std::string>> stored_passwords() {
    std::map<std::string, std::pair<std::string, std::string>> stored;
    const char* file = keytables_get_password_file_name();
    FILE* in = file != nullptr ? gf_noninheritfopen(file, "rb") : nullptr;
    if (in == nullptr) return stored;
    password_record record{};
    while (kt::read_password_record(in, &record, false) == kt::RecordRead::kRecord) {
        if (record.user_name != nullptr && record.password != nullptr &&
            record.system_password != nullptr)
            stored[record.user_name] = {record.password, record.system_password};
    }
    kt::free_record_texts(&record);
    std::fclose(in);
    return stored;
}

// One run of the password database tool: its command line and what it
// reads on its standard input (the enciphered passwords, never on the
// command line, where every local user could read them).
struct ToolRun {
    std::string parameters;
    std::string input;
};

bool wrapped(const char* text, int quoting, std::string* out) {
    const char* wrapped_text = str_wrap_for_cli(text, quoting);
    if (wrapped_text == nullptr) return false;
    *out = wrapped_text;
    return true;
}

bool enciphered_line(const std::string& value, const std::string& phrase, std::string* input) {
    char* cipher = nullptr;
    if (!conf_encrypt_string(value.c_str(), phrase.c_str(), &cipher)) return false;
    *input += cipher;
    *input += "\n";
    cv_free(&cipher);
    return true;
}

bool build_run(const valid_user& user, int quoting,
               const std::map<std::string, std::pair<std::string, std::string>>& stored,
               const std::string& phrase, ToolRun* run) {
    std::string name, domain;
    if (!wrapped(user.user_name, quoting, &name)) return false;
    run->parameters = "add -username=" + name;
    if (user.domain[0] != '\0') {
        if (!wrapped(user.domain, quoting, &domain)) return false;
        run->parameters += " -domain=" + domain;
    }
    if (user.password[0] != '\0') {
        run->parameters += " -encrypted_password";
        // An entry keeps one password: that of a user who has both is the
        // system password, and the other comes from the file as it stands.
        auto both = stored.find(join_account(user));
        if (user.password_flag && both != stored.end() && both->second.second == user.password) {
            run->parameters += " -password=- -system_password=-";
            if (!enciphered_line(both->second.first, phrase, &run->input) ||
                !enciphered_line(user.password, phrase, &run->input))
                return false;
        } else {
            run->parameters += user.password_flag ? " -password=-" : " -system_password=-";
            if (!enciphered_line(user.password, phrase, &run->input)) return false;
        }
    }
    run->parameters += " -apply_to_wan_transport -write_to_temp";
    if (run->parameters.size() > kCommandLineMax) {
        err_set_error(ERR_GEN_GENERAL,
                      ("the password database tool's command line for user <" +
                       std::string(user.user_name) + "> is longer than 1023 characters")
                          .c_str());
        return false;
    }
    return true;
}

void delete_if_present(const char* file) {
    if (file != nullptr && gf_file_exist_no_error(file)) gf_delete_plain_file(file);
}

// The work file replaces the real one, or, when the tool wrote none, the
// real one goes: the list had no user for it.
bool install(const char* work, const char* real) {
    if (work == nullptr || real == nullptr) return false;
    kt::ExclusiveFileLock lock;
    if (!lock.take(real)) return false;
    if (gf_file_exist_no_error(work)) {
        if (chmod(work, 0600) != 0 || std::rename(work, real) != 0) {
            err_set_system_error(0);
            err_add_error(ERR_GEN_GENERAL, (std::string("failed to replace ") + real).c_str());
            return false;
        }
        return true;
    }
    delete_if_present(real);
    return true;
}

int run_tool(const std::vector<ToolRun>& runs) {
    const char* temp = keytables_get_temp_dir();
    if (temp == nullptr) {
        err_add_error(ERR_GEN_GENERAL, "Error in getting installation temporary directory.");
        return 0;
    }
    char* log = keytables_get_unique_name_in_dir(temp, "em_execute_local_log_vu.log");
    if (log == nullptr) {
        err_add_error(ERR_GEN_GENERAL, "Error in getting unique local file name.");
        return 0;
    }
    const char* common = keytables_get_common_dir();
    std::string tool = std::string(common != nullptr ? common : "") + "/credstore";
    GAhandle handle = -1;
    int ok = common != nullptr && api_allocate_handle(&handle, API_KIND_USER);
    for (size_t i = 0; ok && i < runs.size(); ++i) {
        ok = api_set_user_image_input(handle, runs[i].input.data(),
                                      static_cast<int>(runs[i].input.size())) &&
             api_sync_execute_user_image(handle, tool.c_str(), runs[i].parameters.c_str(), log,
                                         nullptr, nullptr, nullptr, nullptr, 0);
        if (!ok) gf_check_error_in_log(log);
    }
    if (handle > 0) api_free_handle(handle);
    gf_delete_plain_file(log);
    keytables_free(&log);
    return ok;
}

// ---- user pairs ----------------------------------------------------------

void free_list(char*** list) {
    ml_free(*list);
    *list = nullptr;
}

bool copy_list(char* const* from, char*** to) {
    *to = nullptr;
    if (from == nullptr) return true;
    *to = ml_dup(from);
    return *to != nullptr;
}

bool read_pair(conf_handle* rules, const char* section, user_pair* pair) {
    const char* field = "VXS_RULE";
    auto failed = [&] {
        new_dbg_str(0x1, "error retrieving config field %s - \n%s\n", field, err_get_error_msg());
        return false;
    };
    if (!conf_set_section(rules, section, vxs_get_rule_table(), vxs_get_rule_table_num()))
        return failed();
    char* text = nullptr;
    field = "VXS_TARGET_USERNAME";
    if (!conf_get_string_field_by_section(rules, section, kTargetUsername, &text) ||
        !split_account(text, &pair->target))
        return failed();
    field = "VXS_LOCAL_USERNAME";
    if (!conf_get_string_field_by_section(rules, section, kLocalUsername, &text) ||
        !split_account(text, &pair->local))
        return failed();
    int32_t target_valid = 0;
    const struct {
        int32_t constant;
        int32_t* value;
        const char* name;
    } flags[] = {
        {kTargetPasswordValid, &target_valid, "VXS_TARGET_PASSWORD_VALID"},
        {kApprove, &pair->approve, "VXS_APPROVE"},
        {kStopSearch, &pair->stop_search, "VXS_STOP_SEARCH"},
        {kEnabled, &pair->enabled, "VXS_ENABLED"},
        {kRequesterAuthenticated, &pair->requester_authenticated, "VXS_REQUESTER_AUTHENTICATED"}};
    for (const auto& flag : flags) {
        field = flag.name;
        if (!conf_get_bool_field_by_section(rules, section, flag.constant, flag.value))
            return failed();
    }
    pair->target.password_flag = target_valid ? 0 : 1;
    field = "VXS_DESCRIPTION";
    if (!conf_get_string_field_by_section(rules, section, kDescription, &text)) return failed();
    pair->description = strdup(text != nullptr ? text : "");
    if (pair->description == nullptr)
        return kt::memory_error("vu_get_next_user_pair", kModule, __LINE__) != 0;
    for (const PairList& list : kPairLists) {
        field = list.name;
        char** value = nullptr;
        if (!conf_get_ml_string_field_by_section(rules, section, list.constant, &value) ||
            !copy_list(value, &(pair->*list.member)))
            return failed();
    }
    field = "VXS_REQUESTER_SSL";
    if (!conf_get_int_field_by_section(rules, section, kRequesterSsl, &pair->requester_ssl))
        return failed();
    return true;
}

bool set_pair_in_cf(conf_handle* rules, const char* section, const user_pair& pair) {
    std::string target = join_account(pair.target);
    std::string local = join_account(pair.local);
    bool ok = conf_set_section(rules, section, vxs_get_rule_table(), vxs_get_rule_table_num()) &&
              conf_set_string_field_by_section(rules, section, kTargetUsername, target.c_str()) &&
              conf_set_string_field_by_section(rules, section, kLocalUsername, local.c_str()) &&
              conf_set_bool_field_by_section(rules, section, kTargetPasswordValid,
                                             pair.target.password_flag ? 0 : 1) &&
              conf_set_bool_field_by_section(rules, section, kVirtualPasswordValid,
                                             pair.target.password_flag ? 1 : 0) &&
              conf_set_bool_field_by_section(rules, section, kApprove, pair.approve) &&
              conf_set_bool_field_by_section(rules, section, kStopSearch, pair.stop_search) &&
              conf_set_bool_field_by_section(rules, section, kEnabled, pair.enabled) &&
              conf_set_string_field_by_section(rules, section, kDescription,
                                               pair.description != nullptr ? pair.description : "");
    for (const PairList& list : kPairLists) {
        ok = ok && conf_set_ml_string_field_by_section(rules, list.constant, pair.*list.member,
                                                       nullptr, section);
    }
    ok = ok &&
         conf_set_bool_field_by_section(rules, section, kRequesterAuthenticated,
                                        pair.requester_authenticated) &&
         conf_set_int_field_by_section(rules, section, kRequesterSsl, pair.requester_ssl);
    if (!ok) err_add_error(kErrText, "Error in setting rule base configuration");
    return ok;
}

// A text of the transfer engine's files stands in double quotes on a line
// of its own: a double quote or a line end in it would write rules of its
// own.
bool line_safe(const char* text, const char* what) {
    if (text == nullptr || std::strpbrk(text, "\"\r\n") == nullptr) return true;
    err_set_error(ERR_GEN_GENERAL, (std::string("a pair's ") + what + " <" + text +
                                    "> holds a double quote or a line end: refused")
                                       .c_str());
    return false;
}

bool lines_safe(char* const* list, const char* what) {
    for (; list != nullptr && *list != nullptr; ++list) {
        if (!line_safe(*list, what)) return false;
    }
    return true;
}

bool pair_safe(const user_pair& pair) {
    return line_safe(join_account(pair.target).c_str(), "target account") &&
           line_safe(join_account(pair.local).c_str(), "local account") &&
           lines_safe(pair.requester_nodes, "requester node") &&
           lines_safe(pair.requester_users, "requester user") &&
           lines_safe(pair.valid_on, "valid-on server");
}

// A pair for anyone without a local account stays out of the transfer
// engine's files.
bool for_transfer_engine(const user_pair& pair) {
    return !(join_account(pair.target) == "*" && pair.local.user_name[0] == '\0');
}

std::string stop_text(const user_pair& pair) {
    return pair.stop_search ? "\nsearch -stop\n" : "\n";
}

std::string login_text(const user_pair* pairs, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const user_pair& pair = pairs[i];
        if (pair.approve != 1 || pair.enabled != 1 || !for_transfer_engine(pair)) continue;
        text += "====\n";
        bool node_lines = false;
        for (char** node = pair.requester_nodes; node != nullptr && *node != nullptr; ++node) {
            text += "req -node=\"" + std::string(*node) + "\"\n";
            node_lines = true;
        }
        for (char** user = pair.requester_users; user != nullptr && *user != nullptr; ++user)
            text += "req -user=\"" + std::string(*user) + "\"\n";
        if (pair.requester_users == nullptr && !node_lines) text += "req\n";
        text += "crit -l_user=\"" + join_account(pair.target) + "\" " +
                (pair.target.password_flag ? "-l_pass" : "-pass") + "\n";
        std::string local = join_account(pair.local);
        text += "action -approve " + (local.empty() ? std::string() : "-l_user=\"" + local + "\"") +
                " -class=" + std::to_string(i) + " " + stop_text(pair);
        for (char** node = pair.valid_on; node != nullptr && *node != nullptr; ++node)
            text += "on -node=\"" + std::string(*node) + "\"\n";
    }
    return text;
}

std::string rule_text(const user_pair* pairs, int count) {
    std::string text =
        "====\nrequester\ncrit -operation=data-out -outgoing\n"
        "crit -operation=data-in  -outgoing\ncrit -operation=execute  -outgoing\n"
        "action -approve\n====\n";
    for (int i = 0; i < count; ++i) {
        if (pairs[i].approve != 1 || !for_transfer_engine(pairs[i])) continue;
        text += "====\nrequester\ncriteria -class=" + std::to_string(i) + " \naction -approve " +
                stop_text(pairs[i]);
    }
    return text;
}

bool write_text_file(const char* file, const std::string& text, int mode) {
    vx::platform::RewriteFacts facts;
    facts.mode = mode;
    if (!vx::platform::rewrite_file(file, text.data(), text.size(), facts)) {
        err_set_system_error(0);
        err_add_error(ERR_GEN_GENERAL,
                      (std::string("error writing to file <") + file + ">").c_str());
        return false;
    }
    return true;
}

bool write_rule_base(const user_pair* pairs, int count, const char* file) {
    if (count == 0) return write_text_file(file, "[_cf_header_]\nversion=2\n\n", 0600);
    conf_handle* rules = nullptr;
    if (!conf_allocate_handle(&rules)) return false;
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
        std::string section = "Rule" + std::to_string(i + 1);
        ok = set_pair_in_cf(rules, section.c_str(), pairs[i]);
    }
    // The rule base is the owner's alone; the cf writer keeps the mode of
    // the file it replaces.
    ok = ok && kt::make_owner_only(file) && conf_write(rules, file);
    conf_free_handle(&rules);
    return ok;
}

}  // namespace

extern "C" {

KEYTABLES_API int vu_em_get_users(valid_user** list, int* count, const char* file,
                                  int network_order) {
    if (list == nullptr || count == nullptr || file == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "vu_em_get_users", file == nullptr ? "file" : "list");
        return 0;
    }
    return get_users_intern(list, count, file, network_order);
}

KEYTABLES_API int vu_get_users(valid_user** list, int* count) {
    if (list == nullptr || count == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "vu_get_users", "list");
        return 0;
    }
    *list = nullptr;
    *count = 0;
    const char* file = keytables_get_password_file_name();
    return file != nullptr && get_users_intern(list, count, file, 0);
}

KEYTABLES_API int vu_free_users_list(valid_user* list) {
    if (list == nullptr) return 0;
    std::free(list);
    return 1;
}

KEYTABLES_API int vu_set_users(const valid_user* list, int count, int quoting) {
    if (list == nullptr || count < 0) {
        err_set_error(ERR_GEN_PARAMS, "vu_set_users", "vu_set_users");
        return 0;
    }
    // Every command line is built, and refused when too long, before the
    // first file is touched.
    std::vector<ToolRun> runs(static_cast<size_t>(count));
    auto stored = stored_passwords();
    std::string phrase = kt::product_setting("ConfKeyPhrase", "Devidi");
    for (int i = 0; i < count; ++i) {
        if (!build_run(list[i], quoting, stored, phrase, &runs[static_cast<size_t>(i)])) return 0;
    }
    const char* work = keytables_get_password_temp_file_name();
    const char* engine_work = keytables_get_cv_password_temp_file_name();
    delete_if_present(work);
    delete_if_present(engine_work);
    if (run_tool(runs)) {
        return install(keytables_get_password_temp_file_name(),
                       keytables_get_password_file_name()) &&
               install(keytables_get_cv_password_temp_file_name(),
                       keytables_get_cv_password_file_name());
    }
    std::string kept = err_get_error_msg();
    delete_if_present(keytables_get_password_temp_file_name());
    delete_if_present(keytables_get_cv_password_temp_file_name());
    err_clear_error_stack();
    err_add_text_error(kept.c_str());
    return 0;
}

KEYTABLES_API int vu_copy_user_pair(const user_pair* from, user_pair* to) {
    if (from == nullptr || to == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "vu_copy_user_pair",
                      from == nullptr ? "user_pairs_to_copy" : "user_pairs_new_copy");
        return 0;
    }
    *to = *from;
    to->description = nullptr;
    for (const PairList& list : kPairLists) to->*list.member = nullptr;
    bool ok = true;
    if (from->description != nullptr) {
        to->description = strdup(from->description);
        ok = to->description != nullptr;
    }
    for (const PairList& list : kPairLists)
        ok = ok && copy_list(from->*list.member, &(to->*list.member));
    if (!ok) {
        vu_free_user_pair(to);
        return kt::memory_error("vu_copy_user_pair", kModule, __LINE__);
    }
    return 1;
}

KEYTABLES_API void vu_free_user_pair(user_pair* pair) {
    if (pair == nullptr) return;
    std::free(pair->description);
    for (const PairList& list : kPairLists) free_list(&(pair->*list.member));
    *pair = user_pair{};
}

KEYTABLES_API int vu_free_pairs_list(user_pair* list, int count) {
    if (list == nullptr) return 0;
    for (int i = 0; i < count; ++i) vu_free_user_pair(&list[i]);
    std::free(list);
    return 1;
}

KEYTABLES_API int vu_em_get_user_pairs(user_pair** list, int* count, const char* file) {
    if (list == nullptr || count == nullptr || file == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "vu_em_get_user_pairs", file == nullptr ? "file" : "list");
        return 0;
    }
    *list = nullptr;
    *count = 0;
    if (!gf_file_exist_no_error(file)) return 1;
    conf_handle* rules = nullptr;
    conf_search_context* context = nullptr;
    std::vector<std::string> sections;
    bool ok = conf_allocate_handle(&rules) && conf_read_file_to_handle(rules, file) &&
              conf_init_section_search_context(rules, &context);
    for (const char* name = nullptr; ok && conf_get_next_section(context, &name);)
        sections.emplace_back(name);
    if (context != nullptr) conf_free_search_context(context);
    int capacity = 0;
    user_pair* pairs = nullptr;
    int used = 0;
    ok = ok && room_for(&pairs, &capacity, 0);
    for (const std::string& section : sections) {
        if (!ok) break;
        user_pair pair{};
        ok = read_pair(rules, section.c_str(), &pair) && room_for(&pairs, &capacity, used) &&
             vu_copy_user_pair(&pair, &pairs[used]);
        if (ok) ++used;
        vu_free_user_pair(&pair);
    }
    conf_free_handle(&rules);
    if (!ok || used == 0) {
        vu_free_pairs_list(pairs, used);
        return ok ? 1 : 0;
    }
    *list = pairs;
    *count = used;
    return 1;
}

KEYTABLES_API int vu_get_user_pairs(user_pair** list, int* count) {
    const char* file = keytables_get_security_file_name();
    if (file == nullptr) return 0;
    return vu_em_get_user_pairs(list, count, file);
}

KEYTABLES_API int vu_em_set_pairs(const user_pair* pairs, int count, const char* login_file,
                                  const char* rule_file, const char* rule_base,
                                  int transfer_engine) {
    const char* missing = rule_base == nullptr                       ? "rule_base_file"
                          : transfer_engine && login_file == nullptr ? "login_file"
                          : transfer_engine && rule_file == nullptr  ? "rule_file"
                          : pairs == nullptr && count > 0            ? "pairs"
                                                                     : nullptr;
    if (missing != nullptr) {
        err_set_error(ERR_GEN_PARAMS, "vu_em_set_pairs", missing);
        return 0;
    }
    if (transfer_engine) {
        for (int i = 0; i < count; ++i) {
            if (!pair_safe(pairs[i])) return 0;
        }
        if (!write_text_file(login_file, login_text(pairs, count), -1) ||
            !write_text_file(rule_file, rule_text(pairs, count), -1))
            return 0;
    }
    return write_rule_base(pairs, count, rule_base) ? 1 : 0;
}

KEYTABLES_API int vu_set_pairs(const user_pair* pairs, int count) {
    (void)pairs;
    (void)count;
    new_dbg_str(0x1, "vu_set_pairs : not used\n");
    new_dbg_str(0x1, "vu_set_pairs : use vu_em_set_pairs\n");
    return 0;
}

}  // extern "C"
