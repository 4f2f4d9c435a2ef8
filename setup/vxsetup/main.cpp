// vxsetup: the installation's set-up actions by name, run in one session.
//
//   vxsetup [--deferred] [--print NAME]... [NAME=value ...] ACTION ...
//
// Properties come from the command line ("AUTH_PASS=-" reads the mail
// password from standard input); an action that sets one hands it to the
// actions after it, and --print shows its final value. The actions run in
// order and the first that does not succeed ends the run: its result is
// the exit status (0, 1602 failed or cancelled, 1626 not executed).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console_session.h"
#include "program.h"

namespace vxsetup {
namespace {

struct ActionEntry {
    const char* name;
    Action local;        // null: the action lives in the bound library
    int unbound_result;  // the bound library's action when it cannot be bound
};

// Actions by name; the comment names the module each belongs to.
constexpr ActionEntry kActions[] = {
    // svcsetup
    {"remove_property_trailing_backslash", remove_property_trailing_backslash, 0},
    {"remove_tree", remove_tree, 0},
    {"add_lines_to_services", add_lines_to_services, 0},
    {"add_controller_services", add_controller_services, 0},
    {"add_console_services", add_console_services, 0},
    {"add_satellite_services", add_satellite_services, 0},
    // setuphooks
    {"SetVantorixDir", SetVantorixDir, 0},
    {"SetQmtDir", SetQmtDir, 0},
    {"SetJ5Dir", SetJ5Dir, 0},
    {"RemoveRecursive", RemoveRecursive, 0},
    {"J5RemoveRecursive", J5RemoveRecursive, 0},
    {"ExecuteCommand", do_nothing, 0},
    {"RemoveRegistry", do_nothing, 0},
    {"J5RemoveRegistry", do_nothing, 0},
    {"shell_execute", nullptr, kNotExecuted},
    // setuphalt
    {"StopProcesses", nullptr, kFailed},
    {"ContinueProcesses", nullptr, kFailed},
    {"j5_delete_com", nullptr, kFailed},
    {"qmt_delete_com", nullptr, kFailed},
    // defaultsqmt, defaultsj5, notifydefaults: without their libraries
    // they do nothing and succeed.
    {"QmtDefaultUpdate", nullptr, kSuccess},
    {"J5DefaultUpdate", nullptr, kSuccess},
    {"InstallMailDefs", nullptr, kSuccess},
    // The installation itself.
    {"install", nullptr, kNotExecuted},
    {"trust_ca", nullptr, kNotExecuted},
};

const ActionEntry* find_action(const char* name) {
    for (const ActionEntry& entry : kActions)
        if (std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

void usage() {
    std::fprintf(stderr,
                 "usage: vxsetup [--deferred] [--print NAME]... [NAME=value ...] ACTION ...\n"
                 "actions:");
    for (const ActionEntry& entry : kActions) std::fprintf(stderr, " %s", entry.name);
    std::fprintf(stderr, "\n");
}

int run_action(const ActionEntry& entry, ConsoleSession& session) {
    session.begin_action(entry.name);
    if (entry.local != nullptr) return entry.local(session);
    bool bound = false;
    int result = run_bound_action(entry.name, session, &bound);
    return bound ? result : entry.unbound_result;
}

}  // namespace
}  // namespace vxsetup

int main(int argc, char** argv) {
    using namespace vxsetup;
    bool deferred = false;
    std::vector<std::string> prints;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<const ActionEntry*> actions;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--deferred") == 0) {
            deferred = true;
        } else if (std::strcmp(word, "--print") == 0 && i + 1 < argc) {
            prints.push_back(argv[++i]);
        } else if (const char* equals = std::strchr(word, '='); equals != nullptr) {
            properties.emplace_back(std::string(word, equals - word), equals + 1);
        } else if (const ActionEntry* entry = find_action(word); entry != nullptr) {
            actions.push_back(entry);
        } else {
            std::fprintf(stderr, "vxsetup: unknown action or option <%s>\n", word);
            usage();
            return kNotExecuted;
        }
    }
    if (actions.empty()) {
        usage();
        return kNotExecuted;
    }
    ConsoleSession session(deferred);
    for (const auto& [name, value] : properties)
        if (!session.take_command_line_property(name, value)) return kNotExecuted;
    session.install_cancel_signals();
    int result = kSuccess;
    for (const ActionEntry* entry : actions) {
        result = run_action(*entry, session);
        if (result != kSuccess) {
            session.info(std::string("action ") + entry->name + " ended with " +
                         std::to_string(result));
            break;
        }
    }
    for (const std::string& name : prints) session.print_property(name);
    return result;
}
