#include "core/admintools/rule_list_model.h"

#include <algorithm>
#include <cstdlib>

#include "baselib/errors.h"

void RuleRecordDeleter::operator()(user_pair* pair) const {
    if (pair == nullptr) return;
    vu_free_user_pair(pair);
    std::free(pair);
}

RuleRecord NewRuleRecord() {
    auto* pair = static_cast<user_pair*>(std::calloc(1, sizeof(user_pair)));
    if (pair == nullptr) {
        err_set_error(ERR_GEN_MEMORY, "NewRuleRecord", "rule_list_model", __LINE__);
        return nullptr;
    }
    pair->enabled = 1;
    pair->approve = 1;
    return RuleRecord(pair);
}

RuleRecord CopyRuleRecord(const user_pair& from) {
    auto* pair = static_cast<user_pair*>(std::calloc(1, sizeof(user_pair)));
    if (pair == nullptr) {
        err_set_error(ERR_GEN_MEMORY, "CopyRuleRecord", "rule_list_model", __LINE__);
        return nullptr;
    }
    RuleRecord record(pair);
    if (!vu_copy_user_pair(&from, pair)) return nullptr;
    return record;
}

bool RuleCommandEnabled(int id, int selected, int mark, int rows, bool modified) {
    switch (id) {
        case ID_RULE_SAVE:
            return modified;
        case ID_RULE_MOVE_TO:
            return selected == 1 && rows > 1;
        case ID_RULE_UPDATE:
        case ID_RULE_DUPLICATE:
            return selected == 1;
        case ID_RULE_REMOVE:
            return selected >= 1;
        case ID_RULE_MOVE_UP:
            return selected == 1 && mark != 0;
        case ID_RULE_MOVE_DOWN:
            return selected == 1 && mark != rows - 1;
        case ID_RULE_NEW:
            return true;
        default:
            return false;
    }
}

bool RuleListModel::Load(const user_pair* pairs, int count) {
    std::vector<RuleRecord> rows;
    for (int i = 0; i < count; ++i) {
        RuleRecord copy = CopyRuleRecord(pairs[i]);
        if (!copy) return false;
        rows.push_back(std::move(copy));
    }
    m_rows = std::move(rows);
    return true;
}

bool RuleListModel::Duplicate(int row) {
    if (row < 0 || row >= Count()) return false;
    RuleRecord copy = CopyRuleRecord(*At(row));
    if (!copy) return false;
    m_rows.insert(m_rows.begin() + row + 1, std::move(copy));
    return true;
}

void RuleListModel::Remove(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the highest index down, so the lower ones stay where they are.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it >= 0 && *it < Count()) m_rows.erase(m_rows.begin() + *it);
    }
}

bool RuleListModel::MoveUp(int row) {
    if (row <= 0 || row >= Count()) return false;
    std::swap(m_rows[static_cast<size_t>(row)], m_rows[static_cast<size_t>(row - 1)]);
    return true;
}

bool RuleListModel::MoveDown(int row) {
    if (row < 0 || row + 1 >= Count()) return false;
    std::swap(m_rows[static_cast<size_t>(row)], m_rows[static_cast<size_t>(row + 1)]);
    return true;
}

bool RuleListModel::MoveTo(std::vector<int> selected, int position, bool after,
                           std::vector<int>* moved) {
    const int anchor = position - 1;
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    selected.erase(std::remove_if(selected.begin(), selected.end(),
                                  [&](int row) { return row < 0 || row >= Count(); }),
                   selected.end());
    if (selected.empty() || anchor < 0 || anchor >= Count()) return false;
    if (selected.size() == 1 && selected[0] == anchor) return false;
    std::vector<bool> isSelected(m_rows.size(), false);
    for (int row : selected) isSelected[static_cast<size_t>(row)] = true;
    const bool anchorSelected = isSelected[static_cast<size_t>(anchor)];

    std::vector<RuleRecord> block, rest;
    int anchorInRest = -1;
    for (int row = 0; row < Count(); ++row) {
        auto& record = m_rows[static_cast<size_t>(row)];
        if (row == anchor && anchorSelected) anchorInRest = static_cast<int>(rest.size());
        if (isSelected[static_cast<size_t>(row)]) {
            block.push_back(std::move(record));
        } else {
            if (row == anchor) anchorInRest = static_cast<int>(rest.size());
            rest.push_back(std::move(record));
        }
    }
    // A selected anchor stands inside the block: the block takes its place.
    int insertAt = anchorSelected ? anchorInRest : anchorInRest + (after ? 1 : 0);
    if (moved != nullptr) {
        moved->clear();
        for (size_t i = 0; i < block.size(); ++i) moved->push_back(insertAt + static_cast<int>(i));
    }
    rest.insert(rest.begin() + insertAt, std::make_move_iterator(block.begin()),
                std::make_move_iterator(block.end()));
    m_rows = std::move(rest);
    return true;
}

bool RuleListModel::CopyAll(user_pair** pairs, int* count) const {
    *pairs = nullptr;
    *count = 0;
    if (m_rows.empty()) return true;
    auto* copies = static_cast<user_pair*>(std::calloc(m_rows.size(), sizeof(user_pair)));
    if (copies == nullptr) {
        err_set_error(ERR_GEN_MEMORY, "CRulesListCtrl::Apply", "rule_list_model", __LINE__);
        return false;
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!vu_copy_user_pair(m_rows[i].get(), &copies[i])) {
            vu_free_pairs_list(copies, static_cast<int>(i) + 1);
            return false;
        }
    }
    *pairs = copies;
    *count = Count();
    return true;
}
