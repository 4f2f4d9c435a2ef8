// A local SMTP server for the tests of the tools that send mail: the
// aiosmtpd fixture (smtp_fixture.py) run on a port of 127.0.0.1 the kernel
// chooses, with a test certificate made once per test program.
#pragma once

#include <sys/types.h>

#include <string>

namespace tooltest {

constexpr const char kPython[] = "/usr/bin/python3";

struct Certificate {
    std::string dir, cert, key;  // cert empty when openssl failed
};
const Certificate& certificate();

class SmtpServer {
  public:
    // mode: "plain", "starttls" or "smtps"; dir receives what arrives.
    SmtpServer(const std::string& mode, const std::string& dir);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int port() const { return port_; }  // 0 when it did not start
    // The nth message taken, as the fixture wrote it; empty when none.
    std::string mail(int n = 1) const;
    bool any_login() const;

  private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A port nothing listens on.
int closed_port();

}  // namespace tooltest
