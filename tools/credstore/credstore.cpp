// credstore: the command-line editor of the password database, the file
// of virtual users that the connection server consults. Secrets come on
// standard input ("-password=-") or in a private file ("-password=@<path>"),
// never on the command line, where every local user could read them.
#include "credstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "baselib.h"
#include "credtools.h"
#include "keytables.h"

namespace credstore {

namespace {

enum Command { kAdd = 0, kRemove = 1, kModify = 2, kList = 3, kHelp = 4 };
enum Qualifier {
    kUsername = 0,
    kPassword = 1,
    kEncryptedPassword = 2,
    kSystemPassword = 3,
    kSuspend = 4,
    kComment = 5,
    kDomain = 6,
    kApplyToWan = 7,
    kWriteToTemp = 8
};
enum RecordFlag { kFlagEnciphered = 0x20, kFlagTemp = 0x10, kFlagSystemPassword = 0x8 };

// The parser keeps qualifier ids positive: each id is the row's number + 1.
constexpr int32_t id(Qualifier q) {
    return static_cast<int32_t>(q) + 1;
}

#define CREDSTORE_ROW(name, q, flags) \
    { name, id(q), flags, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr }
const cli_qualifier_row kFullSet[] = {
    CREDSTORE_ROW("username", kUsername, 0x5),
    CREDSTORE_ROW("password", kPassword, 0x804),
    CREDSTORE_ROW("encrypted_password", kEncryptedPassword, 0x200),
    CREDSTORE_ROW("system_password", kSystemPassword, 0x804),
    CREDSTORE_ROW("suspend", kSuspend, 0x200),
    CREDSTORE_ROW("comment", kComment, 0x204),
    CREDSTORE_ROW("domain", kDomain, 0x4),
    CREDSTORE_ROW("apply_to_wan_transport", kApplyToWan, 0x200),
    CREDSTORE_ROW("write_to_temp", kWriteToTemp, 0x200),
};
const cli_qualifier_row kRemoveSet[] = {
    CREDSTORE_ROW("username", kUsername, 0x5),
    CREDSTORE_ROW("domain", kDomain, 0x4),
    CREDSTORE_ROW("apply_to_wan_transport", kApplyToWan, 0x200),
    CREDSTORE_ROW("write_to_temp", kWriteToTemp, 0x200),
};
const cli_qualifier_row kListSet[] = {
    CREDSTORE_ROW("username", kUsername, 0x4),
    CREDSTORE_ROW("domain", kDomain, 0x4),
    CREDSTORE_ROW("apply_to_wan_transport", kApplyToWan, 0x200),
};
#undef CREDSTORE_ROW

cli_command_row g_commands[] = {
    {"add", nullptr, 0, nullptr, nullptr, 0, nullptr, kFullSet, 9, nullptr},
    {"remove", nullptr, 0, nullptr, nullptr, 0, nullptr, kRemoveSet, 4, nullptr},
    {"modify", nullptr, 0, nullptr, nullptr, 0, nullptr, kFullSet, 9, nullptr},
    {"list", nullptr, 0, nullptr, nullptr, 0, nullptr, kListSet, 3, nullptr},
    {"help", nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr},
};

const char kUsage[] =
    "\nUsage: credstore <command> [-qualifier] [-qualifier] ...\n\nCommands:\n\n"
    "list [-username=xxx]\n"
    "add [-username=xxx] [-domain=xxx] [-password=-] [-comment=xxx] [-suspend]\n"
    "               [-system_password=-] -apply_to_wan_transport -write_to_temp\n"
    "modify [-username=xxx] [-password=-] [-comment=xxx]\n"
    "                  [-suspend] [-system_password=-] -apply_to_wan_transport -write_to_temp\n"
    "remove [-username=xxx] -apply_to_wan_transport -write_to_temp\n"
    "help\n"
    "\nPasswords are read from standard input, the password line first (\"-\"),\n"
    "or from the first line of a file (\"-password=@<path>\"), which must be\n"
    "a regular file of yours in a directory of yours that group and others\n"
    "may not enter; the file is deleted once read.\n";

constexpr uint32_t kDebugMask = 0x1;

// Ends the run with the exit code; the parser and the error stack are
// cleaned up on the way out.
struct Exit {
    int code;
};

bool present(Qualifier q) {
    return cli_present(id(q), 'Q') != 0;
}

std::string value_of(Qualifier q) {
    cli_parse_node* node = nullptr;
    if (!cli_get_value(id(q), 'Q', &node) || node == nullptr || node->value == nullptr) return {};
    return node->value;
}

// The value check: no line end or blank at the end, no double quote.
void check_value(const char* word, const std::string& record_name, const std::string& value) {
    if (value.empty()) return;
    const char* reason = nullptr;
    char last = value.back();
    if (last == '\n' || last == '\r' || last == ' ')
        reason = "Space at the end of the %s is not supported.\n";
    else if (value.find('"') != std::string::npos)
        reason = "Inverted comma at the %s is not supported.\n";
    if (reason == nullptr) return;
    std::printf("The %s of user <%s> is invalid,\n", word, record_name.c_str());
    std::printf(reason, word);
    throw Exit{1};
}

std::string record_name() {
    std::string name = value_of(kUsername);
    check_value("user name", name, name);
    if (present(kDomain)) {
        std::string domain = value_of(kDomain);
        check_value("domain name", name, domain);
        if (!domain.empty()) name += "@" + domain;
    }
    return name;
}

const char* qualifier_word(Qualifier q) {
    return q == kPassword ? "password" : "system_password";
}

// The directory part of a value file's path ("." for a bare name).
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A secret given as "@<path>": the first line of a file that only the
// caller could have written and read. The file must be a regular file of
// the caller's (never followed through a link) in a directory of the
// caller's that group and others may not enter: a file the connection
// server receives is made 0666 less the umask, so the directory is what
// keeps it private. The file goes as soon as it is read; a file that fails
// a check is left alone, since it may be someone else's.
std::string read_secret_file(Qualifier q, const std::string& path) {
    auto refuse = [q](const char* why) {
        std::printf("ERROR: the file given with -%s %s.\n", qualifier_word(q), why);
        throw Exit{1};
    };
    std::string name = base_name_of(path);
    if (name.empty() || name == "." || name == "..") refuse("is not a file name");
    int dir = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) refuse("cannot be opened");
    struct stat dir_info {};
    if (fstat(dir, &dir_info) != 0 || dir_info.st_uid != geteuid() ||
        (dir_info.st_mode & (S_IXGRP | S_IXOTH)) != 0) {
        close(dir);
        refuse("is not in a private directory of yours");
    }
    int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        if (fd >= 0) close(fd);
        close(dir);
        refuse("is not a regular file of yours");
    }
    FILE* in = fdopen(fd, "r");
    char* line = nullptr;
    bool read = in != nullptr && str_read_next_plain_line(in, &line) && line != nullptr;
    if (in != nullptr)
        fclose(in);
    else
        close(fd);
    unlinkat(dir, name.c_str(), 0);
    close(dir);
    if (!read) refuse("holds no value");
    std::string value = line;
    explicit_bzero(line, value.size());
    cv_free(&line);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

// A secret given as "-": the next line of standard input, or a prompt
// without echo on a terminal; as "@<path>", the first line of a private
// file (read_secret_file). A literal value on the command line is
// refused: anyone could have read it there.
std::string read_secret(Qualifier q, const char* word) {
    std::string given = value_of(q);
    if (given.size() > 0 && given[0] == '@') return read_secret_file(q, given.substr(1));
    if (given != "-") {
        std::printf("ERROR: give the %s as \"-%s=-\" and its value on standard input.\n", word,
                    qualifier_word(q));
        throw Exit{1};
    }
    if (isatty(STDIN_FILENO)) {
        std::string prompt = std::string("Enter ") + word + ": ";
        char* typed = getpass(prompt.c_str());
        std::string value = typed != nullptr ? typed : "";
        if (typed != nullptr) explicit_bzero(typed, std::strlen(typed));
        return value;
    }
    char* line = nullptr;
    if (!str_read_next_plain_line(stdin, &line) || line == nullptr) {
        std::printf("ERROR: the %s is missing on standard input.\n", word);
        throw Exit{1};
    }
    std::string value = line;
    explicit_bzero(line, value.size());
    cv_free(&line);
    return value;
}

std::string deciphered(const std::string& text) {
    if (text.empty()) return text;
    std::string out(text.size() + 1, '\0');
    if (!decrypt_passwd(text.c_str(), out.data(), static_cast<int>(out.size()))) {
        bool decoding = std::strstr(err_get_error_msg(), "nl_DecodeBlock") != nullptr;
        std::printf(decoding ? "Failed to decrypt password on decoding stage\n%s\n"
                             : "Failed to decrypt password by key.\n%s\n",
                    err_get_error_msg());
        throw Exit{1};
    }
    out.resize(std::strlen(out.c_str()));
    return out;
}

int record_flags() {
    int flags = 0;
    if (present(kEncryptedPassword)) flags |= kFlagEnciphered;
    if (present(kWriteToTemp)) flags |= kFlagTemp;
    if (present(kSystemPassword)) flags |= kFlagSystemPassword;
    return flags;
}

UserValues collect(const std::string& name) {
    UserValues values;
    values.record_name = name;
    values.temp = present(kWriteToTemp);
    bool enciphered = present(kEncryptedPassword);
    if (present(kPassword)) {
        values.has_password = true;
        values.password = read_secret(kPassword, "password");
        if (enciphered) values.password = deciphered(values.password);
    }
    if (present(kSystemPassword)) {
        values.has_system_password = true;
        values.system_password = read_secret(kSystemPassword, "system password");
        if (enciphered) values.system_password = deciphered(values.system_password);
    }
    if (present(kComment)) {
        values.has_comment = true;
        values.comment = value_of(kComment);
    }
    if (values.password.empty() && values.system_password.empty()) {
        std::printf("ERROR: user missing password.\n");
        throw Exit{1};
    }
    check_value("password", name, values.password);
    check_value("system password", name, values.system_password);
    check_value("comment", name, values.comment);
    return values;
}

void wipe(UserValues* values) {
    explicit_bzero(values->password.data(), values->password.size());
    explicit_bzero(values->system_password.data(), values->system_password.size());
}

// A database change that fails ends the run with 1: the caller (the
// valid-user views rebuilding the file) must not take a partial file.
void database_result(int ok) {
    if (ok) return;
    std::printf("%s\n", err_get_error_msg());
    throw Exit{1};
}

std::string placeholder_password() {
    const err_stack_entry* entries = nullptr;
    int bytes = 0, count = 0;
    std::string saved;
    if (err_get_stack_desc(&entries, &bytes, &count) && bytes > 0)
        saved.assign(reinterpret_cast<const char*>(entries), static_cast<size_t>(bytes));
    char* data = nullptr;
    uint32_t length = 0;
    std::string value;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "CvPlaceholderPassword", &data, &length,
                              REG_ROOT_LOCAL_MACHINE)) {
        value.assign(data, strnlen(data, length));
        new_reg_free(&data);
    }
    err_set_stack_desc(reinterpret_cast<const err_stack_entry*>(saved.data()),
                       static_cast<int>(saved.size()), count);
    return value.empty() ? std::string("vorno") : value;
}

