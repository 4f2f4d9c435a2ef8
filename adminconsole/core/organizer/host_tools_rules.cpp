#include "core/organizer/host_tools_rules.h"

#include "core/shell/text_helpers.h"

namespace {

constexpr const char* kWorkingDirName = "VX_JOB_WORKING_DIR";
constexpr const char* kUniqueIdName = "VX_JOB_UNIQUE_ID";
constexpr const char* kStatusName = "VX_JOB_COMPLETION_STATUS";

bool HasLineBreakOrNul(const std::string& value) {
    return value.find_first_of(std::string("\n\r\0", 3)) != std::string::npos;
}

// Every ".exe" removed: the sh form names the program as a Unix host has it.
std::string WithoutExe(std::string path) {
    for (size_t at = path.find(".exe"); at != std::string::npos; at = path.find(".exe", at))
        path.erase(at, 4);
    return path;
}

}  // namespace

RemoteCommand SplitRemoteCommand(const CString& command) {
    CString text = command;
    TrimSpaces(text);
    RemoteCommand result;
    size_t end = CString::npos;
    size_t rest = CString::npos;
    if (text.StartsWith("\"")) {
        end = text.find('"', 1);
        result.image = text.substr(1, end == CString::npos ? CString::npos : end - 1);
        rest = end == CString::npos ? CString::npos : end + 1;
    } else {
        end = text.find_first_of(wxT(" \t"));
        result.image = text.substr(0, end);
        rest = end == CString::npos ? CString::npos : end + 1;
    }
    if (rest != CString::npos && rest < text.size()) result.parameters = text.substr(rest);
    TrimSpaces(result.image);
    TrimSpaces(result.parameters);
    return result;
}

CString AppendReportBlock(const CString& report, const CString& block) {
    CString added = block + "\n";
    NormalizeNewLines(added);
    return report + added;
}

std::string BuildMailTestScript(bool unixHost, const MailTestScriptPaths& paths) {
    for (const std::string* value : {&paths.workingDir, &paths.program, &paths.configuration}) {
        if (HasLineBreakOrNul(*value)) return {};
        // The batch form has no escape for a double quote or a percent sign
        // inside its quotes.
        if (!unixHost && value->find_first_of("\"%") != std::string::npos) return {};
    }
    std::string script;
    if (unixHost) {
        script += "#!/bin/sh\n";
        script += std::string(kWorkingDirName) + "=" + ShellQuote(paths.workingDir) + "; export " +
                  kWorkingDirName + "\n";
        script += std::string(kUniqueIdName) + "=12345; export " + kUniqueIdName + "\n";
        script += std::string(kStatusName) + "=SUCCESS; export " + kStatusName + "\n";
        script +=
            ShellQuote(WithoutExe(paths.program)) + " " + ShellQuote(paths.configuration) + "\n";
    } else {
        script += "@echo off\n";
        script += std::string("set \"") + kWorkingDirName + "=" + paths.workingDir + "\"\n";
        script += std::string("set ") + kUniqueIdName + "=12345\n";
        script += std::string("set ") + kStatusName + "=SUCCESS\n";
        script += "\"" + paths.program + "\" \"" + paths.configuration + "\"\n";
    }
    script += "exit 0\n";
    return script;
}

MailTestOutcome ReadMailTestOutcome(int exitCode, bool senderLogHasText) {
    if (exitCode > 0 || exitCode < -1) return MailTestOutcome::kSent;
    return senderLogHasText ? MailTestOutcome::kShowSenderLog : MailTestOutcome::kUnknownFailure;
}
