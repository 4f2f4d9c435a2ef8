#include "console_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/registry.h"
#include "program.h"

namespace vxsetup {

namespace {

volatile std::sig_atomic_t g_cancel_requested = 0;

void request_cancel(int) {
    g_cancel_requested = 1;
}

// The mail password: one line of standard input, without echo on a
// terminal.
bool read_secret(std::string* value) {
    if (isatty(STDIN_FILENO)) {
        char* typed = getpass("AUTH_PASS: ");
        if (typed == nullptr) return false;
        *value = typed;
        explicit_bzero(typed, std::strlen(typed));
        return true;
    }
    char* line = nullptr;
    size_t size = 0;
    ssize_t length = getline(&line, &size, stdin);
    if (length < 0) {
        std::free(line);
        return false;
    }
    value->assign(line, length);
    explicit_bzero(line, size);
    std::free(line);
    while (!value->empty() && (value->back() == '\n' || value->back() == '\r')) value->pop_back();
    return true;
}

// "[1]" in the template stands for field 1, and so on.
std::string format_template(const std::string& text, const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t close = text.find(']', i);
        if (text[i] == '[' && close != std::string::npos && close > i + 1 &&
            text.find_first_not_of("0123456789", i + 1) == close) {
            size_t field = std::stoul(text.substr(i + 1, close - i - 1));
            if (field >= 1 && field <= fields.size()) out += fields[field - 1];
            i = close;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

bool read_machine_value(const std::string& key, const std::string& name, std::string* value,
                        bool* key_missing) {
    namespace registry = vx::platform::registry;
    registry::Value data;
    registry::Status status = registry::get_value(registry::Root::kLocalMachine, key, name, &data);
    if (key_missing != nullptr) *key_missing = status == registry::Status::kKeyMissing;
    if (status != registry::Status::kOk) return false;
    *value = data.data.c_str();  // a text value ends with its NUL
    return true;
}

ConsoleSession::ConsoleSession(bool deferred) : deferred_(deferred) {}

ConsoleSession::~ConsoleSession() {
    if (log_fd_ >= 0) close(log_fd_);
}

bool ConsoleSession::take_command_line_property(const std::string& name, const std::string& value) {
    if (name == "AUTH_PASS" && !value.empty()) {
        std::string secret;
        if (value != "-") {
            std::fprintf(stderr,
                         "vxsetup: AUTH_PASS is read from standard input: give AUTH_PASS=-\n");
            return false;
        }
        if (!read_secret(&secret)) {
            std::fprintf(stderr, "vxsetup: no AUTH_PASS on standard input\n");
            return false;
        }
        properties_[name] = secret;
        explicit_bzero(secret.data(), secret.size());
        return true;
    }
    properties_[name] = value;
    return true;
}

void ConsoleSession::install_cancel_signals() {
    struct sigaction action {};
    action.sa_handler = request_cancel;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void ConsoleSession::print_property(const std::string& name) const {
    if (name == "AUTH_PASS") return;  // a secret is never shown
    std::string value;
    if (property(name, &value))
        std::printf("%s=%s\n", name.c_str(), value.c_str());
    else
        std::printf("%s is not set\n", name.c_str());
    std::fflush(stdout);
}

bool ConsoleSession::property(const std::string& name, std::string* value) const {
    auto found = properties_.find(name);
    if (found == properties_.end()) return false;
    *value = found->second;
    return true;
}

void ConsoleSession::set_property(const std::string& name, const std::string& value) {
    properties_[name] = value;
}

// setup.log lives in the installation's logs directory, when there is one.
void ConsoleSession::open_log() {
    log_tried_ = true;
    std::string root;
    if (!property("ROOTDIR", &root) && !read_machine_value("SOFTWARE\\Vantorix", "RootDir", &root))
        return;
    if (root.empty()) return;
    if (root.back() == '/') root.pop_back();
    std::string path = root + "/logs/setup.log";
    log_fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
}

void ConsoleSession::line(const std::string& text) {
    std::string shown = text;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    std::printf("%s\n", shown.c_str());
    std::fflush(stdout);
    if (!log_tried_) open_log();
    if (log_fd_ < 0) return;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // One log line per line of the message, each with its time and action.
    std::string entry;
    size_t start = 0;
    while (start <= shown.size()) {
        size_t end = shown.find('\n', start);
        if (end == std::string::npos) end = shown.size();
        entry +=
            std::string(stamp) + " " + action_ + ": " + shown.substr(start, end - start) + "\n";
        start = end + 1;
    }
    if (write(log_fd_, entry.data(), entry.size()) < 0) {
        close(log_fd_);
        log_fd_ = -1;
    }
}

void ConsoleSession::info(const std::string& text) {
    line(text);
}

int ConsoleSession::action_start(const std::string& name, const std::string& description,
                                 const std::string& data_template) {
    data_template_ = data_template;
    std::string shown = description;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    line("ACTIONSTART " + name + ": " + shown);
    return kAnswerOk;
}

int ConsoleSession::action_data(const std::vector<std::string>& fields) {
    std::string text = data_template_.empty() ? (fields.empty() ? "" : fields[0])
                                              : format_template(data_template_, fields);
    line("ACTIONDATA " + text);
    return g_cancel_requested ? kAnswerCancel : kAnswerOk;
}

int ConsoleSession::progress(const std::vector<int>& numbers) {
    std::string text = "PROGRESS";
    for (int number : numbers) text += " " + std::to_string(number);
    line(text);
    return kAnswerOk;
}

void ConsoleSession::message_box(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace vxsetup
