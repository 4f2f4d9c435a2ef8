// Parses random query answers into a job record: the input is a job file
// and a scheduler record separated by a NUL byte (a missing job file when
// there is none), under an edition and query level the first byte picks.
// Whatever the texts hold, the parse must not crash, read past its input
// or leak, and what it leaves must be a record the lists can show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/joblists/job_display_texts.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"

namespace {

constexpr size_t kMaxLength = 16384;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxLength) return 0;
    const uint8_t pick = data[0];
    g_consoleGlobals.appType = (pick & 1) ? kEditionJ5 : kEditionQMT;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = input.find('\0');
    const std::string jobText = split == std::string::npos ? std::string() : input.substr(0, split);
    const std::string schedulerText = split == std::string::npos ? input : input.substr(split + 1);

    CQueryDoc job;
    job.m_queryLevel = (pick & 2) ? kQueryLevelDetailed : 0;
    const bool parsed = job.GetQueryDataFromBuffer(
        split == std::string::npos ? nullptr : jobText.c_str(), schedulerText.c_str());
    if (parsed) {
        Check(job.m_displayStage >= 0 && job.m_displayStage <= 11);
        CString progress;
        CString detail;
        const int percent = GetProgressString(job, progress, detail, TRUE, (pick & 4) != 0);
        Check(percent <= 100);
        GetProgressStringQMT(job, progress, detail, TRUE, (pick & 4) == 0);
        GetNextScheduleStr(job);
        GetTransferColumnString(job);
        job.GetJobTypeString();
    }
    // A second parse over the first, as the lists refresh a row.
    job.GetQueryDataFromBuffer(jobText.c_str(), schedulerText.c_str());
    CQueryDoc copy;
    copy.Copy(&job);
    return 0;
}
