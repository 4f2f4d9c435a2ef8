// A stand-in for the client library under the job document, the satellite
// sessions and job submission: every call is recorded with its arguments,
// answers are scripted, and stored objects of the center's kinds are kept
// in memory (local kinds go to the real library, in the test's own
// installation root). The console's connection state is scripted too.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "jobdef/job_session_calls.h"

namespace jobtest {

struct Call {
    std::string name;
    std::vector<std::string> args;
};

class FakeSessionLayer {
  public:
    FakeSessionLayer();
    ~FakeSessionLayer();
    FakeSessionLayer(const FakeSessionLayer&) = delete;
    FakeSessionLayer& operator=(const FakeSessionLayer&) = delete;

    // Calls in order; names are the client library's without "nodelink_".
    std::vector<Call> calls() const;
    std::vector<Call> callsNamed(const std::string& name) const;
    void clear();

    bool connected = false;
    // Name of a call that fails (answers 0) and pushes an error entry.
    std::string failing;
    // What the submit answers as the new job id.
    std::string newJobId = "J-77";
    // The center's stored objects: kind and name -> text.
    std::map<std::pair<uint32_t, std::string>, std::string> centerObjects;
    // Texts of the submitted buffers and their user-list files.
    std::vector<std::string> submitted;
    std::vector<std::string> userLists;

  private:
    void record(const std::string& name, std::vector<std::string> args);
    bool fails(const std::string& name);

    mutable std::mutex lock_;
    std::vector<Call> calls_;
    JobSessionCalls previous_;
    int sessions_ = 0;
};

}  // namespace jobtest
