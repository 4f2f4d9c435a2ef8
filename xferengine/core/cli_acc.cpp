// The zlane command table: 226 qualifier rows, their value routines, and
// the engine's helpers over the parse result.
#include "core/cli_acc.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "baselib.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "frame/module_frame.h"
#include "local/con_file.h"
#include "session/protocol.h"
#include "wire/band.h"
#include "xferengine.h"

namespace {

// Row flags of this table.
enum : uint32_t {
    kNumber = 0x2,
    kValue = 0x4,
    kAction = 0x8,
    kPresent = 0x20,
    kPositional = 0x40,
    kKeywordList = 0x100,
    kNegatable = 0x200,
    kDate = 0x400,
    kConfidential = 0x800,
    kParenList = 0x1000,
    kHidden = 0x40000,
    kWholeWords = 0x100000,
    kPreferred = 0x800000,
    kLocalOnly = 0x2000000,
    kNoFileParameters = 0x4000000
};

// ---- Value routines ---------------------------------------------------------
// Each is called with mode 0 to check the value; any other mode accepts.

bool all_digits(const char* text) {
    if (text == nullptr || *text == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

int check_preserve_value(int mode, char* text, void**, const cli_qualifier_row*) {
    if (mode != CLI_OP_CHECK) return 1;
    if (text == nullptr) return 0;
    std::string value(text);
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        std::string item =
            value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.compare(0, 2, "no") != 0 && value.find("no" + item) != std::string::npos) return 0;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return 1;
}

int check_positive_value(int mode, char* text, void**, const cli_qualifier_row*) {
    if (mode != CLI_OP_CHECK) return 1;
    return all_digits(text) && std::atol(text) > 0 ? 1 : 0;
}

int check_owner_id(int mode, char* text, void**, const cli_qualifier_row*) {
    if (mode != CLI_OP_CHECK) return 1;
    return text != nullptr && text[0] != '-' ? 1 : 0;
}

int check_x_command(int mode, char* text, void**, const cli_qualifier_row*) {
    if (mode != CLI_OP_CHECK) return 1;
    if (text == nullptr) {
        new_dbg_str(ZLFLOW, "check_x_command() - x_command is NULL\n");
        return 0;
    }
    if (std::strlen(text) > 512) {
        new_dbg_str(ZLFLOW, "check_x_command() - x_command too long\n");
        return 0;
    }
    return 1;
}

int check_max_small_file(int mode, char* text, void**, const cli_qualifier_row*) {
    if (mode != CLI_OP_CHECK) return 1;
    return all_digits(text) && std::atol(text) < 55001 ? 1 : 0;
}

int check_command_parameters(int mode, char* text, void**, const cli_qualifier_row*) {
    if (mode != CLI_OP_CHECK) return 1;
    if (text == nullptr || std::strlen(text) > 512) return 0;
    int words = 0;
    bool in_word = false;
    for (const char* p = text; *p != '\0'; ++p) {
        bool blank = *p == ' ' || *p == '\t';
        if (!blank && !in_word) ++words;
        in_word = !blank;
    }
    return words <= 63 ? 1 : 0;
}

int check_bandwidth_value(int mode, char* text, void**, const cli_qualifier_row*) {
    return band_is_valid_setting(mode, text);
}

int check_protection_value(int mode, char* text, void**, const cli_qualifier_row*) {
    if (mode != CLI_OP_CHECK) return 1;
    return zl::pr_check_protection_mask(text);
}

int accept_all(int, char*, void**, const cli_qualifier_row*) {
    return 1;
}

constexpr cli_bit_keyword kProbeBits[] = {
    {"login", 0},          {"scan", 1},          {"file", 2},      {"l_pre_command", 3},
    {"l_command", 4},      {"r_pre_command", 5}, {"r_command", 6}, {"l_all_commands", 7},
    {"r_all_commands", 8}, {"all_commands", 9},  {nullptr, 0}};

// Keyword lists.
constexpr const char* kAssumeKeywords[] = {"y", "n", "q", "a"};
constexpr const char* kPreserveKeywords[] = {
    "modification_date", "nomodification_date", "protection",     "noprotection",
    "ownership",         "noownership",         "dir_protection", "nodir_protection"};
constexpr const char* kCompressionKeywords[] = {"none", "normal", "power", "ap"};
constexpr const char* kMonitorKeywords[] = {"zephlane"};
constexpr const char* kReplaceKeywords[] = {"always", "different_modification",
                                            "newer_modification", "never", "ask"};
constexpr const char* kRecoverKeywords[] = {"recover", "normal", "restart", "force", "skip"};
constexpr const char* kVerifyKeywords[] = {"sync", "crc", "compare"};
constexpr const char* kRmsRestoreKeywords[] = {"fdl", "encapsulate"};
constexpr const char* kRmsPreserveKeywords[] = {"fdl", "encapsulate"};
constexpr const char* kFormatReportKeywords[] = {"full", "summary", "log", "total"};
constexpr const char* kRecursionKeywords[] = {"none", "source", "both"};
constexpr const char* kLinksKeywords[] = {"ignore", "link", "file", "both"};
constexpr const char* kInformationKeywords[] = {"all", "version", "features"};
constexpr const char* kDirLinksKeywords[] = {"ignore", "link", "dir"};
constexpr const char* kPathCreateKeywords[] = {"all", "last"};
constexpr const char* kAuthenticateKeywords[] = {"certificate", "name", "all"};
constexpr const char* kMonLevelKeywords[] = {"min", "detailed", "verbose", "default"};
constexpr const char* kLineCipherKeywords[] = {
    "bf",          "bf-cbc",      "bf-cfb",       "bf-ecb",       "bf-ofb",       "cast",
    "cast-cbc",    "cast5-cbc",   "cast5-cfb",    "cast5-ecb",    "cast5-ofb",    "des",
    "des-cbc",     "des-cfb",     "des-ecb",      "des-ede",      "des-ede-cbc",  "des-ede-cfb",
    "des-ede-ofb", "des-ede3",    "des-ede3-cbc", "des-ede3-cfb", "des-ede3-ofb", "des-ofb",
    "des3",        "desx",        "rc2",          "rc2-40-cbc",   "rc2-64-cbc",   "rc2-cbc",
    "rc2-cfb",     "rc2-ecb",     "rc2-ofb",      "rc4",          "rc4-40",       "aes-128-cbc",
    "aes-128-ecb", "aes-192-cbc", "aes-192-ecb",  "aes-256-cbc",  "aes-256-ecb"};
constexpr const char* kCopyFilesKeywords[] = {"all", "newer", "date_difference"};
constexpr const char* kTypeKeywords[] = {"text", "binary", "autodetect", "vmsc"};
constexpr const char* kFlushRateKeywords[] = {"none", "packet", "file"};
constexpr const char* kLogFormatKeywords[] = {"full", "summary", "log", "total"};
constexpr const char* kWarningStatusKeywords[] = {"error", "warning", "success"};
constexpr const char* kRescheduleTypeKeywords[] = {"start", "end", "success", "error", "both"};
constexpr const char* kRescheduleFromKeywords[] = {"issue", "end"};
constexpr const char* kPreTransferOrderKeywords[] = {"local_before_remote", "parallel",
                                                     "remote_before_local"};
constexpr const char* kRecoverTypeKeywords[] = {"force", "skip", "recover", "restart"};
constexpr const char* kCaseKeywords[] = {"upper", "lower", "exact"};
constexpr const char* kPostTransferOrderKeywords[] = {"local_before_remote", "parallel",
                                                      "remote_before_local"};
constexpr const char* kLogFileOpenModeKeywords[] = {"override", "overwrite", "append", "new"};
constexpr const char* kStandardTableKeywords[] = {"default", "mvs", "oem1"};
constexpr const char* kProbeKeywords[] = {
    "login",         "scan",      "file",           "l_pre_command",  "l_command",
    "r_pre_command", "r_command", "l_all_commands", "r_all_commands", "all_commands"};
constexpr const char* kCipherKeywords[] = {"DES", "3DES", "RC4", "RC2", "AES", "default"};

// Conflict and must-with lists (qualifier ids).
constexpr int32_t kConfirmConflicts[] = {23};
constexpr int32_t kChangedStatusNeeds[] = {12, 13};
constexpr int32_t kCreatedNeeds[] = {12, 13};
constexpr int32_t kModifiedNeeds[] = {12, 13};
constexpr int32_t kContextFileConflicts[] = {192};
constexpr int32_t kPasswordConflicts[] = {148, 7};
constexpr int32_t kExecuteOnlyConflicts[] = {9};
constexpr int32_t kSkipNeeds[] = {9};
constexpr int32_t kForceNeeds[] = {9};
constexpr int32_t kQLinkDownCommandNeeds[] = {46};
constexpr int32_t kPLinkDownCommandNeeds[] = {46};
constexpr int32_t kQLinkUpCommandNeeds[] = {43};
constexpr int32_t kPLinkUpCommandNeeds[] = {43};
constexpr int32_t kQExitCommandNeeds[] = {36};
constexpr int32_t kPExitCommandNeeds[] = {36};
constexpr int32_t kQLocalCommandNeeds[] = {26};
constexpr int32_t kPLocalCommandNeeds[] = {26};
constexpr int32_t kQRemoteCommandNeeds[] = {28};
constexpr int32_t kPRemoteCommandNeeds[] = {28};
constexpr int32_t kSuspendNeeds[] = {62};
constexpr int32_t kResumeNeeds[] = {62};
constexpr int32_t kKillNeeds[] = {62};
constexpr int32_t kCaDirectoryNeeds[] = {81};
constexpr int32_t kCaFileNeeds[] = {81};
constexpr int32_t kMonNodeNeeds[] = {207, 191};
constexpr int32_t kMonTypeNeeds[] = {207, 191};
constexpr int32_t kMonLevelNeeds[] = {207, 191};
constexpr int32_t kLineCipherConflicts[] = {89, 88};
constexpr int32_t kLinePhraseConflicts[] = {89, 88};
constexpr int32_t kLineEncryptionConflicts[] = {89, 88};
constexpr int32_t kInitSyncNeeds[] = {121};
constexpr int32_t kRemotePreSyncNeeds[] = {133};
constexpr int32_t kLocalPreSyncNeeds[] = {138};
constexpr int32_t kQueryParameterAnswersNeeds[] = {127};
constexpr int32_t kPostIndependentCommandsNeeds[] = {26, 28};
constexpr int32_t kRetrieveRemoteLogNeeds[] = {102};
constexpr int32_t kDeleteRemoteLogNeeds[] = {167};
constexpr int32_t kLogFileOpenModeNeeds[] = {111};
constexpr int32_t kRemoveDirNeeds[] = {32};
constexpr int32_t kControllerUserNeeds[] = {23};
constexpr int32_t kControllerPasswordNeeds[] = {23};
constexpr int32_t kControllerDomainNeeds[] = {23};
constexpr int32_t kRunOptionConflicts[] = {14};
constexpr int32_t kRunOptionNeeds[] = {23};
constexpr int32_t kTriggerFileNeeds[] = {23};
constexpr int32_t kFileSpecExistanceNeeds[] = {179};
constexpr int32_t kOnceTimeNeeds[] = {179};
constexpr int32_t kEveryNeeds[] = {179};
constexpr int32_t kDailyNeeds[] = {179};
constexpr int32_t kProbeConflicts[] = {23};
constexpr int32_t kMonParentApplicationNeeds[] = {191};
constexpr int32_t kMonParentUidNeeds[] = {191};
constexpr int32_t kNewMonitorConflicts[] = {207};
constexpr int32_t kMonitorGroupNeeds[] = {191};
constexpr int32_t kTraceAfterNeeds[] = {49};
constexpr int32_t kTraceWithHoldNeeds[] = {197};
constexpr int32_t kOwnerUserConflicts[] = {1};
constexpr int32_t kOwnerGroupConflicts[] = {66};
constexpr int32_t kWaitIntervalNeeds[] = {105};
constexpr int32_t kWaitTimeoutNeeds[] = {105};
constexpr int32_t kWaitNoMessagesNeeds[] = {105};
constexpr int32_t kMonitorUidNeeds[] = {191};
constexpr int32_t kScrambledControllerPasswordConflicts[] = {177};
constexpr int32_t kScrambledControllerPasswordNeeds[] = {23};
constexpr int32_t kOldMonitorConflicts[] = {191};

// The qualifier rows, in table order.
const cli_qualifier_row kQualifierRows[] = {
    {"assume", 0, kValue, kAssumeKeywords, std::size(kAssumeKeywords), nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"uid", 1, kValue | kNumber | kPositional | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, check_owner_id, nullptr},
    {"gid", 66, kValue | kNumber | kPositional | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, check_owner_id, nullptr},
    {"preserve", 67, kValue | kKeywordList | kPresent | kPositional | kNegatable | kPreferred,
     kPreserveKeywords, std::size(kPreserveKeywords), nullptr, 0, nullptr, 0,
     "protection,dir_protection", check_preserve_value, nullptr},
    {"interval", 2, kValue | kNumber | kPositional | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, cli_conv_string_to_seconds, nullptr},
    {"min_model_size", 70, kValue | kNumber | kPositional | kNegatable, nullptr, 0, nullptr, 0,
     nullptr, 0, nullptr, nullptr, nullptr},
    {"max_small_file", 74, kValue | kNumber | kPositional | kNegatable, nullptr, 0, nullptr, 0,
     nullptr, 0, nullptr, check_max_small_file, nullptr},
    {"compression", 3, kValue | kPositional | kNegatable | kPreferred, kCompressionKeywords,
     std::size(kCompressionKeywords), nullptr, 0, nullptr, 0, "ap", nullptr, nullptr},
    {"confirm", 4, kNegatable, nullptr, 0, kConfirmConflicts, std::size(kConfirmConflicts), nullptr,
     0, nullptr, nullptr, nullptr},
    {"monitor", 31, kValue | kNegatable, kMonitorKeywords, std::size(kMonitorKeywords), nullptr, 0,
     nullptr, 0, "zephlane", nullptr, nullptr},
    {"replace", 5, kValue | kPresent, kReplaceKeywords, std::size(kReplaceKeywords), nullptr, 0,
     nullptr, 0, "ask", nullptr, nullptr},
    {"exclude", 6, kValue | kPositional | kNegatable | kParenList, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"dump", 7, kNegatable | kAction, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"report", 8, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, "", nullptr, nullptr},
    {"model", 41, kValue | kPositional | kNegatable | kParenList | kPreferred, nullptr, 0, nullptr,
     0, nullptr, 0, "", nullptr, nullptr},
    {"recover", 9, kValue | kAction | kPreferred, kRecoverKeywords, std::size(kRecoverKeywords),
     nullptr, 0, nullptr, 0, "force", nullptr, nullptr},
    {"changed_status", 42, kPositional | kNegatable, nullptr, 0, nullptr, 0, kChangedStatusNeeds,
     std::size(kChangedStatusNeeds), nullptr, nullptr, nullptr},
    {"created", 10, kPositional | kNegatable, nullptr, 0, nullptr, 0, kCreatedNeeds,
     std::size(kCreatedNeeds), nullptr, nullptr, nullptr},
    {"modified", 11, kPositional | kNegatable, nullptr, 0, nullptr, 0, kModifiedNeeds,
     std::size(kModifiedNeeds), nullptr, nullptr, nullptr},
    {"since", 12, kValue | kDate | kPositional | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0,
     "today", nullptr, nullptr},
    {"before", 13, kValue | kDate | kPositional | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0,
     "today", nullptr, nullptr},
    {"hold_until", 14, kValue | kDate | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"verify", 15, kValue | kKeywordList | kPositional | kNegatable | kPreferred, kVerifyKeywords,
     std::size(kVerifyKeywords), nullptr, 0, nullptr, 0, "sync,crc,compare", nullptr, nullptr},
    {"rms_restore", 72, kValue | kPositional, kRmsRestoreKeywords, std::size(kRmsRestoreKeywords),
     nullptr, 0, nullptr, 0, "fdl", nullptr, nullptr},
    {"rms_preserve", 73, kValue | kPositional, kRmsPreserveKeywords,
     std::size(kRmsPreserveKeywords), nullptr, 0, nullptr, 0, "fdl", nullptr, nullptr},
    {"format_report", 71, kValue, kFormatReportKeywords, std::size(kFormatReportKeywords), nullptr,
     0, nullptr, 0, "full", nullptr, nullptr},
    {"recursion", 16, kValue | kPositional | kNegatable, kRecursionKeywords,
     std::size(kRecursionKeywords), nullptr, 0, nullptr, 0, "both", nullptr, nullptr},
    {"links", 39, kValue | kPositional | kNegatable, kLinksKeywords, std::size(kLinksKeywords),
     nullptr, 0, nullptr, 0, "file", nullptr, nullptr},
    {"context_file", 17, kValue | kNegatable | kPreferred, nullptr, 0, kContextFileConflicts,
     std::size(kContextFileConflicts), nullptr, 0, nullptr, nullptr, nullptr},
    {"user", 18, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"password", 19, kValue | kNegatable | kConfidential | kHidden, nullptr, 0, kPasswordConflicts,
     std::size(kPasswordConflicts), nullptr, 0, nullptr, nullptr, nullptr},
    {"error_abort", 20, kPresent | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"execute_only", 40, kValue | kAction, nullptr, 0, kExecuteOnlyConflicts,
     std::size(kExecuteOnlyConflicts), nullptr, 0, "", nullptr, nullptr},
    {"warning_abort", 21, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"silent", 22, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"batch", 23, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, "", nullptr, nullptr},
    {"skip", 24, kNegatable, nullptr, 0, nullptr, 0, kSkipNeeds, std::size(kSkipNeeds), nullptr,
     nullptr, nullptr},
    {"force", 25, kNegatable, nullptr, 0, nullptr, 0, kForceNeeds, std::size(kForceNeeds), nullptr,
     nullptr, nullptr},
    {"link_down_command", 46, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_x_command, nullptr},
    {"q_link_down_command", 48, kValue | kNegatable, nullptr, 0, nullptr, 0, kQLinkDownCommandNeeds,
     std::size(kQLinkDownCommandNeeds), nullptr, nullptr, nullptr},
    {"p_link_down_command", 47, kValue | kNegatable, nullptr, 0, nullptr, 0, kPLinkDownCommandNeeds,
     std::size(kPLinkDownCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"link_up_command", 43, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_x_command, nullptr},
    {"q_link_up_command", 45, kValue | kNegatable, nullptr, 0, nullptr, 0, kQLinkUpCommandNeeds,
     std::size(kQLinkUpCommandNeeds), nullptr, nullptr, nullptr},
    {"p_link_up_command", 44, kValue | kNegatable, nullptr, 0, nullptr, 0, kPLinkUpCommandNeeds,
     std::size(kPLinkUpCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"exit_command", 36, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_x_command, nullptr},
    {"q_exit_command", 38, kValue | kNegatable, nullptr, 0, nullptr, 0, kQExitCommandNeeds,
     std::size(kQExitCommandNeeds), nullptr, nullptr, nullptr},
    {"p_exit_command", 37, kValue | kNegatable, nullptr, 0, nullptr, 0, kPExitCommandNeeds,
     std::size(kPExitCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"local_command", 26, kValue | kNegatable | kPreferred, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, check_x_command, nullptr},
    {"q_local_command", 34, kValue | kNegatable, nullptr, 0, nullptr, 0, kQLocalCommandNeeds,
     std::size(kQLocalCommandNeeds), nullptr, nullptr, nullptr},
    {"p_local_command", 27, kValue | kNegatable, nullptr, 0, nullptr, 0, kPLocalCommandNeeds,
     std::size(kPLocalCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"remote_command", 28, kValue | kNegatable | kParenList | kPreferred, nullptr, 0, nullptr, 0,
     nullptr, 0, nullptr, check_x_command, nullptr},
    {"q_remote_command", 35, kValue | kNegatable, nullptr, 0, nullptr, 0, kQRemoteCommandNeeds,
     std::size(kQRemoteCommandNeeds), nullptr, nullptr, nullptr},
    {"p_remote_command", 29, kValue | kNegatable, nullptr, 0, nullptr, 0, kPRemoteCommandNeeds,
     std::size(kPRemoteCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"delete", 32, kPositional | kNegatable | kPreferred, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"temp_dir", 33, kValue | kNegatable | kParenList | kPreferred, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"trace", 49, kValue | kNegatable | kPreferred, nullptr, 0, nullptr, 0, nullptr, 0, "", nullptr,
     nullptr},
    {"information", 50, kValue | kAction, kInformationKeywords, std::size(kInformationKeywords),
     nullptr, 0, nullptr, 0, "version", nullptr, nullptr},
    {"bandwidth", 51, kValue | kPositional | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, check_bandwidth_value, nullptr},
    {"port", 52, kValue | kNumber | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, "5745", nullptr,
     nullptr},
    {"service", 53, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, "zlane$server",
     nullptr, nullptr},
    {"r_trace", 54, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"base_interval", 55, kValue | kNumber | kPresent, nullptr, 0, nullptr, 0, nullptr, 0, "1",
     cli_conv_string_to_minutes, nullptr},
    {"factor", 56, kValue | kNumber, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"max_interval", 57, kValue | kNumber, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     cli_conv_string_to_minutes, nullptr},
    {"retries", 58, kValue | kNumber, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"terminate_after", 61, kValue | kDate, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"job_id", 62, kValue | kNumber, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"suspend", 63, kNegatable | kAction, nullptr, 0, nullptr, 0, kSuspendNeeds,
     std::size(kSuspendNeeds), nullptr, nullptr, nullptr},
    {"resume", 64, kNegatable | kAction, nullptr, 0, nullptr, 0, kResumeNeeds,
     std::size(kResumeNeeds), nullptr, nullptr, nullptr},
    {"kill", 65, kNegatable | kAction, nullptr, 0, nullptr, 0, kKillNeeds, std::size(kKillNeeds),
     nullptr, nullptr, nullptr},
    {"follow_links", 68, kPositional | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"dir_links", 69, kValue | kPositional, kDirLinksKeywords, std::size(kDirLinksKeywords),
     nullptr, 0, nullptr, 0, "link", nullptr, nullptr},
    {"group", 75, kValue, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"domain", 77, kValue, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"path_create", 78, kValue | kNegatable, kPathCreateKeywords, std::size(kPathCreateKeywords),
     nullptr, 0, nullptr, 0, "last", nullptr, nullptr},
    {"log_name", 79, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, "", nullptr, nullptr},
    {"job_name", 80, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, "", nullptr, nullptr},
    {"authenticate", 81, kValue | kKeywordList, kAuthenticateKeywords,
     std::size(kAuthenticateKeywords), nullptr, 0, nullptr, 0, "all", nullptr, nullptr},
    {"encryption", 82, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"ca_directory", 83, kValue, nullptr, 0, nullptr, 0, kCaDirectoryNeeds,
     std::size(kCaDirectoryNeeds), nullptr, nullptr, nullptr},
    {"ca_file", 84, kValue, nullptr, 0, nullptr, 0, kCaFileNeeds, std::size(kCaFileNeeds), nullptr,
     nullptr, nullptr},
    {"certificate", 85, kValue, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"key", 86, kValue | kPreferred, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"key_phrase", 87, kValue | kConfidential, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"s_phrase", 88, kValue | kConfidential | kHidden, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"s_cipher", 89, kValue | kConfidential | kHidden, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"comment", 90, kValue, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"mon_node", 91, kValue | kLocalOnly, nullptr, 0, nullptr, 0, kMonNodeNeeds,
     std::size(kMonNodeNeeds), nullptr, nullptr, nullptr},
    {"mon_type", 92, kValue | kLocalOnly, nullptr, 0, nullptr, 0, kMonTypeNeeds,
     std::size(kMonTypeNeeds), nullptr, nullptr, nullptr},
    {"mon_level", 93, kValue | kLocalOnly, kMonLevelKeywords, std::size(kMonLevelKeywords), nullptr,
     0, kMonLevelNeeds, std::size(kMonLevelNeeds), nullptr, nullptr, nullptr},
    {"code", 94, kValue | kNegatable | kConfidential | kHidden, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"cv_security", 95, kPositional | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"line_cipher", 96, kValue | kPresent | kNegatable | kWholeWords, kLineCipherKeywords,
     std::size(kLineCipherKeywords), kLineCipherConflicts, std::size(kLineCipherConflicts), nullptr,
     0, "des-cbc", nullptr, nullptr},
    {"line_phrase", 97, kValue | kConfidential | kHidden, nullptr, 0, kLinePhraseConflicts,
     std::size(kLinePhraseConflicts), nullptr, 0, nullptr, nullptr, nullptr},
    {"line_encryption", 98, kPositional | kNegatable, nullptr, 0, kLineEncryptionConflicts,
     std::size(kLineEncryptionConflicts), nullptr, 0, nullptr, nullptr, nullptr},
    {"mac_phrase", 99, kValue | kNegatable | kConfidential | kHidden, nullptr, 0, nullptr, 0,
     nullptr, 0, "default", nullptr, nullptr},
    {"list", 100, kValue | kPositional | kNegatable | kParenList | kPreferred, nullptr, 0, nullptr,
     0, nullptr, 0, nullptr, nullptr, nullptr},
    {"l_sync", 101, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"r_sync", 102, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"go", 104, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"wait", 105, kNegatable | kPreferred | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"copy_files", 106, kValue | kPresent | kNegatable, kCopyFilesKeywords,
     std::size(kCopyFilesKeywords), nullptr, 0, nullptr, 0, "all", nullptr, nullptr},
    {"type", 107, kValue | kPresent | kNegatable, kTypeKeywords, std::size(kTypeKeywords), nullptr,
     0, nullptr, 0, "autodetect", nullptr, nullptr},
    {"flush_rate", 108, kValue | kPresent | kNegatable, kFlushRateKeywords,
     std::size(kFlushRateKeywords), nullptr, 0, nullptr, 0, "file", nullptr, nullptr},
    {"net_packet_size", 109, kValue | kNumber | kPresent | kNegatable, nullptr, 0, nullptr, 0,
     nullptr, 0, "65024", nullptr, nullptr},
    {"directory_prefix", 110, kValue | kPositional | kNegatable | kParenList, nullptr, 0, nullptr,
     0, nullptr, 0, nullptr, nullptr, nullptr},
    {"log_file", 111, kValue | kNegatable | kPreferred, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"log_format", 112, kValue | kNegatable, kLogFormatKeywords, std::size(kLogFormatKeywords),
     nullptr, 0, nullptr, 0, "full", nullptr, nullptr},
    {"time_tolerance", 113, kValue | kNumber | kPositional | kNegatable, nullptr, 0, nullptr, 0,
     nullptr, 0, nullptr, nullptr, nullptr},
    {"keep_alive_timer", 114, kValue | kNumber | kPresent | kNegatable, nullptr, 0, nullptr, 0,
     nullptr, 0, "300", cli_conv_string_to_seconds, nullptr},
    {"warning_status", 115, kValue | kNegatable, kWarningStatusKeywords,
     std::size(kWarningStatusKeywords), nullptr, 0, nullptr, 0, "warning", nullptr, nullptr},
    {"tsubmit_quals", 116, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"reschedule_period", 117, kValue | kNumber | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0,
     nullptr, 0, nullptr, cli_conv_string_to_seconds, nullptr},
    {"reschedule_type", 118, kValue | kNegatable | kLocalOnly, kRescheduleTypeKeywords,
     std::size(kRescheduleTypeKeywords), nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"reschedule_from", 119, kValue | kNegatable | kLocalOnly, kRescheduleFromKeywords,
     std::size(kRescheduleFromKeywords), nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"compressed_suffix", 120, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"init_command", 121, kValue | kNegatable | kPreferred | kLocalOnly, nullptr, 0, nullptr, 0,
     nullptr, 0, nullptr, nullptr, nullptr},
    {"init_parameter", 122, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"init_log_file", 123, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"init_sync", 124, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, kInitSyncNeeds,
     std::size(kInitSyncNeeds), nullptr, nullptr, nullptr},
    {"init_queue", 125, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"translation_table", 126, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"template_file", 127, kValue | kNegatable | kNoFileParameters, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"template_parameter_file", 128, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"source_spec", 129, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"target_spec", 130, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"node", 131, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"save_command", 132, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"remote_pre_command", 133, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"remote_pre_parameter", 134, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"remote_pre_log_file", 135, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"remote_pre_queue", 136, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"remote_pre_sync", 137, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, kRemotePreSyncNeeds,
     std::size(kRemotePreSyncNeeds), nullptr, nullptr, nullptr},
    {"local_pre_command", 138, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"local_pre_parameter", 139, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"local_pre_log_file", 140, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"local_pre_queue", 141, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"local_pre_sync", 142, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, kLocalPreSyncNeeds,
     std::size(kLocalPreSyncNeeds), nullptr, nullptr, nullptr},
    {"pre_independent_commands", 143, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"pre_transfer_order", 144, kValue | kNegatable | kLocalOnly, kPreTransferOrderKeywords,
     std::size(kPreTransferOrderKeywords), nullptr, 0, nullptr, 0, "parallel", nullptr, nullptr},
    {"local_log_file", 145, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"remote_log_file", 146, kValue | kNegatable | kParenList, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"query_parameter_answers", 147, kNegatable, nullptr, 0, nullptr, 0,
     kQueryParameterAnswersNeeds, std::size(kQueryParameterAnswersNeeds), nullptr, nullptr,
     nullptr},
    {"scrambled_password", 148, kValue | kNegatable | kPreferred, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"generate_scrambled_password", 149, kNegatable | kAction, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"send_scrambled_password", 150, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"verify_only", 151, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"local_queue", 34, kValue | kNegatable, nullptr, 0, nullptr, 0, kQLocalCommandNeeds,
     std::size(kQLocalCommandNeeds), nullptr, nullptr, nullptr},
    {"local_parameter", 27, kValue | kNegatable, nullptr, 0, nullptr, 0, kPLocalCommandNeeds,
     std::size(kPLocalCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"remote_queue", 35, kValue | kNegatable, nullptr, 0, nullptr, 0, kQRemoteCommandNeeds,
     std::size(kQRemoteCommandNeeds), nullptr, nullptr, nullptr},
    {"remote_parameter", 29, kValue | kNegatable, nullptr, 0, nullptr, 0, kPRemoteCommandNeeds,
     std::size(kPRemoteCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"link_down_queue", 48, kValue | kNegatable, nullptr, 0, nullptr, 0, kQLinkDownCommandNeeds,
     std::size(kQLinkDownCommandNeeds), nullptr, nullptr, nullptr},
    {"link_down_parameter", 47, kValue | kNegatable, nullptr, 0, nullptr, 0, kPLinkDownCommandNeeds,
     std::size(kPLinkDownCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"link_up_queue", 45, kValue | kNegatable, nullptr, 0, nullptr, 0, kQLinkUpCommandNeeds,
     std::size(kQLinkUpCommandNeeds), nullptr, nullptr, nullptr},
    {"link_up_parameter", 44, kValue | kNegatable, nullptr, 0, nullptr, 0, kPLinkUpCommandNeeds,
     std::size(kPLinkUpCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"exit_queue", 38, kValue | kNegatable, nullptr, 0, nullptr, 0, kQExitCommandNeeds,
     std::size(kQExitCommandNeeds), nullptr, nullptr, nullptr},
    {"exit_parameter", 37, kValue | kNegatable, nullptr, 0, nullptr, 0, kPExitCommandNeeds,
     std::size(kPExitCommandNeeds), nullptr, check_command_parameters, nullptr},
    {"recover_type", 152, kValue | kPresent, kRecoverTypeKeywords, std::size(kRecoverTypeKeywords),
     nullptr, 0, nullptr, 0, "force", nullptr, nullptr},
    {"exit_sync", 153, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"exit_log_file", 154, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"nic", 155, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"case", 156, kValue | kPositional | kNegatable, kCaseKeywords, std::size(kCaseKeywords),
     nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"post_independent_commands", 159, kNegatable, nullptr, 0, nullptr, 0,
     kPostIndependentCommandsNeeds, std::size(kPostIndependentCommandsNeeds), nullptr, nullptr,
     nullptr},
    {"post_transfer_order", 160, kValue | kNegatable, kPostTransferOrderKeywords,
     std::size(kPostTransferOrderKeywords), nullptr, 0, nullptr, 0, "local_before_remote", nullptr,
     nullptr},
    {"local_sync", 101, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"remote_sync", 102, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"list_prefix", 157, kValue | kPositional | kNegatable | kParenList, nullptr, 0, nullptr, 0,
     nullptr, 0, nullptr, nullptr, nullptr},
    {"list_recursion_base", 158, kValue | kPositional | kNegatable | kParenList, nullptr, 0,
     nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"dh", 161, kNegatable | kPreferred | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"dh_primes_dir", 162, kValue | kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"protection_mask", 164, kValue | kPositional, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_protection_value, nullptr},
    {"backup", 165, kPositional | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"parse_specs", 166, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"retrieve_remote_log", 167, kValue, nullptr, 0, nullptr, 0, kRetrieveRemoteLogNeeds,
     std::size(kRetrieveRemoteLogNeeds), nullptr, nullptr, nullptr},
    {"delete_remote_log", 168, kNegatable, nullptr, 0, nullptr, 0, kDeleteRemoteLogNeeds,
     std::size(kDeleteRemoteLogNeeds), nullptr, nullptr, nullptr},
    {"preserve_ntfs_permissions", 169, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"log_file_open_mode", 170, kValue, kLogFileOpenModeKeywords,
     std::size(kLogFileOpenModeKeywords), nullptr, 0, kLogFileOpenModeNeeds,
     std::size(kLogFileOpenModeNeeds), nullptr, nullptr, nullptr},
    {"virtual_user", 171, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"standard_table", 172, kValue, kStandardTableKeywords, std::size(kStandardTableKeywords),
     nullptr, 0, nullptr, 0, "oem1", nullptr, nullptr},
    {"remove_dir", 175, kPositional | kNegatable, nullptr, 0, nullptr, 0, kRemoveDirNeeds,
     std::size(kRemoveDirNeeds), nullptr, nullptr, nullptr},
    {"controller_user", 176, kValue | kPreferred | kLocalOnly, nullptr, 0, nullptr, 0,
     kControllerUserNeeds, std::size(kControllerUserNeeds), nullptr, nullptr, nullptr},
    {"controller_password", 177, kValue | kConfidential | kPreferred | kLocalOnly, nullptr, 0,
     nullptr, 0, kControllerPasswordNeeds, std::size(kControllerPasswordNeeds), nullptr, nullptr,
     nullptr},
    {"controller_domain", 178, kValue | kPreferred | kLocalOnly, nullptr, 0, nullptr, 0,
     kControllerDomainNeeds, std::size(kControllerDomainNeeds), nullptr, nullptr, nullptr},
    {"run_option", 179, kValue | kLocalOnly, nullptr, 0, kRunOptionConflicts,
     std::size(kRunOptionConflicts), kRunOptionNeeds, std::size(kRunOptionNeeds), nullptr, nullptr,
     nullptr},
    {"trigger_file", 180, kValue | kLocalOnly, nullptr, 0, nullptr, 0, kTriggerFileNeeds,
     std::size(kTriggerFileNeeds), nullptr, nullptr, nullptr},
    {"file_spec_existance", 181, kValue | kLocalOnly, nullptr, 0, nullptr, 0,
     kFileSpecExistanceNeeds, std::size(kFileSpecExistanceNeeds), nullptr, nullptr, nullptr},
    {"once_time", 182, kValue | kDate | kLocalOnly, nullptr, 0, nullptr, 0, kOnceTimeNeeds,
     std::size(kOnceTimeNeeds), nullptr, nullptr, nullptr},
    {"every", 183, kValue | kNumber | kLocalOnly, nullptr, 0, nullptr, 0, kEveryNeeds,
     std::size(kEveryNeeds), nullptr, cli_conv_string_to_minutes, nullptr},
    {"daily", 184, kValue | kLocalOnly, nullptr, 0, nullptr, 0, kDailyNeeds, std::size(kDailyNeeds),
     nullptr, nullptr, nullptr},
    {"lock_source", 185, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {"probe", 186, kValue | kKeywordList, kProbeKeywords, std::size(kProbeKeywords),
     kProbeConflicts, std::size(kProbeConflicts), nullptr, 0, nullptr, cli_user_bit_mask,
     kProbeBits},
    {"rename_hook_image_name", 173, kValue | kParenList | kPreferred, nullptr, 0, nullptr, 0,
     nullptr, 0, nullptr, nullptr, nullptr},
    {"rename_hook_params", 174, kValue, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"mon_parent_application", 187, kValue | kNumber | kPreferred | kLocalOnly, nullptr, 0, nullptr,
     0, kMonParentApplicationNeeds, std::size(kMonParentApplicationNeeds), nullptr, nullptr,
     nullptr},
    {"mon_parent_uid", 188, kValue | kNumber | kPreferred | kLocalOnly, nullptr, 0, nullptr, 0,
     kMonParentUidNeeds, std::size(kMonParentUidNeeds), nullptr, nullptr, nullptr},
    {"peer_common_name", 189, kValue, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"hide", 190, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"new_monitor", 191, kNegatable | kLocalOnly, nullptr, 0, kNewMonitorConflicts,
     std::size(kNewMonitorConflicts), nullptr, 0, nullptr, nullptr, nullptr},
    {"context_file_prefix", 192, kValue | kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"connect_timeout", 193, kValue | kNumber | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"monitor_group", 196, kValue | kLocalOnly, nullptr, 0, nullptr, 0, kMonitorGroupNeeds,
     std::size(kMonitorGroupNeeds), nullptr, nullptr, nullptr},
    {"trace_after", 197, kValue | kNumber | kLocalOnly, nullptr, 0, nullptr, 0, kTraceAfterNeeds,
     std::size(kTraceAfterNeeds), nullptr, nullptr, nullptr},
    {"trace_with_hold", 198, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, kTraceWithHoldNeeds,
     std::size(kTraceWithHoldNeeds), nullptr, nullptr, nullptr},
    {"owner_user", 199, kValue | kPreferred, nullptr, 0, kOwnerUserConflicts,
     std::size(kOwnerUserConflicts), nullptr, 0, nullptr, accept_all, nullptr},
    {"owner_group", 200, kValue, nullptr, 0, kOwnerGroupConflicts, std::size(kOwnerGroupConflicts),
     nullptr, 0, nullptr, accept_all, nullptr},
    {"wait_interval", 201, kValue | kLocalOnly, nullptr, 0, nullptr, 0, kWaitIntervalNeeds,
     std::size(kWaitIntervalNeeds), nullptr, nullptr, nullptr},
    {"wait_timeout", 202, kValue | kLocalOnly, nullptr, 0, nullptr, 0, kWaitTimeoutNeeds,
     std::size(kWaitTimeoutNeeds), nullptr, nullptr, nullptr},
    {"wait_no_messages", 203, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, kWaitNoMessagesNeeds,
     std::size(kWaitNoMessagesNeeds), nullptr, nullptr, nullptr},
    {"monitor_uid", 204, kValue | kNumber | kLocalOnly, nullptr, 0, nullptr, 0, kMonitorUidNeeds,
     std::size(kMonitorUidNeeds), nullptr, nullptr, nullptr},
    {"scrambled_controller_password", 205, kValue | kConfidential | kLocalOnly, nullptr, 0,
     kScrambledControllerPasswordConflicts, std::size(kScrambledControllerPasswordConflicts),
     kScrambledControllerPasswordNeeds, std::size(kScrambledControllerPasswordNeeds), nullptr,
     nullptr, nullptr},
    {"cipher", 206, kValue | kLocalOnly, kCipherKeywords, std::size(kCipherKeywords), nullptr, 0,
     nullptr, 0, nullptr, nullptr, nullptr},
    {"old_monitor", 207, kNegatable | kLocalOnly, nullptr, 0, kOldMonitorConflicts,
     std::size(kOldMonitorConflicts), nullptr, 0, nullptr, nullptr, nullptr},
    {"scramble_key_phrase", 208, kNegatable | kAction, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"secret_key_phrase", 209, kValue | kConfidential | kLocalOnly, nullptr, 0, nullptr, 0, nullptr,
     0, nullptr, nullptr, nullptr},
    {"store_secret_key_phrase", 210, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"scrambled_key_phrase", 211, kValue | kConfidential | kLocalOnly, nullptr, 0, nullptr, 0,
     nullptr, 0, nullptr, nullptr, nullptr},
    {"export_scrambled_key_phrase", 212, kValue | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"max_window_size", 213, kValue | kNumber, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_positive_value, nullptr},
    {"model_table_size", 214, kValue | kNumber, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_positive_value, nullptr},
    {"ack_interval", 215, kValue | kNumber, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_positive_value, nullptr},
    {"priority", 216, kValue | kNumber | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"ignore_cwd_error", 217, kNegatable | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
    {"recv_timeout", 194, kValue | kNumber | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"send_timeout", 195, kValue | kNumber | kLocalOnly, nullptr, 0, nullptr, 0, nullptr, 0,
     nullptr, nullptr, nullptr},
    {"skip_missing_files", 218, kNegatable, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"rename_retry_period", 219, kValue | kNumber, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     nullptr, nullptr},
};

constexpr const char* kUsage[] = {
    "Usage : zlane [ options ] source-filespec dest-filespec\n",
    "        zlane -M[A | F | B]\n",
    "        zlane [ options ] -R\n",
    "        zlane [ options ] -d\n",
    "        zlane -N\n",
};
constexpr const char* kParameterNames[] = {"source file name", "destination file name"};
constexpr cli_parameter_def kParameters[] = {{CLI_PARAM_LIST | CLI_PARAM_POSITIONAL, nullptr},
                                             {0, nullptr}};

cli_command_row g_command[] = {{"zlane", kUsage, 4, kParameterNames, kParameters, 2, nullptr,
                                kQualifierRows, static_cast<int16_t>(std::size(kQualifierRows)),
                                nullptr}};

// The table selected for the whole process; only this one exists.
std::atomic<cli_command_row*> g_selected{nullptr};

cli_parse_node* find_node(int id, char kind) {
    cli_parse_node* node = nullptr;
    if (!cli_get_value(id, kind, &node)) return nullptr;
    return node;
}

}  // namespace

namespace zl {

const cli_command_row* zlane_command_table() {
    return g_command;
}
int zlane_qualifier_count() {
    return static_cast<int>(std::size(kQualifierRows));
}
const cli_qualifier_row* zlane_qualifier_rows() {
    return kQualifierRows;
}

bool qual_present(int id) {
    return cli_present(id, 'Q') != 0;
}

const char* qual_text(int id) {
    cli_parse_node* node = find_node(id, 'Q');
    return node != nullptr ? node->value : nullptr;
}

const char* qual_text_or(int id, const char* fallback) {
    const char* text = qual_text(id);
    return text != nullptr ? text : fallback;
}

bool qual_number(int id, int32_t* value) {
    cli_parse_node* node = find_node(id, 'Q');
    if (node == nullptr) return false;
    *value = node->number;
    return true;
}

bool probe_bit(int bit) {
    cli_parse_node* node = find_node(kQualProbe, 'Q');
    return node != nullptr && node->converted != nullptr &&
           cli_user_bit_mask_test(bit, node->converted) != 0;
}

bool qual_given_with_value(int id) {
    cli_parse_node* node = find_node(id, 'Q');
    return node != nullptr && !(node->marks & CLI_MARK_ROW_DEFAULT);
}

}  // namespace zl

using namespace zl;

void cli_acc_set_command_table(int16_t mode) {
    new_dbg_str(ZLFLOW, "cli_acc_set_command_table() - mode %d\n", mode);
    if (mode == 1) g_selected.store(g_command);
    cli_set_parse_mode(mode);
    cli_command_row* table = g_selected.load();
    if (table != nullptr) cli_set_command_table(table, 1);
}

int cli_access_present(int id, char kind) {
    int rc = cli_present(id, kind);
    new_dbg_str(ZLFLOW, "cli_access_present() - after cli_present(). rc- %d \n", rc);
    return rc;
}

int cli_get_number_value(int id, char kind, int32_t* out) {
    new_dbg_str(ZLFLOW, "cli_get_number_value() - id %d\n", id);
    cli_parse_node* node = find_node(id, kind);
    if (node == nullptr) {
        new_dbg_str(ZLFLOW, " no such qualifier \n");
        return 0;
    }
    if (out != nullptr) *out = node->number;
    return 1;
}

int cli_get_string_value(int id, char kind, char** out) {
    new_dbg_str(ZLFLOW, "cli_get_string_value() - id %d\n", id);
    cli_parse_node* node = find_node(id, kind);
    if (node == nullptr) {
        new_dbg_str(ZLFLOW, " no such qualifier \n");
        return 0;
    }
    if (node->value == nullptr) new_dbg_str(ZLFLOW, " null string from cli \n");
    if (out != nullptr) *out = node->value;
    return 1;
}

void cli_acc_dcl_parse(const char* line) {
    new_dbg_str(ZLFLOW, "cli_acc_dcl_parse()\n");
    if (!cli_dcl_parse(line)) check_error(kParseError, 2, cli_get_err_code());
}

void cli_acc_dcl_parse_overriden(const char* line) {
    new_dbg_str(ZLFLOW, "cli_acc_dcl_parse_overriden()\n");
    if (!cli_dcl_parse_overriden(line)) check_error(kParseError, 2, cli_get_err_code());
}

int cli_comp_relative_date_con_based(const char* text, zltime* time) {
    if (text == nullptr || time == nullptr) return 0;
    con_get_original_start_time(time);
    time_t seconds = time->seconds;
    int rc = compute_relative_date_with_base(text, &seconds);
    if (rc) conv_sys_to_zephlane(seconds, time);
    return rc;
}

int cli_comp_current_time_value(zltime* time) {
    int32_t remote = m_get_partner_timezone();
    if (time != nullptr && remote != zl::kUnknownTimezone)
        add_seconds_to_zephlane(time, remote - get_timezone());
    return 1;
}

int cli_conv_string_to_localtime(const char* text, zltime* time) {
    new_dbg_str(ZLFLOW, "cli_conv_string_to_localtime()\n");
    if (time == nullptr || text == nullptr || std::strpbrk(text, "Gg") != nullptr) return 1;
    if (text[0] == '+' || text[0] == '-') return cli_comp_relative_date_con_based(text, time);
    if (std::strpbrk(text, "Cc") != nullptr) return cli_comp_current_time_value(time);
    int32_t remote = m_get_partner_timezone();
    if (remote != zl::kUnknownTimezone) add_seconds_to_zephlane(time, get_timezone() - remote);
    return 1;
}
