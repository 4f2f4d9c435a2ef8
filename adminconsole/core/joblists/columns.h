// The job lists' columns: the text each column shows for a job and the key
// it sorts by, for the QMT view (QMT and NVO editions, 15 columns) and the
// J5 view (17 columns). Column 0 (State) shows only the state picture.
#pragma once

#include <vector>

#include "core/joblists/panes.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CQueryDoc;

inline constexpr int kQMTJobColumns = 15;
inline constexpr int kJ5JobColumns = 17;

ADMINCONSOLE_API int JobColumnCount(JobListEdition edition);

// The cell text of a table column; times in console time after the
// center's minutes from GMT (781: unknown, left as they are). Empty for
// State and for columns out of range.
ADMINCONSOLE_API CString JobColumnText(JobListEdition edition, int column, const CQueryDoc& job,
                                       int centerMinutesFromGmt);

// Ascending three-way comparison of two jobs by a column's sort key (texts
// without case); 0 for a column out of range.
ADMINCONSOLE_API int CompareJobColumn(JobListEdition edition, int column, const CQueryDoc& a,
                                      const CQueryDoc& b);

// The list's comparison: by the sorted-by column in its direction (0 puts
// larger values first); 0 when a record is missing.
ADMINCONSOLE_API int CompareJobRows(JobListEdition edition, int column, int sortType,
                                    const CQueryDoc* a, const CQueryDoc* b);

// The texts a column of the edition's view always has room for besides its
// header, so that its usual cells read whole: every job kind's word in the
// Type column (those of distributions and their rollbacks only where the
// view lists them), the widest dotted address in the host column, the
// stage words of the view's jobs, the transport engines' texts and (J-5)
// a distribution's progress in files copied. None for the other columns,
// whose texts are the operator's or short numbers.
ADMINCONSOLE_API std::vector<CString> UsualJobColumnTexts(JobListEdition edition, int column);

// The kind words and the widest address above, for the other lists of jobs
// (a distribution's edges, a job's sons).
ADMINCONSOLE_API std::vector<CString> JobKindWords(bool distributions);
ADMINCONSOLE_API CString WidestHostAddress();
// Every stage text of a replication job in the edition's words (those a
// distribution's edges show), and every text the view's Stage column
// shows: the QMT view's display stages and a continuous update job's idle
// wait; in the J-5 view each kind's own stage texts.
ADMINCONSOLE_API std::vector<CString> ReplicationStageWords(bool j5);
ADMINCONSOLE_API std::vector<CString> JobStageWords(JobListEdition edition);
// The transport engines' texts (unicast by either engine, multicast with
// the unicast complement).
ADMINCONSOLE_API std::vector<CString> TransportEngineWords();

// The state picture (strip 185) of a job.
ADMINCONSOLE_API int JobStateImage(const CQueryDoc& job);

// The J5 list's engine and progress texts (columns 8 and 12).
ADMINCONSOLE_API CString TransportEngineText(const CQueryDoc& job);
ADMINCONSOLE_API CString J5FilesCopiedText(const CQueryDoc& job);