// Builds (and checks) the transfer engine tool's run before the database
// is touched, so that a value the tool cannot take changes neither file.
bool prepare_wan(WanCommand command, const UserValues& values, WanRun* run) {
    if (!present(kApplyToWan)) return false;
    std::string message;
    if (!build_wan_run(command, values, placeholder_password(), run, &message)) {
        std::printf("%s", message.c_str());
        throw Exit{1};
    }
    return true;
}

void run_wan_tool(const WanRun& run) {
    const char* dir = keytables_get_zlane_dir();
    if (dir == nullptr || *dir == '\0') {
        std::printf("Failed to find zlane dir\n");
        throw Exit{1};
    }
    // The engine's password file is "cv_passwd" in that directory: its
    // tool cannot have the same name there.
    std::string program = std::string(dir) + "/cvpasswd";
    new_dbg_str(kDebugMask, "running <%s %s>\n", program.c_str(), run.line.c_str());
    GAhandle handle = -1;
    int ok =
        api_allocate_handle(&handle, API_KIND_USER) &&
        api_set_user_image_input(handle, run.input.data(), static_cast<int>(run.input.size())) &&
        api_sync_execute_user_image(handle, program.c_str(), run.line.c_str(), nullptr, nullptr,
                                    nullptr, nullptr, "./", 0);
    if (handle > 0) api_free_handle(handle);
    if (!ok) {
        std::printf("Failed to change cv_passwd file\n%s\n", err_get_error_msg());
        throw Exit{1};
    }
}

