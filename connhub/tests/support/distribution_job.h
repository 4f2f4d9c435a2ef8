// The files of a distribution as a console submits them: multi-line cf
// values and the core job that carries the user's logon to the edges.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "keytables.h"

namespace hubtest {

// A multi-line value as a console writes it.
inline std::string cf_lines(const std::string& key, const std::vector<std::string>& values) {
    std::string text = key + "=_ml_text_END\n";
    for (const std::string& value : values) text += value + "\n";
    return text + "_ml_text_END\n";
}

// The core job: the cf text given, with `user`'s logon to the edges (its
// password enciphered, as a console writes it), whose satellite is the
// connection server at `port`. Empty, and reported, when it cannot be made.
inline std::string core_job(const std::string& text, const std::string& user, const char* password,
                            int port) {
    constexpr int32_t kUserName = 602, kPassword = 603, kSatellitePort = 622;
    conf_handle* core = nullptr;
    char* buffer = nullptr;
    int length = 0;
    EXPECT_TRUE(
        conf_allocate_handle(&core) &&
        conf_set_table(core, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
        conf_read_buffer_to_handle(core, text.c_str()) &&
        conf_set_string_field_by_const(core, kUserName, user.c_str()) &&
        conf_set_string_field_by_const(core, kPassword, password) &&
        conf_set_int_field_by_const(core, kSatellitePort, port) &&
        conf_write_buffer(core, &buffer, &length))
        << err_get_error_msg();
    std::string written =
        buffer != nullptr ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    conf_free_buffer(&buffer);
    conf_free_handle(&core);
    return written;
}

}  // namespace hubtest
