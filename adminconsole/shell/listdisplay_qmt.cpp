// The QMT and NVO editions' jobs list view.
#include "shell/listdisplay_qmt.h"

#include "shell/main_frame.h"

CListDisplayQMT::CListDisplayQMT() : CJobListCtrl(JobListEdition::QMT) {}

std::span<const int> CListDisplayQMT::StagePaneIds() const {
    return kQMTStagePaneIds;
}
