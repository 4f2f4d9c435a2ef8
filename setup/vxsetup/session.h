// The installer session that every set-up action works in: its properties,
// its run mode and the messages an action sends (information lines, action
// start, action data, progress, message boxes). The program's session
// prints them; the actions of the bound library see only this interface.
#pragma once

#include <string>
#include <vector>

namespace vxsetup {

// An action's result, which becomes the program's exit status.
enum Result : int {
    kSuccess = 0,
    kFailed = 1602,       // failed, or cancelled by the user
    kNotExecuted = 1626,  // the function could not be executed
};

// Answers to a message: a cancel is the user asking the run to stop.
enum Answer : int { kAnswerNone = 0, kAnswerOk = 1, kAnswerCancel = 2 };

class Session {
  public:
    virtual ~Session() = default;

    // The scheduled (deferred) run of the installation.
    virtual bool deferred() const = 0;
    // False when the property is not set.
    virtual bool property(const std::string& name, std::string* value) const = 0;
    virtual void set_property(const std::string& name, const std::string& value) = 0;

    // One information line (standard output and setup.log).
    virtual void info(const std::string& text) = 0;
    // An action starts: its name, description and the template of its data.
    virtual int action_start(const std::string& name, const std::string& description,
                             const std::string& data_template) = 0;
    // Data of the running action, shown through its template ("[1]" is
    // field 1); answers kAnswerCancel once the user asked to stop.
    virtual int action_data(const std::vector<std::string>& fields) = 0;
    virtual int progress(const std::vector<int>& numbers) = 0;
    // A message box: "caption: text" on standard error.
    virtual void message_box(const std::string& caption, const std::string& text) = 0;

    // A property's value, empty when missing.
    std::string get(const std::string& name) const {
        std::string value;
        return property(name, &value) ? value : std::string();
    }
};

// The entry of the bound library (libvxsetup.so): runs the action named
// when the library has it; -1 when it does not.
using BoundEntry = int (*)(const char* action, Session* session);
inline constexpr const char kBoundEntryName[] = "vxsetup_bound_action";

}  // namespace vxsetup
