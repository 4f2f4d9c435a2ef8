// The password database tool: lists and edits the installation's password
// file of virtual users and, on request, applies the same change to the
// transfer engine's password file (cv_passwd) through its tool cvpasswd.
#pragma once

#include <string>
#include <vector>

namespace credstore {

// A user's values as the command gives them; secrets in plain text, held
// only while needed.
struct UserValues {
    std::string record_name;  // user, or user@domain
    bool has_password = false;
    std::string password;
    bool has_system_password = false;
    std::string system_password;
    bool has_comment = false;
    std::string comment;
    bool temp = false;
};

enum class WanCommand { kAdd, kRemove, kModify };

// The argument line of cvpasswd and what it reads on its standard input
// (the secrets, one a line: the password, then the system password). The
// line never holds a secret. False with the tool's message ("ERROR
// :illegal ...") when a value cannot be written.
struct WanRun {
    std::string line;
    std::string input;
};
bool build_wan_run(WanCommand command, const UserValues& values, const std::string& placeholder,
                   WanRun* run, std::string* message);

// Quotes one word so that the process runner hands it over unchanged.
std::string runner_word(const std::string& word);

}  // namespace credstore
