#include "joblists/control_request_table.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "nodelink.h"

ControlRequestTable::~ControlRequestTable() {
    for (control_req* entry : entries_) std::free(entry->parameters);
    if (entries_.empty()) return;
    auto** table = static_cast<control_req**>(std::calloc(entries_.size(), sizeof(control_req*)));
    if (table != nullptr) {
        std::memcpy(table, entries_.data(), entries_.size() * sizeof(control_req*));
        nodelink_free_control_request_table(table, static_cast<int>(entries_.size()));
        return;
    }
    for (control_req* entry : entries_) {
        std::free(entry->error_message);
        std::free(entry);
    }
}

ControlRequestTable::Added ControlRequestTable::AddEntry(const ControlEntry& request) {
    const std::string id = request.jobId.utf8_string();
    if (id.size() >= NODELINK_JOB_ID_SIZE) return Added::kTooLong;
    auto* entry = static_cast<control_req*>(std::calloc(1, sizeof(control_req)));
    if (entry == nullptr) return Added::kNoMemory;
    std::memcpy(entry->job_id, id.c_str(), id.size() + 1);
    entry->operation = request.group;
    if (!request.parameter.IsEmpty()) {
        entry->parameters = strdup(request.parameter.utf8_str());
        if (entry->parameters == nullptr) {
            std::free(entry);
            return Added::kNoMemory;
        }
    }
    entries_.push_back(entry);
    return Added::kOk;
}

std::vector<ControlOutcome> ControlRequestTable::Outcomes() const {
    std::vector<ControlOutcome> outcomes;
    for (const control_req* entry : entries_) outcomes.push_back(OutcomeOf(*entry));
    return outcomes;
}

ControlOutcome ControlRequestTable::OutcomeOf(const control_req& entry) {
    return {CString::FromUTF8(entry.job_id), entry.result != 0,
            entry.error_message != nullptr ? CString::FromUTF8(entry.error_message) : CString()};
}
