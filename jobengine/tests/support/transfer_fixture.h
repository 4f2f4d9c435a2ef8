// The transfer stage's tests: an in-process job whose transfer agent is the
// real program beside a scripted command library (xferagent/tests/support),
// which records every command it gets (the text after the command word
// "zlane") in "xferapi_commands.log" of the job directory and replays the script "script_<result file>" or
// "script_default" found there.
#pragma once

#include <keytables.h>

#include <string>
#include <vector>

#include "in_process.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace jobtest {

class TransferTest : public InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        // The agent lives beside its scripted command library.
        set_registry("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory",
                     XFERAGENT_SCRIPTED_DIR);
        job_.set_text(jcf::kUserName, "bob");
        job_.set_text(jcf::kDomain, "CORP");
        job_.set_text(jcf::kPassword, "p\"w\\d");
        job_.set_text(jcf::kRemoteOS, "Unix");
        job_.set_text(jcf::kLocalOS, "Unix");
        job_.set_text(jcf::kSourceDirInControllerFormat, "/srv/src");
        job_.set_text(jcf::kTargetDirInControllerFormat, "/srv/dst");
        job_.set_bool(jcf::kUseAlternatePorts, false);
        // The wide-area engine: a job's default is the express engine.
        job_.set_bool(jcf::kUseExpressTransfer, false);
        set_job_direction(1);
    }

    static void set_registry(const char* key, const char* name, const std::string& value) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, value.c_str(),
                                        static_cast<uint32_t>(value.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        keytables_names_clean();
    }

    // The command lines the agents ran: "<result file>\t<line>" each.
    std::string commands() const { return job_.read("xferapi_commands.log"); }
    void forget_commands() const { std::remove(job_.path("xferapi_commands.log").c_str()); }
    // The one command line of a single agent run, without its result file.
    std::string only_command() const {
        std::string log = commands();
        size_t tab = log.find('\t');
        if (tab == std::string::npos || log.back() != '\n') return log;
        std::string line = log.substr(tab + 1, log.size() - tab - 2);
        return line.find('\n') == std::string::npos ? line : log;
    }
    void work_list(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        job_.write("unicast_list.rpl", text);
    }
};

}  // namespace jobtest
