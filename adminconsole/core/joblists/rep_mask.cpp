/*
 * Maps Filter menu commands to job state bits and applies them to a list's filter. IsStateSet and
 * ToggleState both look up their bits through BitsOf, so they agree on what an id covers. SetMask,
 * SetSatelliteFilter and Copy compare with the old values before storing new ones, and the
 * modified flag follows from that.
 */
#include "core/joblists/rep_mask.h"

#include <atomic>
#include <iterator>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"

namespace {

struct CommandBits {
    int command;
    int bits;
};

// kMaskInterrupted is in no row, so no command shows or changes that bit, though a new filter
// starts with it.
constexpr CommandBits kCommandBits[] = {
    {ID_FILTER_SUBMITTED, kMaskSubmit | kMaskInitializing},
    {ID_FILTER_RUNNING, kMaskRunning},
    {ID_FILTER_COMPLETED, kMaskCompleted},
    {ID_FILTER_FAILED, kMaskFail},
    {ID_FILTER_USER_ABORTED, kMaskAbort},
    {ID_FILTER_SCHEDULED, kMaskScheduled},
    {ID_FILTER_HOLD, kMaskHold},
    {ID_FILTER_RECOVERING, kMaskHoldRecovering},
    {ID_FILTER_PREVIEW, kMaskWaitForConfirm},
};

void TraceUnknownJobState(const char* file, int line, const char* text) {
    new_dbg_str(kConsoleTraceMask, "%s (%s, line %d)\n", text, file, line);
}

// Shared by all filters and never null, because a null reporter is swapped for the trace; BitsOf
// can call it unchecked.
std::atomic<UnknownJobStateReporter> g_reporter{TraceUnknownJobState};

}  // namespace

UnknownJobStateReporter SetUnknownJobStateReporter(UnknownJobStateReporter reporter) {
    return g_reporter.exchange(reporter != nullptr ? reporter : TraceUnknownJobState);
}

int CRepMask::BitsOf(int commandId) {
    for (const CommandBits& row : kCommandBits) {
        if (row.command == commandId) return row.bits;
    }
    g_reporter.load()(__FILE__, __LINE__, "Unknown job state");
    return kCommandBits[0].bits;
}

BOOL CRepMask::IsStateSet(int commandId) const {
    return (m_mask & BitsOf(commandId)) != 0 ? TRUE : FALSE;
}

void CRepMask::ToggleState(int commandId) {
    const int bits = BitsOf(commandId);
    // Submitted covers 0x003: a mask of 0x001 becomes 0, and the next toggle gives 0x003.
    if (m_mask & bits) {
        m_mask &= ~bits;
    } else {
        m_mask |= bits;
    }
}

void CRepMask::SetMask(int mask) {
    if (mask == m_mask) return;
    m_mask = mask;
    m_modified = TRUE;
}

void CRepMask::SetSatelliteFilter(const CString& satellite) {
    if (satellite.CmpNoCase(m_satelliteFilter) == 0) return;
    m_satelliteFilter = satellite;
    m_modified = TRUE;
}

void CRepMask::Copy(const CRepMask* other) {
    if (other == nullptr) return;
    // Compared before the assignments below, which would hide the difference. The result replaces
    // the old flag, so an equal copy also clears a pending one.
    m_modified =
        other->m_mask != m_mask || other->m_satelliteFilter.CmpNoCase(m_satelliteFilter) != 0
            ? TRUE
            : FALSE;
    m_mask = other->m_mask;
    m_satelliteFilter = other->m_satelliteFilter;
    new_dbg_str(kConsoleTraceMask,
                "repmask::Copy() - mask changed is <%s>, Mask <%X>, Sat Mask <%s>\n",
                m_modified ? "TRUE" : "FALSE", static_cast<unsigned>(m_mask),
                static_cast<const char*>(m_satelliteFilter.utf8_str()));
}
