// A control request table of the client library's layout, built from the
// console's control entries: entries and the table from malloc (the
// library frees the error texts with them), parameter copies the table's
// own. Shared by every window that controls jobs with nodelink_control.
#pragma once

#include <vector>

#include "core/joblists/command_rules.h"
#include "core/shell/console_api.h"

struct control_req;

class ADMINCONSOLE_API ControlRequestTable {
  public:
    ControlRequestTable() = default;
    ControlRequestTable(const ControlRequestTable&) = delete;
    ControlRequestTable& operator=(const ControlRequestTable&) = delete;
    ~ControlRequestTable();

    // Why an entry was not added: its id does not fit the entry's job id
    // field (it would be cut and could name another job), or memory ran
    // out.
    enum class Added { kOk, kTooLong, kNoMemory };
    Added AddEntry(const ControlEntry& request);
    // FALSE when the entry was not added.
    BOOL Add(const ControlEntry& request) { return AddEntry(request) == Added::kOk; }
    control_req** Data() { return entries_.data(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    // Each entry's outcome as the library left it.
    std::vector<ControlOutcome> Outcomes() const;
    static ControlOutcome OutcomeOf(const control_req& entry);

  private:
    std::vector<control_req*> entries_;
};
