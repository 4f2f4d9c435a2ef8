// What stage 2 learns beside the job file, kept for the rest of the process.
#pragma once

#include <baselib.h>

#include <string>

namespace jobengine {

struct Stage2State {
    bool zlane_inquiry_used = false;  // the facts came through the transfer engine
    bool remote_is_windows_nt = false;
    std::string remote_j5_root;       // the J5 installation root the satellite gave
    std::string first_error;          // why the client-library inquiry failed
    bool listing_user_known = false;  // the satellite user of the sweep, read once
    std::string listing_user;
};

Stage2State& stage2();
void reset_stage2_for_tests();

// The satellite's operating-system text as its connection server reports
// it; false with the reason on the error stack.
bool satellite_os_version_text(conf_handle* job, std::string* text);
// The client library's inquiry of the satellite; false with the reason on
// the error stack (the session's connection is closed then).
bool inquire_satellite(conf_handle* job, const char* request_file, const char* result_file);

}  // namespace jobengine
