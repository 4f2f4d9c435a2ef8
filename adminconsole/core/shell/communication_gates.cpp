// The connection's version gates: plain arithmetic on what the center said
// at connect. They live in the core, so that the job records that use them
// build with the core alone (its tests and fuzz targets have no toolkit).
#include <cmath>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "shell/communication.h"

BOOL CCommunication::VersionAtLeast(int thousandths, const char* gate) const {
    if (m_offline) return TRUE;
    long version = std::lround(m_remoteVersion * 1000);
    new_dbg_str(kConsoleTraceMask, "CCommunication::%s : %.3f >= %d.%03d\n", gate, m_remoteVersion,
                thousandths / 1000, thousandths % 1000);
    return version >= thousandths ? TRUE : FALSE;
}

BOOL CCommunication::VersionAbove(int thousandths, const char* gate) const {
    if (m_offline) return TRUE;
    long version = std::lround(m_remoteVersion * 1000);
    new_dbg_str(kConsoleTraceMask, "CCommunication::%s : %.3f > %d.%03d\n", gate, m_remoteVersion,
                thousandths / 1000, thousandths % 1000);
    return version > thousandths ? TRUE : FALSE;
}

BOOL CCommunication::IsRemoteQMT2_2_J53_2_20_OCT_2003() const {
    return VersionAtLeast(2008, "IsRemoteQMT2_2_J53_2_20_OCT_2003");
}
BOOL CCommunication::IsRemoteQMT2_4_J53_4_NVO1_4() const {
    return VersionAtLeast(2015, "IsRemoteQMT2_4_J53_4_NVO1_4");
}
BOOL CCommunication::IsExecWindowVersion() const {
    return VersionAbove(2017, "IsExecWindowVersion");
}
BOOL CCommunication::IsSortedUdlVersion() const {
    return VersionAtLeast(2019, "IsSortedUdlVersion");
}
BOOL CCommunication::IsSkipSnapshotVersion() const {
    return VersionAtLeast(2022, "IsSkipSnapshotVersion");
}
BOOL CCommunication::IsDailyConvertVersion() const {
    return VersionAtLeast(2027, "IsDailyConvertVersion");
}
BOOL CCommunication::IsRollbackRTVersion() const {
    return VersionAtLeast(2027, "IsRollbackRTVersion");
}
BOOL CCommunication::IsNewFilterVersion() const {
    return VersionAbove(2014, "IsNewFilterVersion");
}