void apply(WanCommand command, UserValues* values, int flags) {
    WanRun run;
    bool wan = prepare_wan(command, *values, &run);
    const char* password = values->has_password ? values->password.c_str() : nullptr;
    const char* system = values->has_system_password ? values->system_password.c_str() : nullptr;
    const char* comment = values->has_comment ? values->comment.c_str() : nullptr;
    int ok = command == WanCommand::kAdd
                 ? vxp_add_record(values->record_name.c_str(), password, system, comment, flags)
                 : vxp_update_record(values->record_name.c_str(), password, system, comment, flags);
    wipe(values);
    database_result(ok);
    if (wan) run_wan_tool(run);
    explicit_bzero(run.input.data(), run.input.size());
}

void add() {
    std::string name = record_name();
    new_dbg_str(kDebugMask, "add user <%s>\n", name.c_str());
    if (!present(kWriteToTemp) && vxp_check_record(name.c_str())) {
        std::printf("ERROR: user <%s> already exists.\n", name.c_str());
        return;
    }
    err_clear_error_stack();
    UserValues values = collect(name);
    apply(WanCommand::kAdd, &values, record_flags());
}

void modify() {
    std::string name = record_name();
    new_dbg_str(kDebugMask, "modify user <%s>\n", name.c_str());
    if (!present(kWriteToTemp) && !vxp_check_record(name.c_str())) {
        std::printf("ERROR: user <%s> does not exist.\n", name.c_str());
        return;
    }
    err_clear_error_stack();
    UserValues values = collect(name);
    apply(WanCommand::kModify, &values, record_flags());
}

