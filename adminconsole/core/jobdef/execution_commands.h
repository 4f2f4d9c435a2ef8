// A job's pre and post commands as its configuration file gives them: for
// each of the two moments a local and a remote command with its parameter.
// A plain record its owners fill and read field by field.
#pragma once

#include "core/shell/cstring.h"

struct CExecutionCommands {
    CString m_PreLocalCommand;
    CString m_PreLocalParam;
    CString m_PreRemoteCommand;
    CString m_PreRemoteParam;
    CString m_PostLocalCommand;
    CString m_PostLocalParam;
    CString m_PostRemoteCommand;
    CString m_PostRemoteParam;
};
