// One check of a request against one rules file.
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pr_state.h"
#include "xb_internal.h"

namespace pr {
namespace {

const unsigned char kLoopback[4] = {127, 0, 0, 1};

const char* or_empty(const char* text) {
    return text != nullptr ? text : "";
}

bool is_empty(const char* text) {
    return text == nullptr || *text == '\0';
}

bool is_loopback(const unsigned char* address) {
    return address[0] == 127;
}

// Whether the address is one of this host's own IPv4 addresses.
bool is_own_address(const unsigned char* address) {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (struct ifaddrs* item = list; item != nullptr && !found; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
        auto* in = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
        found = std::memcmp(&in->sin_addr, address, 4) == 0;
    }
    freeifaddrs(list);
    return found;
}

// Flag qualifiers of "criteria" and the bits they are compared with.
struct FlagCriterion {
    int id;
    uint32_t bit;
};
constexpr FlagCriterion kFlagCriteria[] = {
    {PR_Q_AUTHENTICATED, PR_AUTHENTICATED},
    {PR_Q_PASSWORD, PR_PASSWORD_OK},
    {PR_Q_OUTGOING, PR_OUTGOING},
    {PR_Q_READ, PR_READ},
    {PR_Q_WRITE, PR_WRITE},
    {PR_Q_CONTROL, PR_CONTROL},
    {PR_Q_PURGE, PR_PURGE},
    {PR_Q_INCOMING, PR_INCOMING},
    {PR_Q_L_PASSWORD, PR_L_PASSWORD_OK},
    {PR_Q_EXECUTE, PR_EXECUTE},
    {PR_Q_LOGIN, PR_LOGIN_MADE},
    {PR_Q_ENCRYPTED, PR_ENCRYPTED},
};

enum class Verdict { kMatch, kNoMatch, kHardError };

struct Record {
    int local = 0;  // 0 no line, 1 matched, 2 not matched
    int requester = 0;
    int criteria = 0;
    bool not_empty = false;
    bool bad = false;
    bool has_action = false;
    bool ifnot = false;
    std::string action_qualifiers;
    int approval_line = 0;
    std::string approval_reason;
    bool has_search = false;
    bool ignore_defaults = false;
    bool stop_search = false;
    // Lines kept for the record's end (see Check::lazy_).
    struct Pending {
        int line;
        std::string text;
        int command;
    };
    std::vector<Pending> pending;
};

// Blank scans by hand: std::string's set searches call memchr per
// character, which showed in every line of a large rules file.
bool blank(char ch) {
    return ch == ' ' || ch == '\t';
}

size_t next_blank(const std::string& text, size_t at) {
    while (at < text.size() && !blank(text[at])) ++at;
    return at;
}

size_t next_non_blank(const std::string& text, size_t at) {
    while (at < text.size() && blank(text[at])) ++at;
    return at;
}

// The command of a line by its first word, as the parser abbreviates it;
// -1 when it names none or several.
int command_of(const std::string& text) {
    static const char* const kCommands[] = {"on",      "requester", "criteria",
                                            "actions", "ifnot",     "search"};
    size_t end = 0;
    while (end < text.size() && !blank(text[end]) && text[end] != '-') ++end;
    if (end == 0) return -1;
    int found = -1;
    char first = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    for (int i = 0; i < 6; ++i) {
        if (kCommands[i][0] != first || strncasecmp(kCommands[i], text.c_str(), end) != 0) continue;
        if (std::strlen(kCommands[i]) == end) return i;
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

bool plain_value_char(char ch) {
    switch (ch) {
        case '_':
        case '.':
        case '*':
        case '%':
        case '?':
        case '-':
            return true;
        default:
            return std::isalnum(static_cast<unsigned char>(ch)) != 0;
    }
}

// A requester line in the plain form "requester -node=N -user=U -group=G"
// (each at most once, full names, values of plain characters) is matched
// without the parser: 1 it matches, 0 it does not, -1 not in that form
// (the parser decides). The parser reads such a line the same way.
int plain_requester_match(const std::string& text, const Criteria& c) {
    static const char* const kNames[] = {"node", "user", "group"};
    const char* criteria[] = {c.r_node, c.r_user, c.r_group};
    bool seen[3] = {};
    size_t at = next_blank(text, 0);
    if (at == text.size()) return -1;
    std::string value;
    bool match = true;
    while ((at = next_non_blank(text, at)) < text.size()) {
        size_t end = next_blank(text, at);
        size_t equals = text.find('=', at);
        if (text[at] != '-' || equals == std::string::npos || equals + 1 >= end) return -1;
        int index = -1;
        for (int i = 0; i < 3; ++i) {
            if (equals - at - 1 == std::strlen(kNames[i]) &&
                strncasecmp(text.c_str() + at + 1, kNames[i], equals - at - 1) == 0)
                index = i;
        }
        if (index < 0 || seen[index]) return -1;
        seen[index] = true;
        value.assign(text, equals + 1, end - equals - 1);
        if (value[0] == '-') return -1;
        for (char ch : value) {
            if (!plain_value_char(ch)) return -1;
        }
        match = match && match_wildcard(value.c_str(), or_empty(criteria[index]), 0) != 0;
        at = end;
    }
    return match ? 1 : 0;
}

// The parse result's qualifier, when given.
cli_parse_node* given(int id) {
    cli_parse_node* node = nullptr;
    if (!cli_true_present_no_default(id, 'Q', &node)) return nullptr;
    return node;
}

const char* value_of(const cli_parse_node* node) {
    return node != nullptr && node->value != nullptr ? node->value : "";
}

class Check {
  public:
    explicit Check(State& st)
        : st_(st),
          strict_((st.flags & PR_STRICT) != 0),
          lazy_(!strict_ && st.mode != PR_CHECK_SYNTAX) {}

    int run();

  private:
    bool prepare_criteria();
    bool verify_passwords();
    bool choose_file();
    bool open_file(FILE** file);
    bool vetted(int fd);
    bool read_records(FILE* file);
    bool handle_line(Record& record, const std::string& text);
    bool evaluate_line(Record& record, const std::string& text);
    bool evaluate_pending(Record& record);
    bool end_record(Record& record);
    bool on_line(Record& record);
    bool requester_line(Record& record);
    bool criteria_line(Record& record);
    void action_line(Record& record, const std::string& text, bool ifnot);
    Verdict criteria_test();
    Verdict value_criterion(int id, const char* criterion);
    Verdict address_criterion();
    Verdict time_criterion();
    Verdict hook_criterion();
    bool masked_address(int address_id, int mask_id, const unsigned char* actual, bool* equal);
    std::string hook_parameters() const;
    bool decide();
    void deny();
    void finish(bool ok);
    bool hard_error_at_line();

    State& st_;
    bool strict_;
    // Outside strict and syntax checks a record's lines are parsed at its
    // end, and only as far as the verdict needs them: a record whose
    // requester does not match costs no parse of its criteria or actions.
    bool lazy_;
    Criteria c_;
    uint32_t work_ = 0;
    ActionTable table_ = ActionTable::kCentral;
    std::string file_;
    std::string accumulated_;
    int line_ = 0;
    int record_end_line_ = 0;
    bool stop_ = false;
    // Storage of finished records, taken again by the next ones.
    std::vector<Record::Pending> spare_lines_;
    std::vector<Record::Pending> spare_records_;
    unsigned char local_address_[4]{};
    unsigned char peer_address_[4]{};
};

bool Check::prepare_criteria() {
    c_ = st_.criteria;
    const char* local = or_empty(c_.l_node);
    if (c_.l_address != nullptr) std::memcpy(local_address_, c_.l_address, 4);
    // The peer address counts only beside a local one.
    if (c_.p_address != nullptr && c_.l_address != nullptr) {
        std::memcpy(peer_address_, c_.p_address, 4);
        if (std::memcmp(peer_address_, local_address_, 4) == 0)
            std::memcpy(peer_address_, kLoopback, 4);
        c_.p_address = peer_address_;
        c_.l_address = local_address_;
    } else {
        c_.p_address = nullptr;
    }
    // A peer may claim this host's name; it is this host only when the
    // connection comes from here.
    bool peer_is_here =
        c_.p_address == nullptr || is_loopback(c_.p_address) || is_own_address(c_.p_address);
    if (*local != '\0') {
        if (peer_is_here && c_.r_node != nullptr && std::strcmp(c_.r_node, local) == 0)
            c_.r_node = "localhost";
        if (peer_is_here && c_.p_node != nullptr && std::strcmp(c_.p_node, local) == 0)
            c_.p_node = "localhost";
        if (c_.t_node != nullptr && std::strcmp(c_.t_node, local) == 0) c_.t_node = "localhost";
    }
    return true;
}

bool Check::verify_passwords() {
    if (is_empty(c_.l_password)) return true;
    if (!(st_.flags & PR_PASSWORD_OK) && !is_empty(c_.l_user)) {
        pr_password_routine routine = password_check();
        if (routine != nullptr && routine(c_.l_user, c_.l_password)) work_ |= PR_PASSWORD_OK;
    }
    if (!(st_.flags & PR_L_PASSWORD_OK) && !is_empty(c_.l_user)) {
        pr_password_routine routine = local_password_check();
        if (routine != nullptr && routine(c_.l_user, c_.l_password)) work_ |= PR_L_PASSWORD_OK;
    }
    if (work_ & (PR_PASSWORD_OK | PR_L_PASSWORD_OK)) return true;
    xb_add_error(SEC_ERR_ACCDEN, or_empty(c_.operation), or_empty(c_.r_user), or_empty(c_.r_node),
                 or_empty(c_.r_group));
    return false;
}

std::string central_file_default() {
    const char* dir = std::getenv("VX_SYSTEM_DIR");
    std::string base = dir != nullptr && *dir != '\0' ? dir : "/etc/opt/vantorix";
    return base + "/config/corvalen.security";
}

bool Check::choose_file() {
    if (!st_.sec_file.empty()) {
        file_ = st_.sec_file;
        return true;
    }
    work_ |= PR_CENTRAL;
    work_ &= ~PR_NO_FILE;
    std::string name;
    if (xb::maker_value("GlobalInfo\\ProxyFile", "ProxyFileName", &name) && !name.empty()) {
        if (name.size() > 512) name.resize(512);
        file_ = name;
        return true;
    }
    if (strict_) {
        xb_add_error(SEC_ERR_OPENFILE, "ProxyFileName");
        return false;
    }
    file_ = central_file_default();
    return true;
}

// A security file in the tree counts only when nobody but its directory's
// owner, the engine's account or root could have written it.
bool Check::vetted(int fd) {
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return false;
    if (file.st_mode & (S_IWGRP | S_IWOTH)) return false;
    if (file.st_uid == 0 || file.st_uid == geteuid()) return true;
    std::string directory = file_.substr(0, file_.find_last_of('/') + 1);
    struct stat dir {};
    return !directory.empty() && xb::stat_long_name(directory, &dir) == 0 &&
           dir.st_uid == file.st_uid;
}

bool Check::open_file(FILE** file) {
    *file = nullptr;
    bool tree_file = file_.size() >= 7 && file_.compare(file_.size() - 7, 7, ".cv_sec") == 0;
    int fd = xb::open_long_name(file_, O_RDONLY | (tree_file ? O_NOFOLLOW : 0));
    if (fd < 0) {
        if (!strict_ && !(tree_file && errno == ELOOP)) return true;  // no records
        err_add_system_error(0);
        xb_add_error(SEC_ERR_OPENFILE, file_.c_str());
        return false;
    }
    if (tree_file && !vetted(fd)) {
        ::close(fd);
        xb_add_error(SEC_ERR_OPENFILE, file_.c_str());
        return false;
    }
    *file = fdopen(fd, "r");
    if (*file == nullptr) {
        ::close(fd);
        err_add_system_error(0);
        xb_add_error(SEC_ERR_OPENFILE, file_.c_str());
        return false;
    }
    return true;
}

bool Check::hard_error_at_line() {
    xb_add_error(SEC_ERR_SYNTAX, file_.c_str(), line_);
    return false;
}

bool Check::masked_address(int address_id, int mask_id, const unsigned char* actual, bool* equal) {
    unsigned char wanted[4];
    unsigned char mask[4] = {255, 255, 255, 255};
    const char* text = value_of(given(address_id));
    if (!parse_address(text, wanted)) {
        xb_add_error(SEC_ERR_NETSYN, text, file_.c_str());
        return false;
    }
    if (cli_parse_node* mask_node = given(mask_id)) {
        if (!parse_address(value_of(mask_node), mask)) {
            xb_add_error(SEC_ERR_NETSYN, value_of(mask_node), file_.c_str());
            return false;
        }
    }
    *equal = actual != nullptr;
    for (int i = 0; i < 4 && *equal; ++i) *equal = (wanted[i] & mask[i]) == (actual[i] & mask[i]);
    return true;
}

bool Check::on_line(Record& record) {
    if (record.local == 1 && st_.mode != PR_CHECK_SYNTAX) return true;
    bool match = true;
    if (cli_parse_node* node = given(kOnNode))
        match = match_wildcard(value_of(node), or_empty(c_.l_node), 0) != 0;
    if (given(PR_Q_ADDRESS) != nullptr) {
        bool equal = false;
        if (!masked_address(PR_Q_ADDRESS, PR_Q_NET_MASK, c_.l_address, &equal))
            return hard_error_at_line();
        match = match && equal;
    }
    record.local = match ? 1 : 2;
    return true;
}

bool Check::requester_line(Record& record) {
    if (record.requester == 1 && st_.mode != PR_CHECK_SYNTAX) return true;
    const struct {
        int id;
        const char* criterion;
    } parts[] = {{PR_Q_R_NODE, c_.r_node}, {PR_Q_USER, c_.r_user}, {PR_Q_GROUP, c_.r_group}};
    bool match = true;
    for (const auto& part : parts) {
        if (cli_parse_node* node = given(part.id))
            match = match && match_wildcard(value_of(node), or_empty(part.criterion), 0) != 0;
    }
    record.requester = match ? 1 : 2;
    return true;
}

// A value qualifier: its variables replaced, matched with the criterion;
// without a value it stands for an empty criterion.
Verdict Check::value_criterion(int id, const char* criterion) {
    const char* actual = or_empty(criterion);
    for (int row : {id, int{kNegatedValue} + id}) {
        cli_parse_node* node = given(row);
        if (node == nullptr) continue;
        bool positive = row == id;
        std::string pattern = replace_variables(value_of(node), c_, Quoting::kWhenBlank);
        bool match =
            pattern.empty() ? *actual == '\0' : match_wildcard(pattern.c_str(), actual, 0) != 0;
        if (match != positive) return Verdict::kNoMatch;
    }
    return Verdict::kMatch;
}

Verdict Check::address_criterion() {
    cli_parse_node* node = given(PR_Q_ADDRESS);
    if (node == nullptr) return Verdict::kMatch;
    if (node->given == 0) return c_.p_address == nullptr ? Verdict::kMatch : Verdict::kNoMatch;
    bool equal = false;
    if (!masked_address(PR_Q_ADDRESS, PR_Q_NET_MASK, c_.p_address, &equal))
        return Verdict::kHardError;
    return equal ? Verdict::kMatch : Verdict::kNoMatch;
}

Verdict Check::time_criterion() {
    cli_parse_node* node = given(PR_Q_TIME);
    if (node == nullptr) return Verdict::kMatch;
    zltime when = c_.time;
    if (!c_.has_time) get_system_time(&when);
    int inside = tframe_time(value_of(node), &when);
    if (inside == 1) return Verdict::kMatch;
    if (inside == 0) return Verdict::kNoMatch;
    xb_add_error(SEC_ERR_SYNTFR, value_of(node), file_.c_str());
    return Verdict::kHardError;
}

std::string Check::hook_parameters() const {
    const struct {
        const char* name;
        std::string value;
    } items[] = {
        {"l_node", or_empty(c_.l_node)},       {"l_address", dotted(c_.l_address)},
        {"r_node", or_empty(c_.r_node)},       {"r_user", or_empty(c_.r_user)},
        {"p_node", or_empty(c_.p_node)},       {"p_address", dotted(c_.p_address)},
        {"t_node", or_empty(c_.t_node)},       {"t_user", or_empty(c_.t_user)},
        {"t_group", or_empty(c_.t_group)},     {"l_user", or_empty(c_.l_user)},
        {"l_appl", or_empty(c_.l_appl)},       {"r_appl", or_empty(c_.r_appl)},
        {"operation", or_empty(c_.operation)}, {"object", or_empty(c_.object)},
        {"code", or_empty(c_.code)},           {"class", or_empty(c_.class_name)},
    };
    std::string text;
    for (const auto& item : items)
        text += std::string(item.name) + "=\"" + escaped(item.value) + "\" ";
    char flags[16];
    std::snprintf(flags, sizeof flags, "%X", work_);
    return text + "flags=\"" + flags + "\" ";
}

// The hook runs without a shell: its first word is the program, the rest
// its own arguments ahead of the request's parameters.
Verdict Check::hook_criterion() {
    for (int row : {int{PR_Q_HOOK}, kNegatedValue + PR_Q_HOOK}) {
        cli_parse_node* node = given(row);
        if (node == nullptr) continue;
        std::string command = value_of(node);
        size_t blank = command.find(' ');
        std::string program = command.substr(0, blank);
        std::string arguments = blank == std::string::npos ? "" : command.substr(blank + 1) + " ";
        int exit_code = -1;
        if (program.empty() ||
            !api_system_command(program.c_str(), (arguments + hook_parameters()).c_str(),
                                &exit_code))
            return Verdict::kHardError;
        int wanted = row == PR_Q_HOOK ? 1 : 0;
        if (exit_code != wanted) return Verdict::kNoMatch;
    }
    return Verdict::kMatch;
}

Verdict Check::criteria_test() {
    const struct {
        int id;
        const char* criterion;
    } values[] = {
        {PR_Q_PEER_NODE, c_.p_node},     {PR_Q_TARGET_NODE, c_.t_node},
        {PR_Q_TARGET_USER, c_.t_user},   {PR_Q_GROUP, c_.t_group},
        {PR_Q_L_USER, c_.l_user},        {PR_Q_COMMON_NAME, c_.common_name},
        {PR_Q_EMAIL_ADDRESS, c_.email},  {PR_Q_SUBJECT_DN, c_.subject_dn},
        {PR_Q_ISSUER_DN, c_.issuer_dn},  {PR_Q_ROOT_DN, c_.root_dn},
        {PR_Q_CIPHER, c_.cipher},        {PR_Q_L_APPLICATION, c_.l_appl},
        {PR_Q_R_APPLICATION, c_.r_appl}, {PR_Q_OPERATION, c_.operation},
        {PR_Q_OBJECT, c_.object},        {PR_Q_CLASS, c_.class_name},
    };
    for (const auto& item : values) {
        if (value_criterion(item.id, item.criterion) != Verdict::kMatch) return Verdict::kNoMatch;
    }
    if (cli_parse_node* node = given(PR_Q_CODE)) {
        std::string value = replace_variables(value_of(node), c_, Quoting::kWhenBlank);
        std::string hash = cr_one_way_str(value.c_str(), xb::code_hash_name().c_str());
        const char* code = or_empty(c_.code);
        if (std::strlen(code) != hash.size() || CRYPTO_memcmp(code, hash.data(), hash.size()) != 0)
            return Verdict::kNoMatch;
    }
    for (const FlagCriterion& flag : kFlagCriteria) {
        cli_parse_node* node = given(flag.id);
        if (node != nullptr && ((work_ & flag.bit) != 0) != (node->given != 0))
            return Verdict::kNoMatch;
    }
    Verdict verdict = address_criterion();
    if (verdict != Verdict::kMatch) return verdict;
    verdict = time_criterion();
    if (verdict != Verdict::kMatch) return verdict;
    return hook_criterion();
}

bool Check::criteria_line(Record& record) {
    if (record.criteria == 1 && st_.mode != PR_CHECK_SYNTAX) return true;
    Verdict verdict = criteria_test();
    if (verdict == Verdict::kHardError) return hard_error_at_line();
    record.criteria = verdict == Verdict::kMatch ? 1 : 2;
    return true;
}

void Check::action_line(Record& record, const std::string& text, bool ifnot) {
    record.has_action = true;
    record.ifnot = ifnot;
    size_t dash = text.find('-');
    record.action_qualifiers = dash == std::string::npos ? "" : text.substr(dash);
    record.approval_line = 0;
    record.approval_reason.clear();
    if (cli_true_present_no_default(PR_Q_APPROVED, 'Q', nullptr)) {
        record.approval_line = line_;
        record.approval_reason = value_of(given(PR_Q_REASON));
        if (record.approval_reason.size() > 79) record.approval_reason.resize(79);
    }
}

bool Check::handle_line(Record& record, const std::string& text) {
    record.not_empty = true;
    int command = lazy_ ? command_of(text) : -1;
    if (command < 0) return evaluate_line(record, text);
    // Most records name someone else: their requester line is not parsed.
    if (command == kRequester && plain_requester_match(text, c_) == 0) {
        if (record.requester == 0) record.requester = 2;
        return true;
    }
    // A copy: the caller's buffer is reused. Strings of finished records are
    // taken again, so a long file does not allocate a line for every line.
    if (spare_lines_.empty()) spare_lines_.emplace_back();
    record.pending.push_back(std::move(spare_lines_.back()));
    spare_lines_.pop_back();
    Record::Pending& entry = record.pending.back();
    entry.line = line_;
    entry.text.assign(text);
    entry.command = command;
    if (command == kRequester && record.requester == 0) record.requester = 2;
    return true;
}

bool Check::evaluate_pending(Record& record) {
    const std::vector<Record::Pending>& pending = record.pending;
    int action = -1;
    for (const Record::Pending& p : pending) {
        if (p.command == kActions || p.command == kIfnot) action = p.command;
    }
    auto run = [&](int command) {
        for (const Record::Pending& p : pending) {
            if (p.command != command || record.bad) continue;
            line_ = p.line;
            if (!evaluate_line(record, p.text)) return false;
        }
        return true;
    };
    if (!run(kRequester) || record.bad) return true;
    // Without a matching requester only an "ifnot" record can apply.
    if (record.requester != 1 && action != kIfnot) return true;
    if (!run(kOn) || !run(kCriteria)) return false;
    if (record.bad) return true;
    bool match = record.requester == 1 && record.criteria != 2 && record.local != 2;
    bool applies = action == kIfnot ? !match : (action == kActions && match);
    if (!applies) return true;
    return run(kSearch) && run(action);
}

bool Check::evaluate_line(Record& record, const std::string& text) {
    if (!parse_line(st_, table_, text.c_str())) {
        xb_add_error(SEC_ERR_SYNTAX, file_.c_str(), line_);
        record.bad = true;
        return !strict_;
    }
    switch (cli_get_command()) {
        case kOn:
            return on_line(record);
        case kRequester:
            return requester_line(record);
        case kCriteria:
            return criteria_line(record);
        case kActions:
            action_line(record, text, false);
            return true;
        case kIfnot:
            action_line(record, text, true);
            return true;
        case kSearch:
            record.has_search = true;
            record.ignore_defaults = given(PR_Q_IGNORE_DEFAULTS) != nullptr;
            record.stop_search = given(PR_Q_STOP_SEARCH) != nullptr;
            return true;
        default:
            return true;
    }
}

bool newest_error_is_noident() {
    if (err_get_stack_depth() == 0) return false;
    const char* text = err_get_error_text(0);
    return text != nullptr && std::strncmp(text, "SEC-E-NOIDENT", 13) == 0;
}

bool Check::end_record(Record& record) {
    Record done = std::move(record);
    record = Record{};
    record.pending.swap(spare_records_);
    struct Recycle {
        Check& check;
        Record& done;
        ~Recycle() {
            for (Record::Pending& p : done.pending) check.spare_lines_.push_back(std::move(p));
            done.pending.clear();
            check.spare_records_.swap(done.pending);
        }
    } recycle{*this, done};
    if (!done.not_empty) return true;
    if (!done.pending.empty()) {
        bool has_requester = done.requester != 0;
        int saved_line = line_;
        if (has_requester && !evaluate_pending(done)) return false;
        line_ = saved_line;
        // Lines not needed for the verdict were not read: without a
        // requester line, the record is reported as before.
        if (!has_requester) done.requester = 0;
    }
    if (done.bad) return !strict_;
    if (done.requester == 0) {
        if (!newest_error_is_noident())
            xb_add_error(SEC_ERR_NOIDENT, file_.c_str(), record_end_line_ - 1);
        return !strict_;
    }
    if (st_.mode == PR_CHECK_SYNTAX) return true;
    bool match = done.requester == 1 && done.criteria != 2 && done.local != 2;
    bool applies = done.has_action && (done.ifnot ? !match : match);
    if (!applies) return true;
    if (done.has_search) {
        if (done.ignore_defaults) accumulated_.clear();
        if (done.stop_search) stop_ = true;
    }
    accumulated_ += ' ';
    accumulated_ += done.action_qualifiers;
    if (done.approval_line != 0) {
        st_.deciding_line = done.approval_line;
        st_.deciding_reason = done.approval_reason;
    }
    return true;
}

// A line ending in a backslash continues on the next one; the result is
// trimmed.
void joined(const char* raw, std::string* text, int* extra_lines) {
    *extra_lines = 0;
    text->clear();
    if (std::strchr(raw, '\n') == nullptr) {
        text->assign(raw);
    } else {
        for (const char* p = raw; *p != '\0'; ++p) {
            if (p[0] == '\\' && p[1] == '\n') {
                ++p;
                ++*extra_lines;
                continue;
            }
            *text += *p;
        }
    }
    size_t last = text->find_last_not_of(" \t\r\n");
    if (last == std::string::npos) {
        text->clear();
        return;
    }
    text->erase(last + 1);
    size_t first = text->find_first_not_of(" \t\r\n");
    if (first > 0) text->erase(0, first);
}

bool Check::read_records(FILE* file) {
    Record record;
    std::string text;
    char* raw = nullptr;
    int next_line = 1;
    while (!stop_) {
        if (!str_read_next_line(file, &raw)) return false;
        if (raw == nullptr) break;
        int extra = 0;
        joined(raw, &text, &extra);
        cv_free(&raw);
        line_ = next_line;
        next_line += 1 + extra;
        record_end_line_ = line_;
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '=') {
            if (!end_record(record)) return false;
            continue;
        }
        if (!handle_line(record, text)) return false;
    }
    record_end_line_ = next_line;
    return stop_ || end_record(record);
}

// The final actions: the engine's own prefix, then what the records added.
bool Check::decide() {
    std::string text = "actions ";
    if (st_.top < 0 || !(st_.flags & PR_STACKED))
        text += (work_ & PR_PASSWORD_OK) ? "-approved " : "-noapproved ";
    if (!is_empty(c_.l_user)) text += "-l_user=\"" + escaped(c_.l_user) + "\"";
    text += ' ';
    if (c_.l_appl != nullptr && std::strcmp(c_.l_appl, "ZEPHLANE") == 0)
        text +=
            "-remote_command -inp_include_sub_dirs -out_include_sub_dirs -overwrite -dir_create";
    text += ' ';
    text += replace_variables(accumulated_, c_, Quoting::kAlways);
    if (!parse_line(st_, ActionTable::kFinal, text.c_str())) {
        xb_add_error(SEC_ERR_SYNACT, file_.c_str());
        return false;
    }
    st_.fatal = false;
    cli_save_context_to_handle(st_.final_context);
    if (st_.flags & PR_STACKED) {
        st_.final_actions = text;
        return true;
    }
    bool approved = cli_get_value(PR_Q_APPROVED, 'Q', nullptr) != 0;
    if (approved && (st_.flags & PR_NEED_LOCAL_USER)) {
        cli_parse_node* user = nullptr;
        if (!cli_get_value(PR_Q_L_USER, 'Q', &user) || user == nullptr || user->value == nullptr ||
            *user->value == '\0') {
            xb_add_error(SEC_ERR_NOUSER);
            return false;
        }
    }
    if (!approved) {
        deny();
        return false;
    }
    st_.final_actions = text;
    return true;
}

void Check::deny() {
    if (st_.deciding_line != 0) {
        if (st_.deciding_reason.empty())
            err_clear_error_stack();
        else
            xb_add_error(SEC_ERR_NOAPPRS, st_.deciding_reason.c_str());
        xb_add_error(SEC_ERR_NOAPPLN, file_.c_str(), st_.deciding_line);
    } else {
        xb_add_error(SEC_ERR_NOAPPDF, file_.c_str());
    }
    xb_add_error(SEC_ERR_ACCDEN, or_empty(c_.operation), or_empty(c_.r_user), or_empty(c_.r_node),
                 or_empty(c_.r_group));
}

void Check::finish(bool ok) {
    if (!ok && st_.final_context != nullptr) cli_truncate_handle(st_.final_context);
    st_.output_flags = work_;
    st_.last_file = file_;
    st_.sec_file.clear();
    st_.mode = PR_CHECK_NORMAL;
    st_.criteria.has_time = false;
    st_.flags &= ~PR_NO_FILE;
}

int Check::run() {
    st_.fatal = true;
    st_.deciding_line = 0;
    st_.deciding_reason.clear();
    work_ = st_.flags;
    ParserGuard guard;
    if (!guard.ok()) {
        xb_add_error(SEC_ERR_MEMORY, "pr_check_security");
        return 0;
    }
    if (st_.final_context == nullptr) st_.final_context = cli_get_context_handle();
    if (st_.final_context == nullptr) {
        xb_add_error(SEC_ERR_MEMORY, "pr_check_security");
        return 0;
    }
    st_.contexts_made = true;
    prepare_criteria();
    if (st_.flags & PR_LOGIN_PASS)
        table_ = ActionTable::kLoginPass;
    else if (st_.sec_file.empty() || (st_.flags & PR_CENTRAL))
        table_ = ActionTable::kCentral;
    else
        table_ = ActionTable::kSecurityFile;

    bool ok = verify_passwords() && choose_file();
    if (ok && !(work_ & PR_NO_FILE)) {
        FILE* file = nullptr;
        ok = open_file(&file);
        if (ok && file != nullptr) {
            ok = read_records(file);
            std::fclose(file);
        }
    }
    if (ok && st_.mode == PR_CHECK_SYNTAX) {
        st_.fatal = false;
        finish(true);
        return 1;
    }
    ok = ok && decide();
    finish(ok);
    return ok ? 1 : 0;
}

}  // namespace

int run_check(State& st) {
    Check check(st);
    return check.run();
}

}  // namespace pr

int pr_check_security(const char* l_node, const unsigned char* l_address, const char* r_node,
                      const char* r_user, const char* r_group, const char* p_node,
                      const unsigned char* p_address, const char* t_node, const char* t_user,
                      const char* t_group, const char* l_user, const char* l_password,
                      const char* l_appl, const char* r_appl, const char* operation,
                      const char* object, const char* code, const char* class_name,
                      uint32_t flags) {
    pr::State& st = pr::state();
    pr::Criteria& c = st.criteria;
    c.l_node = l_node;
    c.l_address = l_address;
    c.r_node = r_node;
    c.r_user = r_user;
    c.r_group = r_group;
    c.p_node = p_node;
    c.p_address = p_address;
    c.t_node = t_node;
    c.t_user = t_user;
    c.t_group = t_group;
    c.l_user = l_user;
    c.l_password = l_password;
    c.l_appl = l_appl;
    c.r_appl = r_appl;
    c.operation = operation;
    c.object = object;
    c.code = code;
    c.class_name = class_name;
    st.flags = flags;
    return pr::run_check(st);
}