void remove() {
    std::string name = record_name();
    new_dbg_str(kDebugMask, "remove user <%s>\n", name.c_str());
    if (!vxp_check_record(name.c_str())) {
        std::printf("ERROR: user <%s> does not exist.\n", name.c_str());
        return;
    }
    UserValues values;
    values.record_name = name;
    WanRun run;
    bool wan = prepare_wan(WanCommand::kRemove, values, &run);
    database_result(vxp_remove_record(name.c_str()));
    if (wan) run_wan_tool(run);
}

void list() {
    std::string filter;
    if (present(kUsername)) {
        filter = value_of(kUsername);
        if (present(kDomain) && !value_of(kDomain).empty()) filter += "@" + value_of(kDomain);
    }
    const char* file = keytables_get_password_file_name();
    FILE* in = file != nullptr ? std::fopen(file, "rbe") : nullptr;
    if (in == nullptr) return;
    password_record record{};
    while (vxp_next_record(in, &record)) {
        const char* user = record.user_name != nullptr ? record.user_name : "";
        if (filter.empty() || match_wildcard(filter.c_str(), user, 0)) {
            std::printf("username : %s\n", user);
            if (record.comment != nullptr && *record.comment != '\0')
                std::printf("comment : %s\n", record.comment);
            std::printf("%s\n", std::string(69, '-').c_str());
        }
        for (char** text :
             {&record.user_name, &record.password, &record.system_password, &record.comment}) {
            if (*text != nullptr) explicit_bzero(*text, std::strlen(*text));
            cv_free(text);
        }
    }
    std::fclose(in);
}

// The debug output, when the installation asks for it.
FILE* open_debug_output() {
    const char* common = keytables_get_common_dir();
    const char* logs = keytables_get_logs_dir();
    if (common == nullptr || logs == nullptr) return nullptr;
    struct stat facts {};
    if (stat((std::string(common) + "/credstore_debug").c_str(), &facts) != 0) return nullptr;
    std::string path = std::string(logs) + "/credstore_debug.log";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        if (fd >= 0) close(fd);
        err_add_system_error(0);
        std::printf("Error opening debug file.\n%s\n", err_get_error_msg());
        err_clear_error_stack();
        return nullptr;
    }
    dbg_set_debug_output(out);
    dbg_set_debug_mask_string("(all)");
    return out;
}

// The words as one line for the parser: a value with a blank, and the
// "-" that stands for standard input (the switch character to the
// parser), are kept whole in double quotes, unless the caller quoted the
// value already (the valid-user views do).
std::string command_line(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        size_t equal = word.find('=');
        if (equal != std::string::npos) {
            std::string value = word.substr(equal + 1);
            bool quoted = !value.empty() && value.front() == '"';
            if (value == "-" || (!quoted && value.find_first_of(" \t") != std::string::npos))
                word = word.substr(0, equal + 1) + "\"" + value + "\"";
        } else if (word.find_first_of(" \t") != std::string::npos) {
            word = "\"" + word + "\"";
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line.empty() ? "help" : line;
}

void run_command() {
    switch (cli_get_command()) {
        case kAdd:
            add();
            break;
        case kRemove:
            remove();
            break;
        case kModify:
            modify();
            break;
        case kList:
            list();
            break;
        default:
            std::printf("%s", kUsage);
            break;
    }
}

}  // namespace

int run(int argc, char** argv) {
    dbg_init_debug("CREDSTORE");
    if (!err_init()) {
        std::printf("internal error\n");
        return 1;
    }
    FILE* debug = open_debug_output();
    int code = 0;
    cli_init();
    cli_set_command_table(g_commands, sizeof g_commands / sizeof g_commands[0]);
    cli_set_switch_char('-');
    cli_set_parse_mode(1);
    cli_set_files_lists(0);
    try {
        if (!cli_dcl_parse(command_line(argc, argv).c_str()))
            std::printf("%s\n", err_get_error_msg());
        else
            run_command();
    } catch (const Exit& exit) {
        code = exit.code;
    }
    std::fflush(stdout);
    cli_clean_up();
    err_shutdown();
    if (debug != nullptr) {
        dbg_set_debug_output(nullptr);
        std::fclose(debug);
    }
    return code;
}

}  // namespace credstore

extern "C" __attribute__((visibility("default"))) int credstore_main(int argc, char** argv) {
    return credstore::run(argc, argv);
}
