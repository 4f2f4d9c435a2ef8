// The rows of a host's rule base as the Rules tab edits them, without a
// display: one owned rule record per row, numbered by its 1-based position
// (the order of the host's rule search), and the list's commands on them:
// duplicate, remove, move up and down, move to a place, and which commands
// a selection allows.
#pragma once

#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "keytables.h"

// The rule list's commands (tool bar, menu and keys).
enum RuleCommandId : int {
    ID_RULE_SAVE = 32792,
    ID_RULE_MOVE_TO = 32795,
    ID_RULE_SELECT_ALL = 32884,
    ID_RULE_UPDATE = 32896,
    ID_RULE_REMOVE = 32897,
    ID_RULE_MOVE_UP = 32898,
    ID_RULE_MOVE_DOWN = 32899,
    ID_RULE_NEW = 32900,
    ID_RULE_DUPLICATE = 35009,
};

// Releases a record made by NewRuleRecord or CopyRuleRecord.
struct ADMINCONSOLE_API RuleRecordDeleter {
    void operator()(user_pair* pair) const;
};
using RuleRecord = std::unique_ptr<user_pair, RuleRecordDeleter>;

// A zeroed record (a new rule: enabled and accepting); null when memory
// runs out (catalog error 4097 on the stack).
ADMINCONSOLE_API RuleRecord NewRuleRecord();
// A copy owning its own description and lists; null with the reason on
// the error stack.
ADMINCONSOLE_API RuleRecord CopyRuleRecord(const user_pair& from);

// Whether a command is offered: `selected` rows are selected, `mark` is the
// selection mark (the focused selected row), `rows` the row count.
ADMINCONSOLE_API bool RuleCommandEnabled(int id, int selected, int mark, int rows, bool modified);

class ADMINCONSOLE_API RuleListModel {
  public:
    int Count() const { return static_cast<int>(m_rows.size()); }
    user_pair* At(int row) const { return m_rows.at(static_cast<size_t>(row)).get(); }
    // The rule number a row shows.
    static int Number(int row) { return row + 1; }

    // Replaces every row by copies of the pairs, in their order; false (rows
    // unchanged) when a copy fails.
    bool Load(const user_pair* pairs, int count);
    void Clear() { m_rows.clear(); }
    // Appends a record (the list then owns it).
    void Append(RuleRecord record) { m_rows.push_back(std::move(record)); }
    // A copy of the row directly below it; false when the copy fails.
    bool Duplicate(int row);
    // Removes the rows (any order, duplicates ignored); the rest keep their
    // relative order.
    void Remove(std::vector<int> rows);
    // False (nothing changes) for the first row, or the last for Down.
    bool MoveUp(int row);
    bool MoveDown(int row);
    // Moves the selected rows, together and in their order, before or
    // after the row of rule `position` (1-based). Rows keep their places
    // when the only selected row is that rule itself; false when nothing
    // moved. The new indexes of the moved rows go to `moved`.
    bool MoveTo(std::vector<int> selected, int position, bool after, std::vector<int>* moved);
    // Copies of every record in row order (owned by the caller, released
    // with vu_free_pairs_list); false with the reason on the stack.
    bool CopyAll(user_pair** pairs, int* count) const;

  private:
    std::vector<RuleRecord> m_rows;
};
