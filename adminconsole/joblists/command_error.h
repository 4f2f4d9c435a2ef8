// The "Action Error" dialog of the job commands: one row per job a command
// was sent for (the command, the job id and its result), collected before
// the dialog is shown; OK closes it.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"

enum CommandErrorId : int {
    IDD_COMMAND_ERROR = 311,
    IDC_COMMAND_RESULTS = 1000,
};

class ADMINCONSOLE_API CCommandError : public ui::Dialog {
  public:
    struct Result {
        CString command;
        CString jobId;
        CString text;
    };

    CCommandError();

    // Adds a row; rows added while the dialog is shown appear at once.
    void AddResult(const CString& command, const CString& jobId, const CString& result);
    const std::vector<Result>& GetResults() const { return m_results; }

    BOOL OnInitDialog() override;

  private:
    void InsertRow(const Result& result);

    std::vector<Result> m_results;
};
