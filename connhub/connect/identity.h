// Whose rights the connection thread's file accesses carry. The worker
// process stays root; a connection thread acts as its connected user by
// taking the user's file-system ids and groups on that thread only, and
// briefly acts as the service again for what the server reads for itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace connhub::identity {

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// The local account of a user name; false with the system's reason.
bool find_account(const std::string& name, Account* account);
// The local account of a user id; false with the system's reason.
bool find_account(uid_t uid, Account* account);

// Makes the calling thread act as the account. False with the reason on
// the error stack, the thread then acting as before.
bool impersonate(const Account& account);
// Back to the service's own identity; true when nothing was to be done.
bool revert();
bool impersonating();

// For the lifetime of the object the thread acts as the service; the
// connected user's identity comes back afterwards.
class AsService {
  public:
    AsService();
    ~AsService();
    AsService(const AsService&) = delete;
    AsService& operator=(const AsService&) = delete;

  private:
    bool was_impersonating_ = false;
    Account account_;
};

// For the lifetime of the object the thread acts as another account (when
// it took that account's identity; `acting()` tells); the connected user's
// identity comes back afterwards.
class AsAccount {
  public:
    explicit AsAccount(const Account& account);
    ~AsAccount();
    AsAccount(const AsAccount&) = delete;
    AsAccount& operator=(const AsAccount&) = delete;
    bool acting() const { return acting_; }

  private:
    bool acting_ = false;
    bool was_impersonating_ = false;
    Account previous_;
};

}  // namespace connhub::identity
