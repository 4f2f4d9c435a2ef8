// Local accounts that tests make as root: the account tools' retries and a
// removal that no process still acting as the account can stop.
#pragma once

#include <sys/types.h>

#include <string>

namespace vxtest {

// Runs a shell command until it succeeds, for about 5 s: the account tools
// take a lock on the password files that parallel tests contend for.
int account_command(const std::string& command);

// Removes a test account and its home. Every process that acts as `uid` by
// any of its user ids (the scheduler's threads and the connection server's
// sessions do by the effective or file-system id alone) ends first, for up
// to 60 s; then the account goes, forced if it must. Says on stderr what
// was left; false when the account remains.
bool remove_test_account(const std::string& name, uid_t uid);

}  // namespace vxtest
