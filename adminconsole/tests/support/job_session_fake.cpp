#include "job_session_fake.h"

#include <cstdlib>
#include <cstring>

#include "baselib/errors.h"
#include "nodelink.h"

namespace jobtest {

namespace {

bool IsLocalKind(uint32_t kind) {
    return kind == VX_TEMPLATE_LOCAL || kind == VX_DEFAULTS_LOCAL || kind == VX_PREFERENCES_LOCAL ||
           kind == VX_ROLLBACK_DEFAULTS_LOCAL;
}

std::string Text(const char* text) {
    return text != nullptr ? text : "(null)";
}

// A fake session: an address nothing is ever read through.
nodelink_session* FakeSession(int number) {
    return reinterpret_cast<nodelink_session*>(static_cast<uintptr_t>(0x1000 + number * 16));
}

}  // namespace

FakeSessionLayer::FakeSessionLayer() {
    JobSessionCalls calls;
    calls.centerConnected = [this] { return connected ? TRUE : FALSE; };
    calls.storeObject = [this](nodelink_session* session, const nodelink_object_request* request,
                               const char* buffer, int size) {
        record("store_object", {std::to_string(request->object_type), Text(request->object_name)});
        if (fails("store_object")) return 0;
        if (IsLocalKind(request->object_type))
            return nodelink_store_object(session, request, buffer, size);
        std::lock_guard guard(lock_);
        centerObjects[{request->object_type, Text(request->object_name)}] =
            std::string(buffer, static_cast<size_t>(size));
        return 1;
    };
    calls.retrieveObject = [this](nodelink_session* session, const nodelink_object_request* request,
                                  char** buffer, int* size) {
        record("retrieve_object",
               {std::to_string(request->object_type), Text(request->object_name)});
        if (fails("retrieve_object")) return 0;
        if (IsLocalKind(request->object_type))
            return nodelink_retrieve_object(session, request, buffer, size);
        std::lock_guard guard(lock_);
        auto found = centerObjects.find({request->object_type, Text(request->object_name)});
        if (found == centerObjects.end()) {
            err_set_error(ERR_GEN_PARAMS, "retrieve_object", "no such object");
            return 0;
        }
        *buffer = static_cast<char*>(std::malloc(found->second.size() + 1));
        std::memcpy(*buffer, found->second.c_str(), found->second.size() + 1);
        *size = static_cast<int>(found->second.size());
        return 1;
    };
    calls.deleteContainer = [this](nodelink_session*, const nodelink_object_request* request) {
        record("delete_container",
               {std::to_string(request->object_type), Text(request->object_name)});
        return fails("delete_container") ? 0 : 1;
    };
    calls.submit = [this](nodelink_session*, const void* buffer, int size, char* jobId,
                          const char* userList) {
        record("submit", {Text(userList)});
        if (fails("submit")) return 0;
        std::lock_guard guard(lock_);
        submitted.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(size));
        userLists.push_back(Text(userList));
        std::strncpy(jobId, newJobId.c_str(), NODELINK_JOB_ID_SIZE - 1);
        return 1;
    };
    calls.resubmit = [this](nodelink_session*, char* jobId, const void* buffer, int size,
                            const char* userList) {
        record("resubmit", {Text(jobId), Text(userList)});
        if (fails("resubmit")) return 0;
        std::lock_guard guard(lock_);
        submitted.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(size));
        userLists.push_back(Text(userList));
        return 1;
    };
    calls.allocateSession = [this](int applicationId) -> nodelink_session* {
        record("allocate_session", {std::to_string(applicationId)});
        if (fails("allocate_session")) return nullptr;
        return FakeSession(++sessions_);
    };
    calls.setConnectInfo = [this](nodelink_session*, const char* host, int port) {
        record("set_session_connect_info", {Text(host), std::to_string(port)});
        return fails("set_session_connect_info") ? 0 : 1;
    };
    calls.setCredentials = [this](nodelink_session*, const char* user, const char* password,
                                  const char* domain) {
        record("set_session_credentials", {Text(user), Text(password), Text(domain)});
        return fails("set_session_credentials") ? 0 : 1;
    };
    calls.setSendTimeout = [this](nodelink_session*, int seconds) {
        record("set_session_send_timeout", {std::to_string(seconds)});
        return fails("set_session_send_timeout") ? 0 : 1;
    };
    calls.setRecvTimeout = [this](nodelink_session*, int seconds) {
        record("set_session_recv_timeout", {std::to_string(seconds)});
        return fails("set_session_recv_timeout") ? 0 : 1;
    };
    calls.setConnectTimeout = [this](nodelink_session*, int seconds) {
        record("set_session_connect_timeout", {std::to_string(seconds)});
        return fails("set_session_connect_timeout") ? 0 : 1;
    };
    calls.setUseSsl = [this](nodelink_session*, int useSsl) {
        record("set_session_use_ssl", {std::to_string(useSsl)});
        return fails("set_session_use_ssl") ? 0 : 1;
    };
    calls.freeSession = [this](nodelink_session*) {
        record("free_session", {});
        return 1;
    };
    calls.freeSessionHandle = [this](nodelink_session*) {
        record("free_session_handle", {});
        return 1;
    };
    previous_ = SetJobSessionCalls(std::move(calls));
}

FakeSessionLayer::~FakeSessionLayer() {
    SetJobSessionCalls(std::move(previous_));
}

void FakeSessionLayer::record(const std::string& name, std::vector<std::string> args) {
    std::lock_guard guard(lock_);
    calls_.push_back({name, std::move(args)});
}

bool FakeSessionLayer::fails(const std::string& name) {
    if (failing != name) return false;
    err_set_error(ERR_GEN_PARAMS, name.c_str(), "scripted failure");
    return true;
}

std::vector<Call> FakeSessionLayer::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<Call> FakeSessionLayer::callsNamed(const std::string& name) const {
    std::vector<Call> named;
    for (const Call& call : calls())
        if (call.name == name) named.push_back(call);
    return named;
}

void FakeSessionLayer::clear() {
    std::lock_guard guard(lock_);
    calls_.clear();
}

}  // namespace jobtest
