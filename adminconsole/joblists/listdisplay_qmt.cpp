// The QMT and NVO editions' jobs list view.
#include "joblists/listdisplay_qmt.h"

#include <cerrno>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "joblists/query.h"
#include "shell/check_error.h"
#include "shell/main_frame.h"
#include "shell/thread_list.h"

CListDisplayQMT::CListDisplayQMT() : CJobListCtrl(JobListEdition::QMT) {}

std::span<const int> CListDisplayQMT::StagePaneIds() const {
    return kQMTStagePaneIds;
}

void CListDisplayQMT::OnDisplayList(query_context* query) {
    if (query == nullptr)
        new_dbg_str(kConsoleTraceMask,
                    "CListDisplayQMT::OnDisplayList : no query, the previous jobs will be "
                    "deleted\n");
    // The query stays the sender's and may close once this returns: the
    // pass works on a copy of its answer.
    m_passThread = StartDisplayPass(*this, CopyQueryAnswer(query));
    if (!m_passThread)
        CheckError(this, "Error in creating the displaying main list thread", "Jobs List", TRUE,
                   MB_OK | MB_ICONSTOP, TRUE, errno);
}

void CListDisplayQMT::PostNcDestroy() {
    *StopPassFlag() = true;
    if (m_passThread && IsThreadActive(m_passThread))
        TerminateWorkingThreadGui(m_passThread, TRUE, __FILE__, __LINE__);
    m_passThread.reset();
    CJobListCtrl::PostNcDestroy();
}
