// Feeds outside input to the connection server's readers: requests as
// they arrive before a logon (the envelope's dispatch and the connect
// family's decoders), internal-function requests, inquire scripts and the
// exit files of internal images.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "commands/commands.h"
#include "connect/connect_family.h"
#include "connection/envelope.h"
#include "connection/thread_data.h"
#include "fuzz_harness.h"
#include "query/query.h"

namespace {

// A message as a receiver holds it: the checksum, then the fuzzer's bytes.
struct Received {
    std::vector<unsigned char> framed;
    cvm_message* message = nullptr;

    explicit Received(const std::vector<unsigned char>& body) : framed(4 + body.size()) {
        uint32_t reg = 0xFFFFFFFF;
        uint32_t crc = buffer_crc(&reg, body.data(), static_cast<unsigned>(body.size()));
        for (size_t i = 0; i < 4; ++i) framed[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        std::copy(body.begin(), body.end(), framed.begin() + 4);
        if (!cvm_read_message_to_handle(&message, framed.data(),
                                        static_cast<uint32_t>(framed.size()))) {
            message = nullptr;
        }
    }
    ~Received() {
        if (message != nullptr) cvm_free_handle(&message);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string dir = vxfuzz::scratch_dir("connhub");
    setenv("VX_REGISTRY_DIR", dir.c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<unsigned char> body(data + 1, data + size);
    Received request(body);
    if (request.message == nullptr) {
        err_clear_error_stack();
        return 0;
    }
    connhub::thread_data state;
    cvm_message* answer = nullptr;
    cvm_allocate_handle(&answer);
    switch (data[0] % 6) {
        case 0: {
            // The envelope: a logon is never reached, every other family is
            // refused before its handler.
            int16_t family = 0;
            if (cvm_get_code(request.message, &family) && family != 5) {
                Received whole(body);
                int send = 1;
                std::string temp;
                connhub::thread_new_msg(&state, whole.message, answer, &send, &temp);
            }
            break;
        }
        case 1: {
            connhub::ConnectFields fields;
            connhub::read_connect_request(&state, request.message, &fields);
            break;
        }
        case 2:
            connhub::read_hello(&state, request.message);
            break;
        case 3: {
            int32_t function = 0;
            connhub::decode_internal_function(request.message, &function);
            break;
        }
        case 4: {
            // An inquire script, line by line.
            std::string script(body.begin(), body.end());
            size_t at = 0;
            while (at <= script.size()) {
                size_t end = script.find('\n', at);
                if (end == std::string::npos) end = script.size();
                std::string answer;
                connhub::inquire_line(script.substr(at, end - at), &answer);
                at = end + 1;
            }
            break;
        }
        default: {
            connhub::ExitFile exit_file;
            connhub::parse_exit_text(std::string(body.begin(), body.end()), &exit_file);
            break;
        }
    }
    cvm_free_handle(&answer);
    err_clear_error_stack();
    return 0;
}
