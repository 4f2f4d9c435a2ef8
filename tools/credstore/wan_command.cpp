// The transfer engine's password tool's argument line.
#include "credstore.h"

namespace credstore {

namespace {

// "(" value ")" unless the value holds a parenthesis itself; then bare,
// and a bare value cannot hold a blank.
bool wrapped(const std::string& value, std::string* out) {
    if (value.find_first_of("()") == std::string::npos) {
        *out = runner_word("(" + value + ")");
        return true;
    }
    if (value.find_first_of(" \t") != std::string::npos) return false;
    *out = runner_word(value);
    return true;
}

}  // namespace

std::string runner_word(const std::string& word) {
    // Single quotes keep every character but the quote itself, which is
    // written as an escaped quote between two quoted runs.
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool build_wan_run(WanCommand command, const UserValues& values, const std::string& placeholder,
                   WanRun* run, std::string* message) {
    static const char* const kWords[] = {"add ", "remove ", "modify "};
    std::string name;
    if (!wrapped(values.record_name, &name)) {
        *message = "ERROR :illegal user name";
        return false;
    }
    run->line = kWords[static_cast<int>(command)] + name;
    run->input.clear();
    if (command == WanCommand::kRemove) return true;
    // The secrets travel one a line on the tool's input.
    if (values.password.find_first_of("\r\n") != std::string::npos) {
        *message = "ERROR :illegal password";
        return false;
    }
    if (values.system_password.find_first_of("\r\n") != std::string::npos) {
        *message = "ERROR :illegal system password";
        return false;
    }
    // The engine's login of a user with a system password takes the
    // placeholder password.
    if (values.has_password || values.has_system_password) {
        run->line += " -password=-";
        run->input += (values.has_system_password ? placeholder : values.password) + "\n";
    }
    if (values.has_comment) {
        std::string comment;
        if (!wrapped(values.comment, &comment)) {
            *message = "ERROR :illegal comment syntax";
            return false;
        }
        run->line += " -comment=" + comment;
    }
    if (values.has_system_password) {
        run->line += " -system_password=-";
        run->input += values.system_password + "\n";
    }
    if (command == WanCommand::kAdd && values.temp) run->line += " -temp";
    return true;
}

}  // namespace credstore
