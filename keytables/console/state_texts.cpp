// Texts of scheduler job states, hold reasons and run stages, the name of
// the operating system, and the printer's underscore helper.
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "keytables.h"

namespace {

constexpr const char* kNotAvailable = "N.A.";

struct StageText {
    int stage;
    const char* text;
};

template <size_t N>
const char* text_of(const StageText (&table)[N], int stage) {
    for (const StageText& entry : table) {
        if (entry.stage == stage) return entry.text;
    }
    return kNotAvailable;
}

constexpr StageText kCoreStages[] = {
    {0, "Initialize"},
    {1, "Start"},
    {2, "Gather Satellite Information"},
    {4, "Create Satellite Working Directory"},
    {5, "Pre Commands"},
    {6, "Snapshot"},
    {7, "Compare Snapshots"},
    {8, "Transform Lists"},
    {9, "Pre Transfer Deletion"},
    {10, "Split Transfer Lists"},
    {11, "Split Transfer Lists"},
    {12, "Transfer"},
    {13, "Post Transfer Deletion"},
    {14, "Continuous Update Idle"},
    {15, "Post Commands"},
    {16, "Remote Cleanup"},
    {17, "Local Cleanup"},
    {18, "End"},
};

constexpr StageText kSprdStages[] = {
    {0, "Initialize"},
    {1, "Validity"},
    {3, "Pre Distribution Download"},
    {4, "Center Pre Commands"},
    {5, "Connect Edges"},
    {6, "Connect Edges"},
    {7, "Edges Enable Pre Command"},
    {8, "Edges Pre Command"},
    {9, "Planning"},
    {10, "Planning"},
    {11, "Planning"},
    {12, "Planning"},
    {13, "Transfer"},
    {14, "Transfer"},
    {15, "Continuous Update Idle"},
    {16, "Edges-Post-Command"},
    {17, "Edges-Completion"},
    {18, "Center-Post-Command"},
    {19, "Cleanup"},
    {20, "End"},
};

constexpr StageText kRollbackSprdStages[] = {
    {10, "Initialize"},         {20, "Initialize"},        {30, "Center Pre Commands"},
    {40, "Connect Edges"},      {50, "Edges Pre Command"}, {60, "Reloading"},
    {70, "Edges Post Command"}, {80, "Edges-Completion"},  {90, "Center Post Command"},
    {100, "Cleanup"},           {110, "Cleanup"},          {120, "End"},
};

constexpr StageText kRollbackStages[] = {
    {10, "Initialize"},
    {20, "Start"},
    {30, "Gather Remote Information"},
    {50, "Working Directory Creation"},
    {60, "Pre Commands"},
    {90, "Remote Cleanup"},
    {100, "Local Cleanup"},
    {110, "End"},
};

// PRETTY_NAME of /etc/os-release without its quotes; empty when absent.
std::string pretty_name() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string value = line.substr(12);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return "";
}

}  // namespace

extern "C" {

KEYTABLES_API const char* enum_to_state(int state, int continuous) {
    static constexpr const char* kStates[] = {"Submit",
                                              "Initializing",
                                              "Running",
                                              "Completed",
                                              "Fail",
                                              "Interuptted",
                                              "Abort",
                                              "Scheduled",
                                              "Hold",
                                              "Hold Recovering",
                                              "Waiting For Confirm"};
    if (state == 7 && continuous == 1) return "Continuous Update";
    if (state < 0 || state >= static_cast<int>(std::size(kStates))) return kNotAvailable;
    return kStates[state];
}

KEYTABLES_API const char* enum_to_hold_state(int reason) {
    switch (reason) {
        case 1:
            return "Hold [Out of execution timeframe]";
        case 2:
            return "Hold [Priority]";
        case 3:
            return "Hold [Administrative]";
        default:
            return "Hold";
    }
}

KEYTABLES_API const char* enum_to_core_stage(int stage) {
    return text_of(kCoreStages, stage);
}

KEYTABLES_API const char* enum_to_core_j5_stage(int stage) {
    if (stage == 2) return "Gather Edge Information";
    if (stage == 4) return "Create Edge Working Directory";
    return text_of(kCoreStages, stage);
}

KEYTABLES_API const char* enum_to_sprd_stage(int stage) {
    return text_of(kSprdStages, stage);
}

KEYTABLES_API const char* enum_to_rollback_sprd_stage(int stage) {
    return text_of(kRollbackSprdStages, stage);
}

KEYTABLES_API const char* enum_to_rollback_stage(int stage) {
    return text_of(kRollbackStages, stage);
}

// "Linux", the kernel release and the distribution's name, cut to the
// buffer the callers have always given (KEYTABLES_OS_STRING_SIZE bytes).
KEYTABLES_API int get_os_string(char* text) {
    if (text == nullptr) return 0;
    struct utsname names {};
    if (uname(&names) != 0) return 0;
    std::string result = std::string("Linux ") + names.release;
    std::string distribution = pretty_name();
    if (!distribution.empty()) result += ", " + distribution;
    snprintf(text, KEYTABLES_OS_STRING_SIZE, "%s", result.c_str());
    return 1;
}

KEYTABLES_API char* remove_underscore(char* text) {
    if (text == nullptr) return nullptr;
    char* cursor = text;
    for (; *cursor != '\0'; ++cursor) {
        if (*cursor == '_') *cursor = ' ';
    }
    return cursor;
}

}  // extern "C"
