/*
 * Starts the Python SMTP fixture as a child process and exchanges data with it through files in
 * one directory: the child writes its port, the mails and a login marker there, and the accessors
 * look for them. The certificate is made once, on first use, and its directory is removed when the
 * test program exits.
 */
#include "smtp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "test_env.h"
#include "tool_test.h"

namespace tooltest {

namespace {

// A copy apart from the static Certificate, which is destroyed before the exit handler runs
// because its construction ends after the atexit() call.
std::string g_pki_dir;

void remove_pki_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(g_pki_dir, ignored);
}

}  // namespace

const Certificate& certificate() {
    static Certificate made = [] {
        Certificate c;
        char pattern[] = "/tmp/vx_tools_pki_XXXXXX";
        c.dir = mkdtemp(pattern);
        g_pki_dir = c.dir;
        atexit(remove_pki_dir);
        c.cert = c.dir + "/cert.pem";
        c.key = c.dir + "/key.pem";
        std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
            "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
            c.key + " -out " + c.cert + " >/dev/null 2>&1";
        // An empty cert path is how callers learn that openssl failed.
        if (system(command.c_str()) != 0) c.cert.clear();
        return c;
    }();
    return made;
}

SmtpServer::SmtpServer(const std::string& mode, const std::string& dir) : dir_(dir) {
    std::filesystem::create_directories(dir);
    const Certificate& pki = certificate();
    pid_ = fork();
    if (pid_ == 0) {
        int log = open((dir + "/fixture.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 1);
        dup2(log, 2);
        execl(kPython, kPython, VX_SMTP_FIXTURE, mode.c_str(), pki.cert.c_str(), pki.key.c_str(),
              dir.c_str(), static_cast<char*>(nullptr));
        // exit() would run the inherited exit handlers in the child and delete the certificate
        // directory the parent still uses.
        _exit(127);
    }
    // Waits up to 20 s for the fixture to write its port; without the file port_ stays 0.
    if (wait_for_file(dir + "/port", 20000)) port_ = std::stoi(vxtest::read_file(dir + "/port"));
}

SmtpServer::~SmtpServer() {
    // A failed fork() leaves -1, which kill() would take as every process it may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::string SmtpServer::mail(int n) const {
    std::string path = dir_ + "/mail_" + std::to_string(n) + ".txt";
    return std::filesystem::exists(path) ? vxtest::read_file(path) : "";
}

bool SmtpServer::any_login() const {
    return std::filesystem::exists(dir_ + "/logins");
}

int closed_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in address is 0, so the kernel picks a free one; getsockname() reads it back before
    // the socket is closed.
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace tooltest
