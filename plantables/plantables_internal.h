// The request exchange shared by every call of a scheduler interface session.
#pragma once

#include <baselib.h>

#include <cstdint>
#include <functional>

#include "plantables.h"

struct sa_session {
    cv_net_handle* connection = nullptr;
    cvm_message* message = nullptr;
    char* last_error = nullptr;
};

namespace plantables {

constexpr uint32_t kTraceMask = 0x1000;

// Pushes PARAM naming the argument's position; always 0.
int bad_parameter(int position);
// A required argument is missing: a fresh stack with PARAM; always 0.
int missing_argument(int position);

// Keeps a copy of the thread's error text as the session's last error.
void remember_error(sa_session* session);

// What a call does when the scheduler answers 1000.
enum class Unsupported { kNotsup, kSubmit, kControl, kPerform };

// One request and its answer over the session's connection. Every failure
// after begin() leaves the thread's error text as the session's last error.
class Exchange {
  public:
    // Empties the error stack and the message and puts the request code.
    Exchange(sa_session* session, int16_t request, bool clear_errors = true);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    cvm_message* message() { return session_->message; }
    // Any element that failed to go into the message makes send() fail.
    Exchange& integer(int16_t code, int32_t value);
    Exchange& boolean(int16_t code, int value);
    Exchange& short_value(int16_t code, uint16_t value);
    Exchange& text(int16_t code, const char* value);
    Exchange& binary(int16_t code, const void* data, uint32_t length);
    Exchange& end_mark();

    // Sends, receives and checks the answer code; 0 on failure.
    int send(int16_t expected_answer, Unsupported unsupported = Unsupported::kNotsup);
    // Reads the answer's elements until the end mark or the end of the
    // message. The reader stores the elements it knows (returning 0 when a
    // value cannot be read) and returns -1 for codes it skips.
    using ElementReader = std::function<int(int16_t code)>;
    int read_elements(const ElementReader& reader);
    // The status answer (code 4): status, error text and the integer.
    int status_answer(int32_t* value);
    // Fails with SERVERER (text given, released) or UNKSVRER.
    int server_failure(char** error_text);
    // Marks the call failed: stores the session's last error text; 0.
    int fail();

  private:
    sa_session* session_;
    bool building_ok_ = true;
    bool failed_ = false;
};

// Copies an answer text into the caller's buffer; PARAM naming the buffer's
// position when it does not fit. NULL copies the empty text.
int copy_to_buffer(const char* text, char* buffer, uint32_t size, int position);

}  // namespace plantables
