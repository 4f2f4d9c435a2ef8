// The scripts that install a host's new rule files: each live file is
// backed up, its staged copy (the live name followed by "._backup_") put in
// its place and the leftovers removed; any failure restores the previous
// files and ends with exit code 1. A shell script for a Unix host, a batch
// file for a Windows one. Values are the host's own paths, as UTF-8.
#pragma once

#include <string>

#include "core/shell/console_api.h"
#include "core/shell/text_helpers.h"

inline constexpr const char* kRuleStagingSuffix = "._backup_";

struct RuleScriptValues {
    std::string security;         // the core security file
    std::string engineRules;      // the transfer engine's rules file
    std::string engineLogin;      // the transfer engine's login file
    std::string securityStaging;  // the uploaded new files
    std::string engineRulesStaging;
    std::string engineLoginStaging;
    std::string workingDirectory;  // the host's installation temporary directory
};

// Whether the values may go into a script: none holds NUL, CR or LF; the
// core file, its staging name and the working directory lie under the
// host's root; the engine's files are exactly the ones the host names and
// every staging name is its file's followed by "._backup_". A batch file
// cannot quote a double quote or "%", so those are refused for it too.
// False with the reason on the error stack.
ADMINCONSOLE_API bool CheckRuleScriptValues(const RuleScriptValues& values, bool ruleFiles,
                                            const std::string& hostRoot,
                                            const std::string& engineRules,
                                            const std::string& engineLogin, bool unixHost);

// The whole script text: LF line ends for the shell, CR LF for the batch
// file. The engine's lines only with `ruleFiles`.
ADMINCONSOLE_API std::string BuildRuleShellScript(const RuleScriptValues& values, bool ruleFiles);
ADMINCONSOLE_API std::string BuildRuleBatchFile(const RuleScriptValues& values, bool ruleFiles);
