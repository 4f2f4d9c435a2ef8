// The inquire request: a small script of questions about this host, one
// answer line per question.
#include <unistd.h>

#include <string>

#include "commands/registry_paths.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "installation.h"
#include "query/query.h"

namespace connhub {

constexpr int kConfigOpenError = 33282;

// False means the line gets no answer: the caller then adds nothing to the data. True with an
// empty answer still adds a blank line.
bool inquire_line(const std::string& line, std::string* answer) {
    if (line.empty()) return false;
    // Skips the question letter and one separator, which is not checked: "r KEY" gives "KEY",
    // while "r" or "r " gives an empty argument.
    std::string argument = line.size() > 2 ? line.substr(2) : std::string();
    switch (line[0]) {
        case 'I':
            // This host is a Unix host to its peers.
            if (argument.compare(0, 7, "os_type") == 0) {
                *answer = SYS_OS_TYPE;
                return true;
            }
            // Compares the first seven characters only, so "os_name" with anything after it
            // matches too.
            if (argument.compare(0, 7, "os_name") == 0) {
                *answer = SYS_OS_NAME;
                return true;
            }
            return false;
        case 'R':
            answer->clear();
            return true;
        case 'r': {
            std::string value;
            if (!get_reg_key(argument, &value, false)) {
                // A failed look-up is itself an answer, "ERR", so its errors are dropped and the
                // script goes on.
                err_clear_error_stack();
                *answer = "ERR";
            } else {
                *answer = trim_value_end(value);
            }
            return true;
        }
        default:
            return false;
    }
}

// Uses the script up: it is unlinked whether or not it could be opened or read. After a read
// error, data holds the answers so far and the result is false.
bool get_inquire_data_in_buffer(const std::string& script, std::string* data) {
    FILE* file = gf_noninheritfopen(script.c_str(), "r");
    if (file == nullptr) {
        err_add_system_error(0);
        err_add_error(kConfigOpenError, script.c_str());
        unlink(script.c_str());
        return false;
    }
    data->clear();
    bool read = true;
    for (;;) {
        char* line = nullptr;
        if (!str_read_next_line(file, &line)) {
            read = false;
            break;
        }
        // A null line from a successful read is the end of the script, unlike the failed read
        // above.
        if (line == nullptr) break;
        std::string text = line;
        cv_free(&line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::string answer;
        if (inquire_line(text, &answer)) *data += answer + "\n";
    }
    gf_fclose(file);
    unlink(script.c_str());
    return read;
}

int inquire(thread_data*, cvm_message* request, cvm_message* answer, std::string*) {
    std::string script;
    bool read = read_fields(request, [&](int16_t code) {
        if (code != API_REQUEST_INQUIRE_FILE) return Field::kUnknown;
        return read_attachment(request, &script, nullptr) ? Field::kRead : Field::kFailed;
    });
    if (!read) return 0;
    // A request without the file field still reads well, leaving the path empty.
    if (script.empty()) {
        err_add_error(GEN_PARAMS, "inquire", "inquire_fn");
        return 0;
    }
    std::string data;
    if (!get_inquire_data_in_buffer(script, &data)) return 0;
    // Only a name sent with the answer: the data is attached from memory, and nothing is written
    // to this path here.
    std::string buffer_name = install::temp_dir() + "/__ATT_AS_BUFFER__";
    return start_ok_answer(answer, API_ANSWER_QUERY) &&
           put_string(answer, API_ANSWER_INQUIRE_TEMP, buffer_name) &&
           cvm_set_buffer_as_att(answer, API_ANSWER_INQUIRE_DATA, data.data(),
                                 static_cast<uint32_t>(data.size()), 0);
}

}  // namespace connhub
