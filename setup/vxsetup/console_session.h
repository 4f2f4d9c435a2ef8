// The session of the set-up program: properties from the command line,
// messages as lines on standard output (and in the installation's
// setup.log), message boxes on standard error, and SIGINT or SIGTERM as
// the user's cancel.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "session.h"

namespace vxsetup {

class ConsoleSession : public Session {
  public:
    explicit ConsoleSession(bool deferred);
    ~ConsoleSession() override;
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // NAME=value of the command line. The mail password never comes on a
    // command line (others could read it there): "AUTH_PASS=-" reads it
    // from standard input. False (with the reason on standard error) for a
    // property that cannot be taken.
    bool take_command_line_property(const std::string& name, const std::string& value);
    void install_cancel_signals();
    // "NAME=value" on standard output ("NAME is not set" when missing).
    void print_property(const std::string& name) const;
    // The action whose messages follow (named in setup.log).
    void begin_action(const std::string& name) { action_ = name; }

    bool deferred() const override { return deferred_; }
    bool property(const std::string& name, std::string* value) const override;
    void set_property(const std::string& name, const std::string& value) override;
    void info(const std::string& text) override;
    int action_start(const std::string& name, const std::string& description,
                     const std::string& data_template) override;
    int action_data(const std::vector<std::string>& fields) override;
    int progress(const std::vector<int>& numbers) override;
    void message_box(const std::string& caption, const std::string& text) override;

  private:
    void line(const std::string& text);
    void open_log();

    bool deferred_;
    std::map<std::string, std::string> properties_;
    std::string action_;
    std::string data_template_;
    int log_fd_ = -1;
    bool log_tried_ = false;
};

}  // namespace vxsetup
