#include "core/query_doc.h"

#include <cwctype>
#include <limits>

#include "baselib/debug.h"
#include "core/edition_words.h"

int JobNumberFromText(const CString& text) {
    size_t at = 0;
    while (at < text.length() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
    bool negative = false;
    if (at < text.length() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int64_t value = 0;
    bool digits = false;
    for (; at < text.length() && text[at] >= '0' && text[at] <= '9'; ++at) {
        digits = true;
        value = value * 10 + (text[at] - '0');
        if (value > std::numeric_limits<int32_t>::max() + int64_t{1}) return 0;
    }
    if (!digits) return 0;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() ||
        value < std::numeric_limits<int32_t>::min()) {
        return 0;
    }
    return static_cast<int>(value);
}

BOOL CQueryDoc::InitDoc() {
    static_cast<QueryDocFields&>(*this) = QueryDocFields{};
    return TRUE;
}

void CQueryDoc::Copy(const CQueryDoc* other) {
    if (other == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CQueryDoc::Copy() - no record to copy from\n");
        return;
    }
    if (other == this) return;
    // The recorder's members are the record's own: only the parse of its
    // own job fills them.
    const int fileIndex = m_recorderFileIndex;
    const int fileTotal = m_recorderFileTotal;
    const int status = m_recorderStatus;
    const CString message = m_recorderMessage;
    const int startTime = m_recorderStartTime;
    const int endTime = m_recorderEndTime;
    static_cast<QueryDocFields&>(*this) = static_cast<const QueryDocFields&>(*other);
    m_recorderFileIndex = fileIndex;
    m_recorderFileTotal = fileTotal;
    m_recorderStatus = status;
    m_recorderMessage = message;
    m_recorderStartTime = startTime;
    m_recorderEndTime = endTime;
}

CString CQueryDoc::GetJobTypeString() const {
    if (m_applicationType & kDistributionBits) return "Distribution";
    if (m_applicationType & kRollbackBits) return "Rollback";
    if (m_applicationType & CVS_SPRD_ROLLBACK) return "Distribution Rollback";
    return m_upload ? "Upload" : "Download";
}
