// A scheduler interface server that says yes, for the fuzz targets and
// benchmarks (they build without the tests' helpers): it accepts every
// connect, submit and control, and enumerates the jobs it was given, each
// with the same details and modification time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "baselib.h"
#include "plantables.h"

namespace hubstub {

// Answers scheduler requests over loopback TCP, so client code can run with no real scheduler at
// hand. start() binds the listener, publishes its port and leaves one detached thread accepting;
// each accepted connection gets a detached thread that loops through receive, answer() and send
// until receiving or sending fails. set_jobs() and set_job() may be called while those threads
// run: mutex_ guards the strings they share, and a change shows from the next request on. The
// threads keep a bare pointer to the object, so it has to outlive them.
class Scheduler {
  public:
    // Listens on loopback and points this process's clients at it.
    bool start() {
        if (!cv_net_allocate_handle(CV_NET_TCP, &listener_) ||
            !cv_net_bind(listener_, "127.0.0.1", 0) || !cv_net_listen(listener_, 16)) {
            return false;
        }
        int fd = -1;
        // The bind to port 0 let the system choose a free port, so the number is read back from
        // the socket before it can be published.
        cv_net_get_socket(listener_, &fd);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        std::string port = std::to_string(ntohs(address.sin_port));
        // The size counts the terminating zero: port 40123 is stored as 6 bytes.
        if (!new_reg_set_key_value("SOFTWARE\\Vantorix", "ScdServiceName", REG_SZ, port.c_str(),
                                   static_cast<uint32_t>(port.size() + 1), REG_ROOT_LOCAL_MACHINE,
                                   0)) {
            return false;
        }
        std::thread([this] { serve(); }).detach();
        return true;
    }

    // The jobs the enumeration names: (id, job directory).
    void set_jobs(const std::vector<std::pair<std::string, std::string>>& jobs) {
        std::string text;
        for (size_t i = 0; i < jobs.size(); ++i) {
            text += "[enum_ans_" + std::to_string(i) + "]\nJob Id=" + jobs[i].first +
                    "\nJob Dir=" + jobs[i].second +
                    "\nJob State=4\nJob Retries=0\nJob Location=active\n"
                    "Job Modification=1700000000\nJob Type=1\n";
        }
        // The text is built before the lock is taken, so running answers wait only for the swap.
        std::lock_guard<std::mutex> lock(mutex_);
        enumeration_ = std::move(text);
        // With no jobs, both the enumeration and the fallback directory become empty.
        first_dir_ = jobs.empty() ? std::string() : jobs[0].second;
    }

    // What a job's details and directory requests answer from now on (a
    // job directory given here takes the enumeration's first one's place).
    void set_job(const std::string& details, const std::string& job_dir) {
        std::lock_guard<std::mutex> lock(mutex_);
        details_ = details;
        job_dir_ = job_dir;
    }

  private:
    void serve() {
        for (;;) {
            cv_net_handle* accepted = nullptr;
            if (cv_net_accept(listener_, &accepted)) {
                std::thread([this, accepted] { answer_all(accepted); }).detach();
            }
        }
    }

    void answer_all(cv_net_handle* connection) {
        cvm_message* message = nullptr;
        cvm_allocate_handle(&message);
        for (;;) {
            int16_t code = -1;
            // The handle is initialised twice: before receiving, and again once the code is read,
            // because the same handle then carries the answer. The request's other fields are not
            // looked at.
            if (!cvm_init_handle(message) || !cvm_recv(message, connection) ||
                !cvm_get_code(message, &code) || !cvm_init_handle(message)) {
                break;
            }
            answer(code, message);
            if (!cvm_send(message, connection, 1)) break;
        }
        err_clear_error_stack();
        cvm_free_handle(&message);
        cv_net_free_handle(connection);
        clean_glob_thread();
    }

    void answer(int16_t request, cvm_message* m) {
        std::string enumeration;
        std::string job_dir;
        std::string details;
        {
            // Copies are taken under the lock and used after it, so a setter cannot change a
            // string while it is being put into the message.
            std::lock_guard<std::mutex> lock(mutex_);
            enumeration = enumeration_;
            job_dir = job_dir_.empty() ? first_dir_ : job_dir_;
            details = details_;
        }
        // One result, for entry 0, whatever the control request named.
        const std::string control = "[0]\nResult=1\n";
        switch (request) {
            case SA_REQ_CONNECT:
                cvm_insert_code(m, SA_ANS_STATUS);
                // The connect answer has its yes in field 0; submit, control, directory,
                // enumeration and details have it in field 1 and what they return in field 2.
                cvm_set_bool(m, 0, 1);
                break;
            case SA_REQ_SUBMIT:
                cvm_insert_code(m, SA_ANS_SUBMIT);
                cvm_set_bool(m, 1, 1);
                cvm_set_string(m, 2, "4712");
                break;
            case SA_REQ_SANITY:
                cvm_insert_code(m, SA_ANS_SANITY);
                cvm_set_int(m, 0, 0);
                break;
            case SA_REQ_CONTROL:
                cvm_insert_code(m, SA_ANS_CONTROL);
                cvm_set_bool(m, 1, 1);
                cvm_set_void(m, 2, control.data(), static_cast<uint32_t>(control.size()));
                break;
            case SA_REQ_JOB_DIR:
                cvm_insert_code(m, SA_ANS_JOB_DIR);
                cvm_set_bool(m, 1, 1);
                cvm_set_string(m, 2, job_dir.c_str());
                break;
            case SA_REQ_ENUM:
                cvm_insert_code(m, SA_ANS_ENUM);
                cvm_set_bool(m, 1, 1);
                cvm_set_void(m, 2, enumeration.data(), static_cast<uint32_t>(enumeration.size()));
                break;
            case SA_REQ_DETAILS:
                cvm_insert_code(m, SA_ANS_DETAILS);
                cvm_set_bool(m, 1, 1);
                cvm_set_void(m, 2, details.data(), static_cast<uint32_t>(details.size()));
                // The same number as Job Modification in set_jobs(), so a job shows one time in
                // both the enumeration and its details.
                cvm_set_int(m, 3, 1700000000);
                break;
            default:
                // An unknown request still gets an answer, and the connection stays open for the
                // next one.
                cvm_insert_code(m, JOBPLANNER_UNSUPPORTED);
                break;
        }
    }

    cv_net_handle* listener_ = nullptr;
    std::mutex mutex_;
    std::string enumeration_;
    std::string first_dir_;
    std::string details_ = "[Job State]\nState=4\n";
    std::string job_dir_;
};

}  // namespace hubstub
