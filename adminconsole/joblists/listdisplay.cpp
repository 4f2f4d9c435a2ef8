// The J5 edition's jobs list view.
#include "joblists/listdisplay.h"

#include "shell/main_frame.h"

CListDisplay::CListDisplay() : CJobListCtrl(JobListEdition::J5) {}

std::span<const int> CListDisplay::StagePaneIds() const {
    return kJ5StagePaneIds;
}

int CListDisplay::StageControlId(int position) const {
    return kJ5StagePaneIds[position];
}

void CListDisplay::OnConnect() {
    CJobListCtrl::OnConnect();
    m_reconnected = TRUE;
}

void CListDisplay::OnReconnect() {
    m_reconnected = TRUE;
    CJobListCtrl::OnReconnect();
}

void CListDisplay::OnDisconnectController() {
    CJobListCtrl::OnDisconnectController();
    m_reconnected = TRUE;
}
