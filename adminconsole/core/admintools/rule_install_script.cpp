#include "core/admintools/rule_install_script.h"

#include <vector>

#include "baselib/errors.h"
#include "baselib/path_names.h"

namespace {

constexpr const char* kVariable = "VX_JOB_WORKING_DIR";

class Lines {
  public:
    explicit Lines(const char* end) : m_end(end) {}
    void Add(const std::string& line) { m_text += line + m_end; }
    const std::string& Text() const { return m_text; }

  private:
    const char* m_end;
    std::string m_text;
};

std::string Q(const std::string& value) {
    return ShellQuote(value);
}

void StatusTest(Lines& out) {
    out.Add("if [ $? -ne 0 ]; ");
    out.Add("then");
    out.Add("Error");
    out.Add("fi");
}

bool Refuse(const std::string& what, const std::string& value) {
    err_set_error(ERR_GEN_GENERAL,
                  ("the install script's " + what + " <" + value + "> is refused").c_str());
    return false;
}

bool HasLineBreakOrNul(const std::string& value) {
    return value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A path of the host at or below its root, read in the host's own form: on
// a Unix host "\" is a byte of a name, never a step.
bool UnderRoot(const std::string& path, const std::string& root, vx::names::Form form) {
    return !root.empty() && !vx::names::climbs(path, form) && vx::names::below(root, path, form);
}

}  // namespace

bool CheckRuleScriptValues(const RuleScriptValues& values, bool ruleFiles,
                           const std::string& hostRoot, const std::string& engineRules,
                           const std::string& engineLogin, bool unixHost) {
    struct Value {
        const char* what;
        const std::string& text;
        bool used;
    };
    const Value all[] = {
        {"security file", values.security, true},
        {"security staging file", values.securityStaging, true},
        {"working directory", values.workingDirectory, true},
        {"engine rules file", values.engineRules, ruleFiles},
        {"engine login file", values.engineLogin, ruleFiles},
        {"engine rules staging file", values.engineRulesStaging, ruleFiles},
        {"engine login staging file", values.engineLoginStaging, ruleFiles},
    };
    for (const Value& value : all) {
        if (!value.used) continue;
        if (value.text.empty() || HasLineBreakOrNul(value.text))
            return Refuse(value.what, value.text);
        if (!unixHost && value.text.find_first_of("\"%") != std::string::npos)
            return Refuse(value.what, value.text);
    }
    const vx::names::Form form = unixHost ? vx::names::Form::kUnix : vx::names::Form::kNT;
    if (!UnderRoot(values.security, hostRoot, form))
        return Refuse("security file", values.security);
    if (!UnderRoot(values.workingDirectory, hostRoot, form))
        return Refuse("working directory", values.workingDirectory);
    if (values.securityStaging != values.security + kRuleStagingSuffix)
        return Refuse("security staging file", values.securityStaging);
    if (!ruleFiles) return true;
    if (values.engineRules != engineRules) return Refuse("engine rules file", values.engineRules);
    if (values.engineLogin != engineLogin) return Refuse("engine login file", values.engineLogin);
    if (values.engineRulesStaging != engineRules + kRuleStagingSuffix)
        return Refuse("engine rules staging file", values.engineRulesStaging);
    if (values.engineLoginStaging != engineLogin + kRuleStagingSuffix)
        return Refuse("engine login staging file", values.engineLoginStaging);
    return true;
}

std::string BuildRuleShellScript(const RuleScriptValues& v, bool ruleFiles) {
    Lines out("\n");
    const std::string& S = v.security;
    const std::string& T = v.engineRules;
    const std::string& L = v.engineLogin;
    const std::string& Sb = v.securityStaging;
    const std::string& Tb = v.engineRulesStaging;
    const std::string& Lb = v.engineLoginStaging;
    auto each = [&](auto&& line) {
        line(S, Sb, true);
        line(T, Tb, ruleFiles);
        line(L, Lb, ruleFiles);
    };
    out.Add("#!/bin/sh ");
    out.Add("Error()");
    out.Add("{");
    each([&](const std::string& f, const std::string&, bool on) {
        if (on) out.Add("mv -f " + Q(f + "~") + " " + Q(f));
    });
    each([&](const std::string& f, const std::string&, bool on) {
        if (on) out.Add("rm -f " + Q(f + "~"));
    });
    each([&](const std::string&, const std::string& staged, bool on) {
        if (on) out.Add("rm -f " + Q(staged));
    });
    out.Add("exit 1");
    out.Add("}");
    out.Add(std::string("export ") + kVariable);
    out.Add(std::string(kVariable) + "=" + Q(v.workingDirectory));
    if (ruleFiles) {
        for (const std::string* staged : {&Tb, &Lb}) {
            out.Add("if test ! -f " + Q(*staged));
            out.Add("then");
            out.Add("exit 1");
            out.Add("fi");
        }
    }
    out.Add("if test -f " + Q(S));
    out.Add("then");
    out.Add("cp -fp " + Q(S) + " " + Q(S + "~"));
    out.Add("fi");
    StatusTest(out);
    out.Add("if test -f " + Q(Sb));
    out.Add("then");
    out.Add("mv -f " + Q(Sb) + " " + Q(S));
    out.Add("fi");
    StatusTest(out);
    if (ruleFiles) {
        out.Add("if test -f " + Q(T));
        out.Add("then");
        out.Add("cp -fp " + Q(T) + " " + Q(T + "~"));
        out.Add("fi");
        StatusTest(out);
        out.Add("mv -f " + Q(Tb) + " " + Q(T));
        StatusTest(out);
        out.Add("if test -f " + Q(L));
        out.Add("then");
        out.Add("cp -f " + Q(L) + " " + Q(L + "~"));
        out.Add("fi");
        StatusTest(out);
        out.Add("mv -f " + Q(Lb) + " " + Q(L));
        StatusTest(out);
    }
    // The core file takes the old file's mode; without an old file the
    // reference fails and it gets 600.
    out.Add("chmod --reference=" + Q(S + "~") + " " + Q(S));
    out.Add("if [ $? -ne 0 ]; ");
    out.Add("then");
    out.Add("chmod 600 " + Q(S));
    out.Add("fi");
    StatusTest(out);
    if (ruleFiles) {
        out.Add("chmod 644 " + Q(T));
        StatusTest(out);
        out.Add("chmod 600 " + Q(L));
        StatusTest(out);
    }
    each([&](const std::string&, const std::string& staged, bool on) {
        if (on) out.Add("rm -f " + Q(staged));
    });
    each([&](const std::string& f, const std::string&, bool on) {
        if (on) out.Add("rm -f " + Q(f + "~"));
    });
    out.Add("exit 0");
    return out.Text();
}

std::string BuildRuleBatchFile(const RuleScriptValues& v, bool ruleFiles) {
    Lines out("\r\n");
    auto d = [](const std::string& value) { return "\"" + value + "\""; };
    struct File {
        const std::string& live;
        const std::string& staged;
        bool on;
    };
    const File files[] = {{v.security, v.securityStaging, true},
                          {v.engineRules, v.engineRulesStaging, ruleFiles},
                          {v.engineLogin, v.engineLoginStaging, ruleFiles}};
    auto each = [&](auto&& line) {
        for (const File& f : files)
            if (f.on) line(f);
    };
    out.Add("@echo off");
    out.Add(std::string("set ") + kVariable + "=" + v.workingDirectory);
    out.Add("setlocal");
    out.Add("set stage=0");
    if (ruleFiles) {
        out.Add("if NOT exist " + d(v.engineRulesStaging) + " exit 1");
        out.Add("if NOT exist " + d(v.engineLoginStaging) + " exit 1");
    }
    out.Add("set stage=1");
    each([&](const File& f) {
        out.Add("if exist " + d(f.live) + " copy " + d(f.live) + " " + d(f.staged + "_orig"));
        out.Add("if errorlevel 1 goto Error");
    });
    out.Add("set stage=2");
    each([&](const File& f) {
        out.Add("if exist " + d(f.live) + " del " + d(f.live));
        out.Add("if errorlevel 1 (goto Error)");
    });
    out.Add("set stage=3");
    out.Add("if exist " + d(v.securityStaging) + " move " + d(v.securityStaging) + " " +
            d(v.security));
    out.Add("if errorlevel 1 (goto Error)");
    if (ruleFiles) {
        out.Add("move " + d(v.engineRulesStaging) + " " + d(v.engineRules));
        out.Add("if errorlevel 1 (goto Error)");
        out.Add("move " + d(v.engineLoginStaging) + " " + d(v.engineLogin));
        out.Add("if errorlevel 1 (goto Error)");
    }
    out.Add("set stage=4");
    each([&](const File& f) {
        out.Add("if exist " + d(f.staged + "_orig") + " del " + d(f.staged + "_orig"));
    });
    out.Add("set stage=5");
    out.Add("goto Done");
    out.Add(":Error");
    out.Add("echo Stage is %stage%");
    auto restore = [&](const File& f) {
        out.Add("if exist " + d(f.staged + "_orig") + " copy " + d(f.staged + "_orig") + " " +
                d(f.live));
    };
    out.Add("if %stage%==2 (");
    each(restore);
    out.Add(")");
    out.Add("if %stage%==3 (");
    each([&](const File& f) { out.Add("if exist " + d(f.live) + " del " + d(f.live)); });
    each(restore);
    out.Add(")");
    each([&](const File& f) { out.Add("if exist " + d(f.staged) + " del " + d(f.staged)); });
    out.Add("endlocal");
    out.Add("exit 1");
    out.Add(":Done");
    out.Add("endlocal");
    out.Add("exit 0");
    return out.Text();
}
