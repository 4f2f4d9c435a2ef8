/*
 * Converts the seven filter lists of a rule record to rows of text and back, and works out what
 * the two application lists offer. LoadRuleFilters turns a NULL list into a visible "*" or "all"
 * row and internal application names into display names. SaveRuleFilters goes the other way and
 * swaps the record's lists only once all the new ones exist. Nothing is kept between calls: the
 * rows and the record passed in carry all the state.
 */
#include "admintools/rule_filters.h"

#include <cstdlib>

#include "baselib/string_lists.h"
#include "core/organizer/rules.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "shell/names_and_addresses.h"

namespace {

constexpr const char* kAny = "*";
constexpr const char* kAll = "all";
constexpr const char* kJob = "Job";
constexpr const char* kExpress = "express";

std::vector<CString> Texts(char* const* list) {
    std::vector<CString> texts;
    for (; list != nullptr && *list != nullptr; ++list) texts.push_back(CStringU(*list));
    return texts;
}

// Only a NULL list gives the wildcard row. A list that exists but has no entries gives no rows,
// and FirstEmptyRuleFilter then reports it as empty.
std::vector<CString> OrAny(char* const* list, const char* any) {
    if (list == nullptr) return {CString(any)};
    return Texts(list);
}

// A new list of the texts (NULL for none); false when it cannot be made.
bool ToList(const std::vector<CString>& texts, ml_list* list) {
    *list = nullptr;
    if (texts.empty()) return true;
    CStringArray strings;
    for (const CString& text : texts) strings.Add(text);
    return StringsArrayTo_Ml(strings, list) != 0;
}

std::vector<CString> InternalNames(const std::vector<CString>& shown) {
    std::vector<CString> names;
    for (const CString& text : shown) names.push_back(GetApplicationInternalName(text));
    return names;
}

bool HasAny(const std::vector<CString>& names) {
    for (const CString& name : names)
        if (name == kAny) return true;
    return false;
}

}  // namespace

void LoadRuleFilters(const user_pair& pair, RuleFilterRows& rows) {
    rows = RuleFilterRows();
    rows.netmasks = Texts(pair.netmasks);
    rows.domains = OrAny(pair.requester_domains, kAny);
    rows.users = OrAny(pair.requester_users, kAny);
    rows.nodes = OrAny(pair.requester_nodes, kAny);
    rows.subnets = OrAny(pair.requester_subnets, kAny);
    if (pair.requester_applications == nullptr) {
        rows.requesterApps = {kAll};
    } else {
        std::vector<CString> names = Texts(pair.requester_applications);
        // The search runs from the back and stops at the first hit, so one "express" goes and an
        // earlier one stays visible: "a", "express", "b", "express" leaves "a", "express", "b".
        for (size_t i = names.size(); i-- > 0;) {
            if (names[i] == kExpress) {
                names.erase(names.begin() + static_cast<long>(i));
                break;
            }
        }
        for (const CString& name : names)
            rows.requesterApps.push_back(GetApplicationDisplayName(name));
    }
    if (pair.target_applications == nullptr) {
        rows.targetApps = {kAll};
    } else {
        for (const CString& name : Texts(pair.target_applications))
            rows.targetApps.push_back(GetApplicationDisplayName(name));
    }
}

bool SaveRuleFilters(const RuleFilterRows& rows, user_pair& pair) {
    std::vector<CString> requester;
    for (const CString& shown : rows.requesterApps) {
        requester.push_back(GetApplicationInternalName(shown));
    }
    // A second pass puts "express" behind all the other names, not next to its "Job". The test is
    // on the shown word because the rows hold display names.
    for (const CString& shown : rows.requesterApps) {
        if (shown == kJob) requester.push_back(kExpress);
    }
    std::vector<CString> target = InternalNames(rows.targetApps);
    // One "*" among the internal names drops the rest and leads to a NULL list, the form
    // LoadRuleFilters shows as "all". Users, domains, nodes and subnets get no such step: their
    // "*" row is stored as a list with that one entry.
    if (HasAny(requester)) requester.clear();
    if (HasAny(target)) target.clear();

    struct Field {
        const std::vector<CString>& texts;
        char** user_pair::*member;
    };
    const Field fields[] = {
        {rows.netmasks, &user_pair::netmasks},
        {requester, &user_pair::requester_applications},
        {target, &user_pair::target_applications},
        {rows.domains, &user_pair::requester_domains},
        {rows.users, &user_pair::requester_users},
        {rows.nodes, &user_pair::requester_nodes},
        {rows.subnets, &user_pair::requester_subnets},
    };
    // Every list is made before the record changes, so a failure leaves it
    // as it was.
    std::vector<ml_list> made;
    for (const Field& field : fields) {
        ml_list list = nullptr;
        if (!ToList(field.texts, &list)) {
            for (ml_list& done : made) Free_Ml(&done);
            return false;
        }
        made.push_back(list);
    }
    // The new lists were made in the order of `fields`, so equal indexes mean the same list. From
    // here on the record owns them.
    for (size_t i = 0; i < made.size(); ++i) {
        ml_list old = pair.*fields[i].member;
        Free_Ml(&old);
        pair.*fields[i].member = made[i];
    }
    return true;
}

int FirstEmptyRuleFilter(const RuleFilterRows& rows, CString& message) {
    const struct {
        const std::vector<CString>& list;
        const char* title;
    } lists[] = {
        {rows.users, "Requester Users"},
        {rows.domains, "Requester Domains"},
        {rows.nodes, "Requester Nodes"},
        {rows.subnets, "Requester Subnets"},
        {rows.requesterApps, "Requester Applications"},
        {rows.targetApps, "Target Applications"},
    };
    // The result is the position in this table, so its order is part of the contract. Netmasks are
    // left out because a rule may have none.
    for (int i = 0; i < 6; ++i) {
        if (!lists[i].list.empty()) continue;
        message = CString::Format("Please enter at least one value in %s list", lists[i].title);
        return i;
    }
    return -1;
}

std::vector<CString> RequesterApplicationChoices(int components, double version) {
    std::vector<const char*> names = {"*", "core", "console"};
    if ((components & kComponentJ5Console) != 0) names.push_back("j5console");
    // The bound is exclusive: 2.01 itself does not get "emgr", 2.02 does.
    if (version > 2.01) names.push_back("emgr");
    names.push_back("cli");
    names.push_back("api");
    if ((components & kComponentJ5Center) != 0) names.push_back("sprd");
    std::vector<CString> shown;
    for (const char* name : names) shown.push_back(GetApplicationDisplayName(name));
    return shown;
}

std::vector<CString> TargetApplicationChoices(int components) {
    std::vector<CString> shown = {GetApplicationDisplayName(kAny)};
    for (const char* name : {"qmt_server", "qmt_satellite"}) {
        CString word = GetApplicationDisplayName(name);
        // Without the kComponentJ5Center flag the display name is replaced, and one that is
        // neither "Center" nor "Edge" would become an empty choice.
        shown.push_back((components & kComponentJ5Center) != 0 ? word
                                                               : GetTargetApplicationWord(word));
    }
    return shown;
}

CString GetTargetApplicationWord(const CString& word) {
    if (word == "Center") return "Controller";
    if (word == "Edge") return "Satellite";
    return CString();
}
