// Implements the property pages of a distribution: general settings, edge general settings,
// commands, traces, unicast transfer and the credentials of one edge. A static initializer puts
// these pages in front of the installed page factory. Each page follows one cycle: OnInitDialog
// reads configuration fields into m_values and shows them, handlers move the controls into
// m_values and adjust what is enabled or visible, and OnOK writes m_values back. Fields of the
// distribution itself use the document's distribution handle; job fields use the configuration
// EditedJobConfiguration picks, the current edge's or the core one.
#define GUI_ASSERT_CAPTION "Distribution Properties"

#include "distributions/pages.h"

#include <wx/combobox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <iterator>

#include "admintools/remote_dir_browser.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/remote_dir_dialog.h"
#include "controls/small_dialogs.h"
#include "controls/sx_button.h"
#include "core/joblists/job_display_texts.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "distributions/doc.h"
#include "distributions/multicast.h"
#include "distributions/pre_download_dlg.h"
#include "jobdef/conf_object_list.h"
#include "jobdef/general_prop.h"
#include "jobdef/job_page_support.h"
#include "jobdef/option_page_support.h"
#include "jobdef/replication_doc.h"
#include "shell/cb_index.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/controller_list.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "shell/satellite_sessions.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kGeneralCaption = "Distribution General Tab";
constexpr const char* kEdgeGeneralCaption = "Distribution Edge General Tab";
constexpr const char* kExecutionCaption = "Distribution Execution Tab";
constexpr const char* kTraceCaption = "Distribution Trace Tab";
constexpr const char* kUnicastCaption = "Distribution Unicast Tab";
constexpr const char* kEdgeInfoCaption = "Distribution Edge Information Tab";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
// One below the largest signed 32-bit value; the upper limit of the count, timeout, size and
// absolute bandwidth fields.
constexpr long kLargestCount = 2147483646;
// Limits both the spin button and the number field on the two pages with retries, so the arrows
// cannot reach a value the field would refuse.
constexpr int kLargestRetries = 10000;
constexpr int kPreDownloadsIcon = 192;
// The center's subset file: one file, chosen from the center's whole tree.
constexpr int kSubsetBrowseFlags = 0x4006;

// ---- Templates ----

constexpr ui::ControlSpec kGeneralControls[] = {
    {-1, ControlKind::GroupBox, "Distribution Type", true, 0, {7, 7, 120, 40}},
    {IDC_SPRD_UNICAST, ControlKind::AutoRadioButton, "&Unicast", true, 1, {14, 19, 100, 10}},
    {IDC_SPRD_MULTICAST, ControlKind::AutoRadioButton, "&Multicast", false, 2, {14, 31, 100, 10}},
    {-1, ControlKind::GroupBox, "Success Definition", true, 3, {133, 7, 208, 58}},
    {IDC_SPRD_ALL_EDGES, ControlKind::CheckBox, "&All edges required", true, 4, {140, 19, 120, 10}},
    {IDC_SPRD_MINIMUM_EDGES_LABEL,
     ControlKind::Static,
     "Mi&nimum Edges:",
     true,
     5,
     {140, 33, 60, 8}},
    {IDC_SPRD_MINIMUM_EDGES, ControlKind::NumberEdit, "", true, 6, {202, 31, 50, 12}},
    {IDC_SPRD_ABORT_FAILED_EDGES,
     ControlKind::CheckBox,
     "Abort on e&xceeding \nmaximum number of failed edges",
     true,
     7,
     {140, 45, 196, 18},
     ui::kControlMultiline},
    {-1, ControlKind::GroupBox, "Synchronization Points", true, 8, {7, 51, 120, 66}},
    {IDC_SPRD_STOP_BEFORE_PRE,
     ControlKind::CheckBox,
     "&Before Edges Pre-Command",
     true,
     9,
     {14, 63, 110, 10}},
    {IDC_SPRD_STOP_AFTER_PRE,
     ControlKind::CheckBox,
     "A&fter Edges Pre-Command",
     true,
     10,
     {14, 76, 110, 10}},
    {IDC_SPRD_STOP_BEFORE_POST,
     ControlKind::CheckBox,
     "Before Edges Po&st-Command",
     true,
     11,
     {14, 89, 110, 10}},
    {IDC_SPRD_STOP_BEFORE_COMPLETE,
     ControlKind::CheckBox,
     "Before Edges C&ompletion",
     true,
     12,
     {14, 102, 110, 10}},
    {-1, ControlKind::GroupBox, "Recovery", true, 13, {133, 69, 208, 48}},
    {IDC_SPRD_MAX_RETRIES_LABEL, ControlKind::Static, "Ma&x Retries:", true, 14, {140, 83, 50, 8}},
    {IDC_SPRD_MAX_RETRIES, ControlKind::NumberEdit, "", true, 15, {192, 81, 36, 12}},
    {IDC_SPRD_MAX_RETRIES_SPIN, ControlKind::Static, "", true, 16, {230, 81, 10, 12}},
    {IDC_SPRD_RECOVERY,
     ControlKind::PushButton,
     "&Recovery Options...",
     true,
     17,
     {140, 98, 100, 14}},
    {-1, ControlKind::GroupBox, "Safety Options", true, 18, {7, 121, 334, 34}},
    {IDC_SPRD_ABORT_EMPTY_SOURCE,
     ControlKind::CheckBox,
     "Abort on &empty source",
     true,
     19,
     {14, 133, 120, 10}},
    {IDC_SPRD_CONFIRM_SNAPSHOT,
     ControlKind::CheckBox,
     "&Manually confirm comparative snapshot",
     true,
     20,
     {140, 133, 196, 10}},
    {-1, ControlKind::Static, "&Subset File:", true, 21, {7, 163, 50, 8}},
    {IDC_SPRD_SUBSET_FILE, ControlKind::Edit, "", true, 22, {60, 161, 256, 12}},
    {IDC_SPRD_SUBSET_BROWSE, ControlKind::PushButton, "&...", true, 23, {320, 160, 20, 14}},
    {IDC_SPRD_USE_PRE_DOWNLOADS,
     ControlKind::CheckBox,
     "Use P&re Distribution Downloads :",
     true,
     24,
     {7, 182, 130, 10}},
    {IDC_SPRD_PRE_DOWNLOADS,
     ControlKind::PushButton,
     "&Pre Distribution Downloads...",
     true,
     25,
     {140, 180, 130, 14}},
    {IDC_SPRD_CROSS_PLATFORM_GROUP,
     ControlKind::GroupBox,
     "Cr&oss Platform Indication",
     true,
     26,
     {7, 199, 334, 28}},
    {IDC_SPRD_CROSS_PLATFORM, ControlKind::ComboBox, "", true, 27, {14, 210, 120, 60}},
};
// The sizes here and in the rectangles are dialog units, not pixels. Code that moves a control
// later has to convert them with DialogUnitsToPixelsY, as the Execution and Unicast pages do.
constexpr ui::DialogTemplate kGeneralTemplate{IDD_SPRD_GENERAL, "General", 348, 234,
                                              kGeneralControls};

// DDX_Radio is given only the first button of a group, so the radio buttons of one choice must
// stay together and in this order: mirror, backup, purge, and further down abort, continue. The
// retries edit and its spin reuse the ids of the General page, which lets FollowSpin serve both
// pages.
constexpr ui::ControlSpec kEdgeGeneralControls[] = {
    {-1, ControlKind::GroupBox, "Synchronization Type", true, 0, {7, 7, 160, 76}},
    {IDC_EDGE_MIRROR,
     ControlKind::AutoRadioButton,
     "&Mirror source to target",
     true,
     1,
     {14, 19, 150, 10}},
    {IDC_EDGE_BACKUP, ControlKind::AutoRadioButton, "&Backup source", false, 2, {14, 31, 150, 10}},
    {IDC_EDGE_PURGE, ControlKind::AutoRadioButton, "&Purge only", false, 3, {14, 43, 150, 10}},
    {IDC_EDGE_SYNCH_OPTIONS,
     ControlKind::PushButton,
     "Synchronization &Options...",
     true,
     4,
     {14, 61, 110, 14}},
    {-1, ControlKind::GroupBox, "Error Handling", true, 5, {173, 7, 168, 118}},
    {IDC_EDGE_ABORT_SNAPSHOT,
     ControlKind::CheckBox,
     "Abort on error &accessing files during snapshot",
     true,
     6,
     {180, 19, 158, 18},
     ui::kControlMultiline},
    {IDC_EDGE_ABORT_DELETE,
     ControlKind::CheckBox,
     "Abort on error &deleting files",
     true,
     7,
     {180, 39, 158, 10}},
    {IDC_EDGE_ABORT_TRANSFER,
     ControlKind::AutoRadioButton,
     "Abort on error &transferring files",
     true,
     8,
     {180, 53, 158, 10}},
    {IDC_EDGE_CONTINUE_TRANSFER,
     ControlKind::AutoRadioButton,
     "&Continue on error transferring files",
     false,
     9,
     {180, 65, 158, 10}},
    {IDC_EDGE_IGNORE_MISSING,
     ControlKind::CheckBox,
     "&Ignore missing source files",
     true,
     10,
     {180, 79, 158, 10}},
    {IDC_EDGE_RETRY_FAILED,
     ControlKind::CheckBox,
     "&Retry failed file transfers (valid only for 'Continuous Update' jobs) ",
     true,
     11,
     {180, 93, 158, 20},
     ui::kControlMultiline},
    {-1, ControlKind::GroupBox, "Recovery", true, 12, {7, 87, 160, 54}},
    {IDC_EDGE_MAX_RETRIES_LABEL, ControlKind::Static, "Ma&x Retries:", true, 13, {14, 101, 56, 8}},
    {IDC_SPRD_MAX_RETRIES, ControlKind::NumberEdit, "", true, 14, {72, 99, 36, 12}},
    {IDC_SPRD_MAX_RETRIES_SPIN, ControlKind::Static, "", true, 15, {110, 99, 10, 12}},
    {IDC_EDGE_RECOVERY,
     ControlKind::PushButton,
     "Rec&overy Options...",
     true,
     16,
     {14, 119, 110, 14}},
    {-1, ControlKind::GroupBox, "Report Options", true, 17, {173, 129, 168, 30}},
    {-1, ControlKind::Static, "Transfer Report St&yle:", true, 18, {180, 143, 80, 8}},
    {IDC_EDGE_REPORT_STYLE, ControlKind::ComboBox, "", true, 19, {262, 141, 72, 60}},
};
constexpr ui::DialogTemplate kEdgeGeneralTemplate{IDD_SPRD_EDGE_GENERAL, "Edge General", 348, 166,
                                                  kEdgeGeneralControls};

// The labels of the distribution group have ids of their own because OnInitDialog names them when
// the other groups move up in edge mode. The center labels are never addressed singly and stay at
// -1. The groups start at 7, 57, 107 and 157, an even distance of 50 units, which that move relies
// on.
constexpr ui::ControlSpec kExecutionControls[] = {
    {IDC_EXEC_DISTRIBUTION_GROUP,
     ControlKind::GroupBox,
     "Distribution Commands",
     true,
     0,
     {7, 7, 334, 46}},
    {IDC_EXEC_DISTRIBUTION_PRE_LABEL,
     ControlKind::Static,
     "&Distribution Pre Command:",
     true,
     1,
     {14, 20, 96, 8}},
    {IDC_EXEC_DISTRIBUTION_PRE, ControlKind::Edit, "", true, 2, {112, 18, 110, 12}},
    {IDC_EXEC_DISTRIBUTION_PRE_PARAMETER_LABEL,
     ControlKind::Static,
     "&Parameters:",
     true,
     3,
     {226, 20, 44, 8}},
    {IDC_EXEC_DISTRIBUTION_PRE_PARAMETER, ControlKind::Edit, "", true, 4, {272, 18, 64, 12}},
    {IDC_EXEC_DISTRIBUTION_POST_LABEL,
     ControlKind::Static,
     "D&istribution Post Command:",
     true,
     5,
     {14, 36, 96, 8}},
    {IDC_EXEC_DISTRIBUTION_POST, ControlKind::Edit, "", true, 6, {112, 34, 110, 12}},
    {IDC_EXEC_DISTRIBUTION_POST_PARAMETER_LABEL,
     ControlKind::Static,
     "P&arameters:",
     true,
     7,
     {226, 36, 44, 8}},
    {IDC_EXEC_DISTRIBUTION_POST_PARAMETER, ControlKind::Edit, "", true, 8, {272, 34, 64, 12}},
    {IDC_EXEC_EDGE_GROUP, ControlKind::GroupBox, "Edge Commands", true, 9, {7, 57, 334, 46}},
    {IDC_EXEC_EDGE_PRE_LABEL, ControlKind::Static, "&Edge Pre Command:", true, 10, {14, 70, 96, 8}},
    {IDC_EXEC_EDGE_PRE, ControlKind::Edit, "", true, 11, {112, 68, 110, 12}},
    {IDC_EXEC_EDGE_PRE_PARAMETER_LABEL,
     ControlKind::Static,
     "Para&meters:",
     true,
     12,
     {226, 70, 44, 8}},
    {IDC_EXEC_EDGE_PRE_PARAMETER, ControlKind::Edit, "", true, 13, {272, 68, 64, 12}},
    {IDC_EXEC_EDGE_POST_LABEL,
     ControlKind::Static,
     "Ed&ge Post Command:",
     true,
     14,
     {14, 86, 96, 8}},
    {IDC_EXEC_EDGE_POST, ControlKind::Edit, "", true, 15, {112, 84, 110, 12}},
    {IDC_EXEC_EDGE_POST_PARAMETER_LABEL,
     ControlKind::Static,
     "Param&eters:",
     true,
     16,
     {226, 86, 44, 8}},
    {IDC_EXEC_EDGE_POST_PARAMETER, ControlKind::Edit, "", true, 17, {272, 84, 64, 12}},
    {-1, ControlKind::GroupBox, "Center Commands", true, 18, {7, 107, 334, 46}},
    {-1, ControlKind::Static, "Cen&ter Pre Command:", true, 19, {14, 120, 96, 8}},
    {IDC_EXEC_CENTER_PRE, ControlKind::Edit, "", true, 20, {112, 118, 110, 12}},
    {-1, ControlKind::Static, "Parameter&s:", true, 21, {226, 120, 44, 8}},
    {IDC_EXEC_CENTER_PRE_PARAMETER, ControlKind::Edit, "", true, 22, {272, 118, 64, 12}},
    {-1, ControlKind::Static, "Center P&ost Command:", true, 23, {14, 136, 96, 8}},
    {IDC_EXEC_CENTER_POST, ControlKind::Edit, "", true, 24, {112, 134, 110, 12}},
    {-1, ControlKind::Static, "Pa&rameters:", true, 25, {226, 136, 44, 8}},
    {IDC_EXEC_CENTER_POST_PARAMETER, ControlKind::Edit, "", true, 26, {272, 134, 64, 12}},
    {-1, ControlKind::GroupBox, "Center and Edge Commands Timeout", true, 27, {7, 157, 334, 46}},
    {IDC_EXEC_PRE_TIMEOUT_CHECK,
     ControlKind::CheckBox,
     "&Pre Commands Timeout:",
     true,
     28,
     {14, 170, 110, 10}},
    {IDC_EXEC_PRE_TIMEOUT, ControlKind::NumberEdit, "", true, 29, {128, 169, 60, 12}},
    {-1, ControlKind::Static, "Seconds", true, 30, {192, 171, 40, 8}},
    {IDC_EXEC_POST_TIMEOUT_CHECK,
     ControlKind::CheckBox,
     "Po&st Commands Timeout:",
     true,
     31,
     {14, 186, 110, 10}},
    {IDC_EXEC_POST_TIMEOUT, ControlKind::NumberEdit, "", true, 32, {128, 185, 60, 12}},
    {-1, ControlKind::Static, "Seconds", true, 33, {192, 187, 40, 8}},
};
constexpr ui::DialogTemplate kExecutionTemplate{IDD_SPRD_EXECUTION, "Execution", 348, 210,
                                                kExecutionControls};

// Only the stage label has an id, as the number exchange refers to it; the other labels are never
// addressed. The first three inputs, for the sprd trace, its mask and the stage, belong to the
// distribution and are disabled when a single edge is edited.
constexpr ui::ControlSpec kTraceControls[] = {
    {-1, ControlKind::GroupBox, "Vantorix Trace", true, 0, {7, 7, 334, 98}},
    {IDC_TRACE_SPRD, ControlKind::CheckBox, "Sprd Trace", true, 1, {14, 20, 100, 10}},
    {-1, ControlKind::Static, "Trace Mask", true, 2, {150, 21, 50, 8}},
    {IDC_TRACE_SPRD_MASK, ControlKind::Edit, "", true, 3, {202, 19, 132, 12}},
    {IDC_TRACE_STAGE_LABEL, ControlKind::Static, "Run to Stage:", true, 4, {14, 37, 60, 8}},
    {IDC_TRACE_STAGE, ControlKind::NumberEdit, "", true, 5, {76, 35, 30, 12}},
    {IDC_TRACE_CORE, ControlKind::CheckBox, "Core Trace", true, 6, {14, 53, 100, 10}},
    {IDC_TRACE_INTERNAL, ControlKind::CheckBox, "Core Internal Trace", true, 7, {14, 67, 100, 10}},
    {-1, ControlKind::Static, "Trace Mask", true, 8, {150, 68, 50, 8}},
    {IDC_TRACE_INTERNAL_MASK, ControlKind::Edit, "", true, 9, {202, 66, 132, 12}},
    {IDC_TRACE_SNAPSHOT, ControlKind::CheckBox, "Snapshot Trace", true, 10, {14, 81, 100, 10}},
    {IDC_TRACE_CST, ControlKind::CheckBox, "CST Trace", true, 11, {120, 81, 80, 10}},
    {IDC_TRACE_PRESERVE,
     ControlKind::CheckBox,
     "Preserve Intermediate Logs",
     true,
     12,
     {202, 81, 132, 10}},
    {-1, ControlKind::GroupBox, "ZEPHLANE Trace", true, 13, {7, 109, 334, 46}},
    {-1, ControlKind::Static, "Local Trace:", true, 14, {14, 123, 70, 8}},
    {IDC_TRACE_LOCAL, ControlKind::Edit, "", true, 15, {86, 121, 248, 12}},
    {-1, ControlKind::Static, "Remote Trace:", true, 16, {14, 139, 70, 8}},
    {IDC_TRACE_REMOTE, ControlKind::Edit, "", true, 17, {86, 137, 248, 12}},
    {-1, ControlKind::GroupBox, "Additional Zephlane WAN Qualifiers", true, 18, {7, 159, 334, 46}},
    {-1, ControlKind::Static, "Affect Transfer Stage Only:", true, 19, {14, 173, 110, 8}},
    {IDC_TRACE_TRANSFER_QUALIFIERS, ControlKind::Edit, "", true, 20, {126, 171, 208, 12}},
    {-1, ControlKind::Static, "Affect All Distribution Stages:", true, 21, {14, 189, 110, 8}},
    {IDC_TRACE_REPLICATION_QUALIFIERS, ControlKind::Edit, "", true, 22, {126, 187, 208, 12}},
};
constexpr ui::DialogTemplate kTraceTemplate{IDD_SPRD_TRACE, "Trace", 348, 212, kTraceControls};

// The Unix security group and the compression group start at the same place, y 60, so showing both
// would draw one over the other; InitDlgItems decides which are visible. The SSL line and box have
// no fixed place: their rectangles here hold for the wide-area engine, and PlaceSslBox moves them
// for the other one.
constexpr ui::ControlSpec kUnicastControls[] = {
    {IDC_UNI_STREAMS_LABEL,
     ControlKind::Static,
     "Ma&x Number of Concurrent Transfers:",
     true,
     0,
     {7, 9, 130, 8}},
    {IDC_UNI_STREAMS, ControlKind::NumberEdit, "", true, 1, {140, 7, 30, 12}},
    {IDC_UNI_STREAMS_SPIN, ControlKind::Static, "", true, 2, {172, 7, 10, 12}},
    {-1, ControlKind::GroupBox, "Transfer Engine", true, 3, {7, 24, 334, 30}},
    {IDC_UNI_ENGINE, ControlKind::ComboBox, "", true, 4, {14, 36, 200, 60}},
    {IDC_UNI_SECURITY_LINE, ControlKind::EtchedLine, "", true, 5, {7, 60, 334, 1}},
    {IDC_UNI_SECURITY_LABEL, ControlKind::Static, "Unix File Security", true, 6, {7, 64, 150, 8}},
    {IDC_UNI_MAINTAIN_SECURITY,
     ControlKind::CheckBox,
     "&Maintain prior security on target",
     true,
     7,
     {14, 76, 200, 10}},
    {IDC_UNI_COMPRESSION_LINE, ControlKind::EtchedLine, "", true, 8, {7, 60, 334, 1}},
    {IDC_UNI_COMPRESSION, ControlKind::CheckBox, "Use &Compression", true, 9, {14, 65, 100, 10}},
    {IDC_UNI_DO_NOT_COMPRESS_BOX,
     ControlKind::CheckBox,
     "&Don't Compress File Types",
     true,
     10,
     {120, 65, 130, 10}},
    {IDC_UNI_DO_NOT_COMPRESS, ControlKind::Edit, "", true, 11, {14, 78, 327, 12}},
    {IDC_UNI_BANDWIDTH_LINE, ControlKind::EtchedLine, "", true, 12, {7, 96, 334, 1}},
    {IDC_UNI_BANDWIDTH_LABEL, ControlKind::Static, "Bandwidth Limit", true, 13, {7, 100, 100, 8}},
    {IDC_UNI_BANDWIDTH_NONE, ControlKind::AutoRadioButton, "&None", true, 14, {14, 112, 60, 10}},
    {IDC_UNI_BANDWIDTH_ABSOLUTE,
     ControlKind::AutoRadioButton,
     "&Absolute",
     false,
     15,
     {14, 124, 60, 10}},
    {IDC_UNI_BANDWIDTH_RELATIVE,
     ControlKind::AutoRadioButton,
     "&Relative",
     false,
     16,
     {14, 136, 60, 10}},
    {IDC_UNI_BANDWIDTH_EXPRESSION,
     ControlKind::AutoRadioButton,
     "&Expression",
     false,
     17,
     {14, 148, 60, 10}},
    {IDC_UNI_ABSOLUTE, ControlKind::NumberEdit, "", true, 18, {80, 123, 50, 12}},
    {IDC_UNI_UNITS, ControlKind::ComboBox, "", true, 19, {134, 123, 60, 60}},
    {IDC_UNI_RELATIVE, ControlKind::NumberEdit, "", true, 20, {80, 135, 30, 12}},
    {IDC_UNI_PERCENT, ControlKind::Static, "%", true, 21, {114, 137, 10, 8}},
    {IDC_UNI_EXPRESSION, ControlKind::Edit, "", true, 22, {80, 147, 200, 12}},
    {IDC_UNI_DIFFERENTIAL_LINE, ControlKind::EtchedLine, "", true, 23, {7, 166, 334, 1}},
    {IDC_UNI_DIFFERENTIAL,
     ControlKind::CheckBox,
     "Di&fferential Transfer",
     true,
     24,
     {14, 172, 100, 10}},
    {IDC_UNI_MIN_SIZE_LABEL,
     ControlKind::Static,
     "Check Only Files &Larger Than:",
     true,
     25,
     {120, 173, 110, 8}},
    {IDC_UNI_MIN_SIZE, ControlKind::NumberEdit, "", true, 26, {232, 171, 60, 12}},
    {IDC_UNI_BYTES, ControlKind::Static, "Bytes", true, 27, {296, 173, 30, 8}},
    {IDC_UNI_SSL_LINE, ControlKind::EtchedLine, "", true, 28, {7, 189, 334, 1}},
    {IDC_UNI_SSL, ControlKind::CheckBox, "Use &SSL", true, 29, {14, 195, 100, 10}},
    {IDC_UNI_INTEGRITY_LINE, ControlKind::EtchedLine, "", true, 30, {7, 210, 334, 1}},
    {IDC_UNI_INTEGRITY_LABEL,
     ControlKind::Static,
     "Transfer Integrity",
     true,
     31,
     {7, 214, 100, 8}},
    {IDC_UNI_COMPARE,
     ControlKind::CheckBox,
     "&Compare files after transfer",
     true,
     32,
     {14, 226, 150, 10}},
};
constexpr ui::DialogTemplate kUnicastTemplate{IDD_SPRD_UNICAST, "Unicast", 348, 242,
                                              kUnicastControls};

// The wide-area engine's groups, each from its separator line on; the
// local-network engine's one group.
constexpr int kWideAreaIds[] = {
    IDC_UNI_COMPRESSION_LINE,
    IDC_UNI_COMPRESSION,
    IDC_UNI_DO_NOT_COMPRESS_BOX,
    IDC_UNI_DO_NOT_COMPRESS,
    IDC_UNI_BANDWIDTH_LINE,
    IDC_UNI_BANDWIDTH_LABEL,
    IDC_UNI_BANDWIDTH_NONE,
    IDC_UNI_BANDWIDTH_ABSOLUTE,
    IDC_UNI_BANDWIDTH_RELATIVE,
    IDC_UNI_BANDWIDTH_EXPRESSION,
    IDC_UNI_ABSOLUTE,
    IDC_UNI_UNITS,
    IDC_UNI_RELATIVE,
    IDC_UNI_PERCENT,
    IDC_UNI_EXPRESSION,
    IDC_UNI_DIFFERENTIAL_LINE,
    IDC_UNI_DIFFERENTIAL,
    IDC_UNI_MIN_SIZE_LABEL,
    IDC_UNI_MIN_SIZE,
    IDC_UNI_BYTES,
    IDC_UNI_INTEGRITY_LINE,
    IDC_UNI_INTEGRITY_LABEL,
    IDC_UNI_COMPARE,
};
// Kept apart from the wide-area list because its visibility follows a separate flag of the view,
// unixSecurity.
constexpr int kSecurityIds[] = {IDC_UNI_SECURITY_LINE, IDC_UNI_SECURITY_LABEL,
                                IDC_UNI_MAINTAIN_SECURITY};

// The text of the name control is a placeholder that DoDataExchange replaces with the edge's name.
// The labels of password, domain and target have ids, though the code below addresses only the
// inputs.
constexpr ui::ControlSpec kEdgeInfoControls[] = {
    {-1, ControlKind::Static, "&Selected Edge: ", true, 0, {7, 9, 60, 8}},
    {IDC_EDGE_INFO_NAME, ControlKind::Static, "selected edge name", true, 1, {70, 9, 200, 8}},
    {-1, ControlKind::GroupBox, "Edge Credentials", true, 2, {7, 24, 334, 64}},
    {-1, ControlKind::Static, "&User:", true, 3, {14, 38, 60, 8}},
    {IDC_EDGE_INFO_USER, ControlKind::Edit, "", true, 4, {80, 36, 150, 12}},
    {IDC_EDGE_INFO_PASSWORD_LABEL, ControlKind::Static, "&Password:", true, 5, {14, 54, 60, 8}},
    {IDC_EDGE_INFO_PASSWORD, ControlKind::PasswordEdit, "", true, 6, {80, 52, 150, 12}},
    {IDC_EDGE_INFO_DOMAIN_LABEL, ControlKind::Static, "&Domain:", true, 7, {14, 70, 60, 8}},
    {IDC_EDGE_INFO_DOMAIN, ControlKind::Edit, "", true, 8, {80, 68, 150, 12}},
    {IDC_EDGE_INFO_TARGET_LABEL,
     ControlKind::Static,
     "&Target Directory:",
     true,
     9,
     {7, 98, 70, 8}},
    {IDC_EDGE_INFO_TARGET, ControlKind::Edit, "", true, 10, {80, 96, 236, 12}},
    {IDC_EDGE_INFO_BROWSE, ControlKind::PushButton, "&...", true, 11, {320, 95, 20, 14}},
};
// The tab reads as the sheet names the page.
constexpr ui::DialogTemplate kEdgeInfoTemplate{IDD_SPRD_EDGE_INFO, "Edge Information", 348, 116,
                                               kEdgeInfoControls};
// The edge's whole tree, through a satellite session.
constexpr unsigned kEdgeBrowseFlags = 0x4000 | 0x8000;

// ---- Helpers ----

conf_handle* HandleOf(const CConfHandleObject* object) {
    // Accepts null so that callers can pass the result of a lookup straight in and test once, on
    // the handle.
    return object != nullptr ? object->GetHandle() : nullptr;
}

// Null when the document, its distribution context or the handle is absent. The pages assert on
// the result, and that one check also covers their later use of m_document.
conf_handle* DistributionHandle(const CDistributionDoc* document) {
    return document != nullptr ? HandleOf(document->m_sprd_context) : nullptr;
}

// The format must contain exactly one %s, which takes the current error text. It is called right
// after the failed operation, before another one can replace that text.
void Trace(const char* format) {
    new_dbg_str(kConsoleTraceMask, format, err_get_error_msg());
}

void AddChoices(wxWindow* page, int id, std::initializer_list<const wchar_t*> choices) {
    auto* combo = dynamic_cast<wxComboBox*>(FindDialogItem(page, id));
    // Filling only an empty combo makes a repeated call harmless; a second round would double the
    // entries. Where the page exchanges the selection by index, the order of the choices is part
    // of the stored meaning: the third entry is always 2.
    if (combo == nullptr || combo->GetCount() != 0) return;
    for (const wchar_t* choice : choices) combo->Append(choice);
}

void FollowSpin(wxWindow* page) {
    // The event is caught on the page, so it serves a page with a single spin button. The lambda
    // is bound to the same window it captures and so cannot outlive it. ChangeValue, unlike
    // SetValue, sends no text event, so the update does not look like typing.
    page->Bind(wxEVT_SPIN, [page](wxSpinEvent& event) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(page, IDC_SPRD_MAX_RETRIES)))
            edit->ChangeValue(wxString::Format("%d", event.GetPosition()));
    });
}

// The template's button as an icon button in the same place, order and id.
void ReplaceWithIconButton(wxWindow* page, int id, int iconId) {
    // The old button has to live until its label, place and tab position are taken. The new one
    // starts with an automatic id and gets the real one only after the old button is destroyed, so
    // two children never share the id. Handlers bound on the page by id then reach the new button
    // without being bound again.
    wxWindow* old = FindDialogItem(page, id);
    if (old == nullptr) return;
    auto* button =
        new CSXButton(page, wxID_ANY, old->GetLabel(), old->GetPosition(), old->GetSize());
    button->SetIcon(iconId, 16, 16);
    button->MoveAfterInTabOrder(old);
    old->Destroy();
    button->SetId(id);
}

// Runs the recovery options dialog over the three values; they change only
// when the operator confirms it.
void RunRecoveryOptions(wxWindow* parent, BOOL viewOnly, int& factor, int& base, int& maximum) {
    FunctionTrace trace("OnButtonMoreRecovery");
    // The dialog works on its own copies, so a cancel leaves the caller's three values as they
    // were. It also opens in view-only mode, with the flag passed on; the pages' OnOK returns
    // early in that mode, so nothing reaches the configuration from there.
    CRecoveryOptionsDlg dialog(parent);
    dialog.m_nRetryFactor = factor;
    dialog.m_nBaseInterval = base;
    dialog.m_nMaxInterval = maximum;
    dialog.m_bViewOnly = viewOnly;
    if (dialog.DoModal() != IDOK) return;
    factor = dialog.m_nRetryFactor;
    base = dialog.m_nBaseInterval;
    maximum = dialog.m_nMaxInterval;
}

// The distribution's pages by kind, before whatever factory was installed.
std::unique_ptr<CDistributionPage> MakeOwnPage(DistributionPage page) {
    switch (page) {
        case DistributionPage::EdgeInformation:
            return std::make_unique<CDistributionProppageEdgeInfo>();
        case DistributionPage::General:
            return std::make_unique<CDistributionPropPageGeneral>();
        case DistributionPage::EdgeGeneral:
            return std::make_unique<CDistributionProppageEdgeGeneral>();
        case DistributionPage::Execution:
            return std::make_unique<CDistributionProppageExecution>();
        case DistributionPage::Trace:
            return std::make_unique<CDistributionProppageTrace>();
        case DistributionPage::Multicast:
            return std::make_unique<CDistributionPropPageMulticast>();
        case DistributionPage::Unicast:
            return std::make_unique<CDistributionProppageUnicast>();
        default:
            // Null means the kind is not one of these pages, and the factory then asks the one
            // installed before it.
            return nullptr;
    }
}

// Other pages' factories chain the same way, whatever their order.
const bool g_installed = [] {
    // Runs during static initialization; the bool exists only to trigger it. Setting null first is
    // the way to get hold of the factory installed so far, which the new one then captures.
    // Whichever module initializes later ends up in front, and no factory in the chain is lost.
    DistributionPageFactory previous = SetDistributionPageFactory(nullptr);
    SetDistributionPageFactory(
        [previous](DistributionPage page,
                   const CString& caption) -> std::unique_ptr<CDistributionPage> {
            // Own pages win over the earlier factory. Without an earlier factory the result is
            // null for a kind that is unknown here.
            if (auto made = MakeOwnPage(page)) return made;
            return previous ? previous(page, caption) : nullptr;
        });
    return true;
}();

}  // namespace

// Picks the configuration the job fields are read from and written to. The pages call it anew for
// each read and write instead of keeping the pointer, so they follow a change of the current edge
// or of the mode. The result can be null, either without a document or when the chosen object is
// missing.
CConfHandleObject* EditedJobConfiguration(const CDistributionDoc* document) {
    if (document == nullptr) return nullptr;
    return document->m_edge_mode ? document->GetCurrentEdge() : document->m_core_context;
}

// ---- General ----

CDistributionPropPageGeneral::CDistributionPropPageGeneral()
    : CDistributionPage(kGeneralTemplate), m_pd_list(std::make_unique<CConfObjList>()) {
    // The order matters: the enabling is computed from m_values and not from the controls, so the
    // click has to be taken over first.
    auto takeValues = [this](wxCommandEvent&) {
        UpdateData(TRUE);
        ApplyEnabling();
    };
    // The last two arguments form an id range, so the multicast id must not be lower than the
    // unicast one, and a radio button with an id between them would be handled too.
    Bind(wxEVT_RADIOBUTTON, takeValues, IDC_SPRD_UNICAST, IDC_SPRD_MULTICAST);
    Bind(wxEVT_CHECKBOX, takeValues, IDC_SPRD_ALL_EDGES);
    Bind(wxEVT_CHECKBOX, takeValues, IDC_SPRD_USE_PRE_DOWNLOADS);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnPreDownloads(); }, IDC_SPRD_PRE_DOWNLOADS);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSubsetBrowse(); }, IDC_SPRD_SUBSET_BROWSE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonMoreRecovery(); }, IDC_SPRD_RECOVERY);
    FollowSpin(this);
}

CDistributionPropPageGeneral::~CDistributionPropPageGeneral() {
    // The pointer is tested because OnOK also hands the list to DeleteConfObjList, so it may
    // already be gone when the page is destroyed.
    if (m_pd_list) DeleteConfObjList(m_pd_list);
}

// Either flag is enough: the page can be opened read-only by itself or through its document.
BOOL CDistributionPropPageGeneral::ViewOnly() const {
    return m_view_only || (m_document != nullptr && m_document->m_view_only);
}

BOOL CDistributionPropPageGeneral::OnInitDialog() {
    FunctionTrace trace("CDistributionPropPageGeneral::OnInitDialog()");
    CDistributionPage::OnInitDialog();
    conf_handle* distribution = DistributionHandle(m_document);
    GUI_ASSERT_RET(distribution != nullptr, FALSE);
    // A failed read is reported and the sheet is asked to cancel, but the setup goes on with what
    // m_values holds, so the page is complete until the cancel arrives.
    if (!ReadDistributionGeneral(distribution, m_values)) {
        Trace(
            "CDistributionPropPageGeneral:: Error conf_get_(string/int/bool)_field_by_const %s\n");
        CheckError(
            this,
            CString::Format("Error in initializing distribution job\n%s\n", err_get_error_msg()),
            kGeneralCaption, TRUE, kErrorBox, FALSE);
        PostCancelToSheet(this);
    }
    // Has to come before ApplyEnabling, which finds the button by id: a state set on the
    // template's button would be lost with it.
    ReplaceWithIconButton(this, IDC_SPRD_PRE_DOWNLOADS, kPreDownloadsIcon);
    AddChoices(this, IDC_SPRD_CROSS_PLATFORM,
               {L"Auto Detect", L"Windows Only", L"Unix Only", L"Cross Platform"});
    m_spin = ReplaceWithSpin(this, IDC_SPRD_MAX_RETRIES_SPIN, 0, kLargestRetries);
    // Gives the spin the stored number as its start. With 5 stored, the first step up then writes
    // 6; without this line it would count from the spin's own initial position.
    if (m_spin != nullptr) m_spin->SetValue(m_values.maxRetries);
    if (!m_pd_list) m_pd_list = std::make_unique<CConfObjList>();
    // The page edits a copy of the document's download list, so a cancelled sheet leaves the
    // document as it was. The copy goes back in OnOK. A failed copy ends the setup, since the page
    // would otherwise show a list that is not the document's.
    if (!CopyConfObjList(m_document->PreDownloadList(), *m_pd_list)) {
        Trace("CDistributionPropPageGeneral:: Error CopyConfObjList %s\n");
        PostCancelToSheet(this);
        return FALSE;
    }
    ApplyEnabling();
    UpdateData(FALSE);
    return TRUE;
}

void CDistributionPropPageGeneral::ApplyEnabling() {
    // Everything is decided in one call from the values, the view-only state and the center's
    // cross-platform ability; the lines below only apply it.
    const DistributionGeneralEnabling enabling = DistributionGeneralEnablingFor(
        m_values, ViewOnly(), IsCrossPlatformNoCheckVersion(GetCommunication()));
    ShowItems(this, {IDC_SPRD_CROSS_PLATFORM_GROUP, IDC_SPRD_CROSS_PLATFORM},
              enabling.crossPlatformShown);
    EnableItem(this, IDC_SPRD_PRE_DOWNLOADS, enabling.preDownloadsButton);
    // In the locked state every child is disabled except two buttons. The downloads button keeps
    // the state set just above, and the recovery button stays usable because its dialog can show
    // the values in view-only mode.
    if (!enabling.others) {
        const std::vector<int> except{IDC_SPRD_PRE_DOWNLOADS, IDC_SPRD_RECOVERY};
        EnableWindowChildren(this, FALSE, &except);
        return;
    }
    SetItemWritable(this, IDC_SPRD_MINIMUM_EDGES, enabling.minimumEdgesWritable);
}

// One routine serves both directions: UpdateData(TRUE) reads the controls into m_values and
// UpdateData(FALSE) shows m_values. A field left out would neither be displayed nor saved. The
// three recovery values are missing on purpose of this kind: they have no control on the page and
// change only through their dialog.
void CDistributionPropPageGeneral::DoDataExchange(ui::DataExchange& dx) {
    // The index counts from the first button: 0 for unicast, 1 for multicast.
    DDX_Radio(&dx, IDC_SPRD_UNICAST, m_values.kind);
    DDX_Check(&dx, IDC_SPRD_ALL_EDGES, m_values.allEdgesRequired);
    ExchangeNumber(dx, IDC_SPRD_MINIMUM_EDGES, m_values.minimumEdges, 9, 0, kLargestCount,
                   kGeneralCaption, IDC_SPRD_MINIMUM_EDGES_LABEL);
    DDX_Check(&dx, IDC_SPRD_ABORT_FAILED_EDGES, m_values.abortOnFailedEdges);
    DDX_Check(&dx, IDC_SPRD_STOP_BEFORE_PRE, m_values.stopBeforePre);
    DDX_Check(&dx, IDC_SPRD_STOP_AFTER_PRE, m_values.stopAfterPre);
    DDX_Check(&dx, IDC_SPRD_STOP_BEFORE_POST, m_values.stopBeforePost);
    DDX_Check(&dx, IDC_SPRD_STOP_BEFORE_COMPLETE, m_values.stopBeforeComplete);
    ExchangeNumber(dx, IDC_SPRD_MAX_RETRIES, m_values.maxRetries, 4, 0, kLargestRetries,
                   kGeneralCaption, IDC_SPRD_MAX_RETRIES_LABEL);
    DDX_Check(&dx, IDC_SPRD_ABORT_EMPTY_SOURCE, m_values.abortOnEmptySource);
    DDX_Check(&dx, IDC_SPRD_CONFIRM_SNAPSHOT, m_values.confirmSnapshot);
    DDX_Text(&dx, IDC_SPRD_SUBSET_FILE, m_values.subsetFile);
    DDX_Check(&dx, IDC_SPRD_USE_PRE_DOWNLOADS, m_values.usePreDownloads);
    // Stores the position in the list filled by OnInitDialog, so Unix Only is kept as 2.
    // Reordering those texts would change the meaning of stored values.
    DDX_CBIndex(&dx, IDC_SPRD_CROSS_PLATFORM, m_values.crossPlatform);
}

void CDistributionPropPageGeneral::OnOK() {
    FunctionTrace trace("CDistributionPropPageGeneral::OnOK()");
    // A page that was never opened has not read its values, so writing them would replace the
    // configuration with defaults. A view-only page writes nothing either.
    if (!IsInitialised() || ViewOnly()) return;
    // When a field is refused, the page stops before it has touched the document or the
    // configuration.
    if (!UpdateData(TRUE)) return;
    conf_handle* distribution = DistributionHandle(m_document);
    conf_handle* core = HandleOf(m_document->m_core_context);
    GUI_ASSERT_QUIT(distribution != nullptr && core != nullptr);
    // The page's downloads replace the document's only once they are
    // copied, so a failed copy loses neither list.
    CConfObjList copied;
    if (!CopyConfObjList(*m_pd_list, copied)) {
        Trace("CDistributionPropPageGeneral:: Error CopyConfObjList %s\n");
        PostCancelToSheet(this);
        return;
    }
    // The old entries are cleared before the new ones move in, otherwise the document would hold
    // both sets. The splice moves the entries without copying them and leaves the local list
    // empty, so each entry has one owner afterwards.
    ClearConfObjList(m_document->PreDownloadList());
    m_document->PreDownloadList().splice(m_document->PreDownloadList().end(), copied);
    DeleteConfObjList(m_pd_list);
    // The last argument has to be taken after the splice, as it tells the writer whether the new
    // list is empty, not the one the document held before.
    if (!WriteDistributionGeneral(distribution, core, m_values,
                                  m_document->PreDownloadList().empty())) {
        Trace(
            "CDistributionPropPageGeneral:: Error conf_set_(string/int/bool)_field_by_const %s\n");
        CheckError(this, "Error in saving distribution property page \n", kGeneralCaption, TRUE,
                   kErrorBox, FALSE);
        PostCancelToSheet(this);
        return;
    }
    // Reached only when everything was stored; each failure above returns first, after asking the
    // sheet to cancel.
    CDistributionPage::OnOK();
}

// Works on a second copy, one level below the page's list. Cancel discards that copy, OK moves it
// into m_pd_list, and the document sees the change only in OnOK. A page with two downloads on
// which the operator deletes one and cancels therefore still has two.
void CDistributionPropPageGeneral::OnPreDownloads() {
    if (!m_pd_list) return;
    CConfObjList edited;
    if (!CopyConfObjList(*m_pd_list, edited)) return;
    CPreDownloadDlg dialog(this);
    dialog.m_list = &edited;
    dialog.m_read_only = ViewOnly();
    dialog.m_core_config = m_document->m_core_context;
    if (dialog.DoModal() != IDOK) {
        ClearConfObjList(edited);
        return;
    }
    ClearConfObjList(*m_pd_list);
    m_pd_list->splice(m_pd_list->end(), edited);
}

void CDistributionPropPageGeneral::OnSubsetBrowse() {
    CCommunication* communication = GetCommunication();
    // The browser lists files of the center, so without a connection there is nothing to show. The
    // message gets the server's name, or an empty string when there is no communication object at
    // all.
    if (communication == nullptr || !communication->IsConnected()) {
        CheckError(this, IDS_CENTER_NOT_CONNECTED, kGeneralCaption, FALSE, kErrorBox, FALSE, -1,
                   communication != nullptr ? communication->m_server : CString());
        return;
    }
    // Takes over everything typed so far. The typed path becomes the browser's starting point, and
    // the UpdateData(FALSE) at the end would otherwise put older values back into the other
    // fields.
    UpdateData(TRUE);
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (!browser) return;
    browser->m_title = "Select a Subset File";
    browser->m_flags = kSubsetBrowseFlags;
    browser->m_rootDirectory = m_values.subsetFile;
    if (browser->DoModal() != IDOK) return;
    CStringArray paths;
    std::vector<int> kinds;
    browser->GetSelectedItems(paths, kinds);
    // An OK without a selection keeps the path that was typed.
    if (!paths.empty()) m_values.subsetFile = paths[0];
    UpdateData(FALSE);
}

void CDistributionPropPageGeneral::OnButtonMoreRecovery() {
    // The three values are passed by reference and land in m_values; they reach the configuration
    // with the rest of the page in OnOK.
    RunRecoveryOptions(this, ViewOnly(), m_values.retryFactor, m_values.baseInterval,
                       m_values.maxInterval);
}

// ---- Edge General ----

CDistributionProppageEdgeGeneral::CDistributionProppageEdgeGeneral()
    : CDistributionPage(kEdgeGeneralTemplate) {
    // The retry and missing-file boxes depend on the values of the page, so the choice between
    // abort and continue is taken over before they are enabled again. As an id range, the two ids
    // need to stay in ascending order with no other radio button between them.
    Bind(
        wxEVT_RADIOBUTTON,
        [this](wxCommandEvent&) {
            UpdateData(TRUE);
            ApplyEnabling();
        },
        IDC_EDGE_ABORT_TRANSFER, IDC_EDGE_CONTINUE_TRANSFER);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSynchOptions(); }, IDC_EDGE_SYNCH_OPTIONS);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonMoreRecovery(); }, IDC_EDGE_RECOVERY);
    FollowSpin(this);
}

BOOL CDistributionProppageEdgeGeneral::ViewOnly() const {
    return m_view_only || (m_document != nullptr && m_document->m_view_only);
}

BOOL CDistributionProppageEdgeGeneral::OnInitDialog() {
    FunctionTrace trace("CDistributionProppageEdgeGeneral::OnInitDialog()");
    CDistributionPage::OnInitDialog();
    // Unlike the General page, everything here belongs to a job configuration. The same page
    // therefore edits either the core settings or those of one edge, depending on the document's
    // mode.
    conf_handle* job = HandleOf(EditedJobConfiguration(m_document));
    GUI_ASSERT_RET(job != nullptr, FALSE);
    if (!ReadEdgeGeneral(job, m_values)) {
        Trace(
            "CDistributionProppageEdgeGeneral:: Error conf_get_(string/int/bool)_field_by_const "
            "%s\n");
        CheckError(this, "Error initializing distribution job property\n", kEdgeGeneralCaption,
                   TRUE, kErrorBox, FALSE);
        PostCancelToSheet(this);
    }
    // The position is what gets stored in reportStyle: Totals is 0 and Detailed is 3.
    AddChoices(this, IDC_EDGE_REPORT_STYLE, {L"Totals", L"Log", L"Summary", L"Detailed"});
    m_spin = ReplaceWithSpin(this, IDC_SPRD_MAX_RETRIES_SPIN, 0, kLargestRetries);
    if (m_spin != nullptr) m_spin->SetValue(m_values.maxRetries);
    ApplyEnabling();
    UpdateData(FALSE);
    return TRUE;
}

void CDistributionProppageEdgeGeneral::ApplyEnabling() {
    // Locks the page except for the two buttons that open further dialogs; both dialogs are told
    // about the view-only state and can still show their values. The early return keeps the two
    // calls below from enabling boxes again.
    if (ViewOnly()) {
        const std::vector<int> except{IDC_EDGE_SYNCH_OPTIONS, IDC_EDGE_RECOVERY};
        EnableWindowChildren(this, FALSE, &except);
        return;
    }
    const CCommunication* communication = GetCommunication();
    GeneralPageFacts facts;
    // What the boxes may offer depends on the connected center as well as on the page, so both
    // facts are collected here and passed along with m_values. Without a document the controller
    // is taken for a Windows one.
    facts.skipMissingGate = SkipMissingFilesGate(communication);
    facts.controllerUnix = ControllerCountsAsUnix(
        communication,
        m_document != nullptr && m_document->m_controller_unix ? kPlatformUnix : kPlatformWindows);
    const GeneralPageEnabling enabling = GeneralPageEnablingFor(m_values, facts);
    EnableItem(this, IDC_EDGE_RETRY_FAILED, enabling.retryNackLists);
    EnableItem(this, IDC_EDGE_IGNORE_MISSING, enabling.ignoreMissing);
}

void CDistributionProppageEdgeGeneral::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_EDGE_MIRROR, m_values.logic);
    DDX_Check(&dx, IDC_EDGE_ABORT_SNAPSHOT, m_values.abortSnapshot);
    DDX_Check(&dx, IDC_EDGE_ABORT_DELETE, m_values.abortDelete);
    // Counts from the abort button: 0 aborts on a transfer error, 1 continues.
    DDX_Radio(&dx, IDC_EDGE_ABORT_TRANSFER, m_values.transferErrorChoice);
    DDX_Check(&dx, IDC_EDGE_IGNORE_MISSING, m_values.ignoreMissing);
    DDX_Check(&dx, IDC_EDGE_RETRY_FAILED, m_values.retryNackLists);
    ExchangeNumber(dx, IDC_SPRD_MAX_RETRIES, m_values.maxRetries, 4, 0, kLargestRetries,
                   kEdgeGeneralCaption, IDC_EDGE_MAX_RETRIES_LABEL);
    DDX_CBIndex(&dx, IDC_EDGE_REPORT_STYLE, m_values.reportStyle);
}

void CDistributionProppageEdgeGeneral::OnOK() {
    FunctionTrace trace("CDistributionProppageEdgeGeneral::OnOK()");
    if (!IsInitialised() || ViewOnly()) return;
    if (!UpdateData(TRUE)) return;
    conf_handle* job = HandleOf(EditedJobConfiguration(m_document));
    // The configuration is looked up again for the write. If no edge or core configuration is
    // there any more, the page stops here instead of writing through a null handle.
    GUI_ASSERT_QUIT(job != nullptr);
    if (!WriteEdgeGeneral(job, m_values)) {
        Trace(
            "CDistributionProppageEdgeGeneral:: Error conf_set_(string/int/bool)_field_by_const "
            "%s\n");
        CheckError(this, "Error in saving distribution job property\n", kEdgeGeneralCaption, TRUE,
                   kErrorBox, FALSE);
        PostCancelToSheet(this);
        return;
    }
    CDistributionPage::OnOK();
}

void CDistributionProppageEdgeGeneral::OnSynchOptions() {
    // Brings a newly chosen radio button into m_values, because the dialog is given the
    // synchronization type from there. In view-only mode the controls cannot have changed.
    if (!ViewOnly()) UpdateData(TRUE);
    // The options dialog edits a job document: lend it the edited
    // configuration for the dialog's length.
    CReplicationDoc borrowed;
    // A new job document comes with a context of its own. It is freed before the pointer is
    // replaced, as nothing would refer to it afterwards.
    delete borrowed.m_context;
    borrowed.m_context = EditedJobConfiguration(m_document);
    borrowed.m_view_only = ViewOnly();
    CSynchAdvancedDlg dialog(this);
    dialog.m_document = &borrowed;
    dialog.m_view_only = ViewOnly();
    dialog.m_synch_type = m_values.logic;
    // The result is not needed: nothing is copied back to m_values, and the dialog had the edited
    // configuration itself through the borrowed document.
    dialog.DoModal();
    // Takes the lent configuration back before the local document is destroyed, since it still
    // belongs to the distribution document. Any new return path between the lending and this line
    // must do the same.
    borrowed.m_context = nullptr;
}

void CDistributionProppageEdgeGeneral::OnButtonMoreRecovery() {
    RunRecoveryOptions(this, ViewOnly(), m_values.retryFactor, m_values.baseInterval,
                       m_values.maxInterval);
}

// ---- Execution ----

CDistributionProppageExecution::CDistributionProppageExecution()
    : CDistributionPage(kExecutionTemplate) {
    // The page's two timeout boxes share one handler through the id range. The values are read
    // first because ApplyEnabling looks at m_values.
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            UpdateData(TRUE);
            ApplyEnabling();
        },
        IDC_EXEC_PRE_TIMEOUT_CHECK, IDC_EXEC_POST_TIMEOUT_CHECK);
}

// Without a document the page counts as showing the whole distribution.
BOOL CDistributionProppageExecution::EdgeMode() const {
    return m_document != nullptr && m_document->m_edge_mode;
}

BOOL CDistributionProppageExecution::OnInitDialog() {
    FunctionTrace trace("CDistributionProppageExecution::OnInitDialog()");
    CDistributionPage::OnInitDialog();
    constexpr const char* kReadTrace =
        "CDistributionProppageExecution:: Error conf_get_(string/int/bool)_field_by_const %s\n";
    // The page combines two sources in one m_values: the distribution commands come from the
    // distribution handle, the center, edge and timeout fields from the job configuration. An edge
    // has no distribution commands, so in edge mode only the second source is read.
    conf_handle* job = HandleOf(EditedJobConfiguration(m_document));
    GUI_ASSERT_RET(job != nullptr, FALSE);
    // A failed read of the distribution's own commands only informs.
    if (!EdgeMode() && !ReadDistributionCommands(DistributionHandle(m_document), m_values)) {
        Trace(kReadTrace);
        CheckError(this, "Error in initialize distribution job\n", kExecutionCaption, TRUE,
                   kErrorBox, FALSE);
    }
    // These fields are shown in both modes, so without them the page has nothing valid to edit,
    // and the sheet is asked to cancel.
    if (!ReadJobCommands(job, m_values)) {
        Trace(kReadTrace);
        CheckError(this, "Error in initialize distribution job\n", kExecutionCaption, TRUE,
                   kErrorBox, FALSE);
        PostCancelToSheet(this);
        return FALSE;
    }
    if (EdgeMode()) {
        ShowDlgGroup(this, IDC_EXEC_DISTRIBUTION_GROUP, FALSE);
        ShowItem(this, IDC_EXEC_DISTRIBUTION_GROUP, false);
        // The job's groups take the distribution's place.
        const int lift = DialogUnitsToPixelsY(this, 50);
        const std::vector<int> kept{
            IDC_EXEC_DISTRIBUTION_GROUP,
            IDC_EXEC_DISTRIBUTION_PRE_LABEL,
            IDC_EXEC_DISTRIBUTION_PRE,
            IDC_EXEC_DISTRIBUTION_PRE_PARAMETER_LABEL,
            IDC_EXEC_DISTRIBUTION_PRE_PARAMETER,
            IDC_EXEC_DISTRIBUTION_POST_LABEL,
            IDC_EXEC_DISTRIBUTION_POST,
            IDC_EXEC_DISTRIBUTION_POST_PARAMETER_LABEL,
            IDC_EXEC_DISTRIBUTION_POST_PARAMETER,
        };
        // The edge group starts at 57 and the hidden distribution group at 7, hence the lift of 50
        // units: edge commands move to 7, center commands to 57 and timeouts to 107. The nine
        // hidden controls are kept where they are. The amount is converted to pixels and negated,
        // as positive values move down.
        MoveAllChildWindows(this, 0, -lift, &kept, nullptr);
    }
    ApplyEnabling();
    UpdateData(FALSE);
    return TRUE;
}

// Called after the controls were moved and again at each click on a timeout box. View-only
// disables all children and returns, so the timeouts are not enabled again.
void CDistributionProppageExecution::ApplyEnabling() {
    const BOOL viewOnly = m_view_only || (m_document != nullptr && m_document->m_view_only);
    if (viewOnly) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    // The number can be edited only while its box is checked.
    EnableItem(this, IDC_EXEC_PRE_TIMEOUT, m_values.preTimeoutEnabled != 0);
    EnableItem(this, IDC_EXEC_POST_TIMEOUT, m_values.postTimeoutEnabled != 0);
}

// The distribution fields are exchanged in edge mode as well, although hidden; OnOK keeps them out
// of the configuration by not writing them. The timeout numbers are exchanged regardless of their
// boxes, so unchecking a box does not lose its number.
void CDistributionProppageExecution::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_EXEC_DISTRIBUTION_POST, m_values.distributionPostCommand);
    DDX_Text(&dx, IDC_EXEC_DISTRIBUTION_POST_PARAMETER, m_values.distributionPostParameter);
    DDX_Text(&dx, IDC_EXEC_CENTER_POST, m_values.centerPostCommand);
    DDX_Text(&dx, IDC_EXEC_CENTER_POST_PARAMETER, m_values.centerPostParameter);
    DDX_Text(&dx, IDC_EXEC_EDGE_POST, m_values.edgePostCommand);
    DDX_Text(&dx, IDC_EXEC_EDGE_POST_PARAMETER, m_values.edgePostParameter);
    DDX_Text(&dx, IDC_EXEC_DISTRIBUTION_PRE, m_values.distributionPreCommand);
    DDX_Text(&dx, IDC_EXEC_DISTRIBUTION_PRE_PARAMETER, m_values.distributionPreParameter);
    DDX_Text(&dx, IDC_EXEC_CENTER_PRE, m_values.centerPreCommand);
    DDX_Text(&dx, IDC_EXEC_CENTER_PRE_PARAMETER, m_values.centerPreParameter);
    DDX_Text(&dx, IDC_EXEC_EDGE_PRE, m_values.edgePreCommand);
    DDX_Text(&dx, IDC_EXEC_EDGE_PRE_PARAMETER, m_values.edgePreParameter);
    DDX_Check(&dx, IDC_EXEC_POST_TIMEOUT_CHECK, m_values.postTimeoutEnabled);
    DDX_Check(&dx, IDC_EXEC_PRE_TIMEOUT_CHECK, m_values.preTimeoutEnabled);
    // The last argument is the check box, since these two fields have no separate label; its text
    // names the field.
    ExchangeNumber(dx, IDC_EXEC_POST_TIMEOUT, m_values.postTimeout, 9, 0, kLargestCount,
                   kExecutionCaption, IDC_EXEC_POST_TIMEOUT_CHECK);
    ExchangeNumber(dx, IDC_EXEC_PRE_TIMEOUT, m_values.preTimeout, 9, 0, kLargestCount,
                   kExecutionCaption, IDC_EXEC_PRE_TIMEOUT_CHECK);
}

void CDistributionProppageExecution::OnOK() {
    FunctionTrace trace("CDistributionProppageExecution::OnOK()");
    const BOOL viewOnly = m_view_only || (m_document != nullptr && m_document->m_view_only);
    if (!IsInitialised() || viewOnly) return;
    if (!UpdateData(TRUE)) return;
    constexpr const char* kWriteTrace =
        "CDistributionProppageExecution:: Error conf_set_(string/int/bool)_field_by_const %s\n";
    conf_handle* job = HandleOf(EditedJobConfiguration(m_document));
    GUI_ASSERT_QUIT(job != nullptr);
    // Mirrors the reading: the distribution's part goes first and is skipped for an edge, then the
    // job's part follows. A failure in either one asks the sheet to cancel and returns before the
    // base class's OnOK.
    if (!EdgeMode() && !WriteDistributionCommands(DistributionHandle(m_document), m_values)) {
        Trace(kWriteTrace);
        CheckError(this, "Error in gathering data from property\n", kExecutionCaption, TRUE,
                   kErrorBox, FALSE);
        PostCancelToSheet(this);
        return;
    }
    if (!WriteJobCommands(job, m_values)) {
        Trace(kWriteTrace);
        CheckError(this, "Error in gathering data from property page \n", kExecutionCaption, TRUE,
                   kErrorBox, FALSE);
        PostCancelToSheet(this);
        return;
    }
    CDistributionPage::OnOK();
}

// ---- Trace ----

CDistributionProppageTrace::CDistributionProppageTrace() : CDistributionPage(kTraceTemplate) {}

// Decides whether the sprd fields are read, enabled and written; all three places must agree, or
// values that were never read would be written to the distribution.
BOOL CDistributionProppageTrace::EdgeMode() const {
    return m_document != nullptr && m_document->m_edge_mode;
}

BOOL CDistributionProppageTrace::OnInitDialog() {
    FunctionTrace trace("CDistributionProppageTrace::OnInitDialog()");
    CDistributionPage::OnInitDialog();
    constexpr const char* kReadTrace =
        "CDistributionProppageTrace:: Error conf_get_(string/int/bool)_field_by_const %s\n";
    conf_handle* job = HandleOf(EditedJobConfiguration(m_document));
    GUI_ASSERT_RET(job != nullptr, FALSE);
    // The sprd trace, its mask and the stage come from the distribution, the rest from the job
    // configuration. Either failed read closes the page, unlike on the Execution page, where a
    // failure of the distribution's part only informs.
    if (!EdgeMode() && !ReadSprdTrace(DistributionHandle(m_document), m_values)) {
        Trace(kReadTrace);
        CheckError(this, "Error in initialize distribution job property page \n", kTraceCaption,
                   TRUE, MB_OK | MB_ICONSTOP, FALSE);
        PostCancelToSheet(this);
        return FALSE;
    }
    if (!ReadJobTrace(job, m_values)) {
        Trace(kReadTrace);
        CheckError(this, "Error in initialize distribution job\n", kTraceCaption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        PostCancelToSheet(this);
        return FALSE;
    }
    // The distribution's trace fields stay visible for an edge but cannot be changed, so the
    // layout is the same in both modes.
    if (EdgeMode())
        EnableItems(this, {IDC_TRACE_SPRD, IDC_TRACE_SPRD_MASK, IDC_TRACE_STAGE}, false);
    // Comes after the edge-mode step and only ever disables, so view-only holds in both modes. The
    // document is known to exist here, because the asserted handle was found through it.
    if (m_view_only || m_document->m_view_only) EnableWindowChildren(this, FALSE);
    UpdateData(FALSE);
    return TRUE;
}

void CDistributionProppageTrace::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_TRACE_SPRD_MASK, m_values.sprdMask);
    DDX_Check(&dx, IDC_TRACE_INTERNAL, m_values.internalTrace);
    DDX_Check(&dx, IDC_TRACE_SNAPSHOT, m_values.snapshotTrace);
    DDX_Check(&dx, IDC_TRACE_CST, m_values.cstTrace);
    DDX_Check(&dx, IDC_TRACE_CORE, m_values.coreTrace);
    DDX_Check(&dx, IDC_TRACE_SPRD, m_values.sprdTrace);
    DDX_Text(&dx, IDC_TRACE_INTERNAL_MASK, m_values.internalMask);
    DDX_Text(&dx, IDC_TRACE_LOCAL, m_values.localTrace);
    DDX_Check(&dx, IDC_TRACE_PRESERVE, m_values.preserveLogs);
    DDX_Text(&dx, IDC_TRACE_REMOTE, m_values.remoteTrace);
    DDX_Text(&dx, IDC_TRACE_REPLICATION_QUALIFIERS, m_values.replicationQualifiers);
    DDX_Text(&dx, IDC_TRACE_TRANSFER_QUALIFIERS, m_values.transferQualifiers);
    // The upper limit comes from a shared constant instead of a literal, so the field follows the
    // number of stages the core code defines.
    ExchangeNumber(dx, IDC_TRACE_STAGE, m_values.stopBeforeStage, 3, 0, kLastStopStage,
                   kTraceCaption, IDC_TRACE_STAGE_LABEL);
}

void CDistributionProppageTrace::OnOK() {
    FunctionTrace trace("CDistributionProppageTrace::OnOK()");
    if (!IsInitialised() || m_view_only || m_document->m_view_only) return;
    if (!UpdateData(TRUE)) return;
    conf_handle* job = HandleOf(EditedJobConfiguration(m_document));
    GUI_ASSERT_QUIT(job != nullptr);
    constexpr const char* kWriteTrace =
        "CDistributionProppageTrace:: Error conf_set_(string/int/bool)_field_by_const %s\n";
    // Skipped for an edge, where these fields were neither read nor editable; writing them would
    // put the defaults of m_values into the distribution.
    if (!EdgeMode() && !WriteSprdTrace(DistributionHandle(m_document), m_values)) {
        Trace(kWriteTrace);
        CheckError(this, "Error in saving distribution job \n", kTraceCaption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        PostCancelToSheet(this);
        return;
    }
    if (!WriteJobTrace(job, m_values)) {
        Trace(kWriteTrace);
        CheckError(this, "Error in saving distribution job property page \n", kTraceCaption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        PostCancelToSheet(this);
        return;
    }
    CDistributionPage::OnOK();
}

// ---- Unicast ----

namespace {

// Takes an array and its length, since the id tables are constants with static storage; ShowItems
// is used where the ids are listed at the call.
void ShowIds(wxWindow* page, const int* ids, size_t count, bool show) {
    for (size_t i = 0; i < count; ++i) ShowItem(page, ids[i], show);
}

}  // namespace

CDistributionProppageUnicast::CDistributionProppageUnicast() : CDistributionPage(kUnicastTemplate) {
    // One handler covers the four bandwidth buttons through the id range from none to expression,
    // so these ids have to be consecutive.
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { HandleRadioButtons(); },
        IDC_UNI_BANDWIDTH_NONE, IDC_UNI_BANDWIDTH_EXPRESSION);
    // Only the minimum size depends on this box, so it is enabled directly instead of going
    // through InitDlgItems.
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            UpdateData(TRUE);
            EnableItem(this, IDC_UNI_MIN_SIZE, m_values.differential != 0);
        },
        IDC_UNI_DIFFERENTIAL);
    // The second UpdateData is what makes a change visible: HandleCompression can put the default
    // file types into m_values, and they reach the edit field only when the values are shown
    // again.
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            UpdateData(TRUE);
            HandleCompression();
            UpdateData(FALSE);
        },
        IDC_UNI_DO_NOT_COMPRESS_BOX);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            UpdateData(TRUE);
            HandleCompression();
        },
        IDC_UNI_COMPRESSION);
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelchangeUnicastComboUnicastEngine(); },
        IDC_UNI_ENGINE);
    // The page has its own handler because FollowSpin writes into the retries field, and here the
    // spin belongs to the number of transfers.
    Bind(wxEVT_SPIN, [this](wxSpinEvent& event) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(this, IDC_UNI_STREAMS)))
            edit->ChangeValue(wxString::Format("%d", event.GetPosition()));
    });
}

BOOL CDistributionProppageUnicast::ViewOnly() const {
    return m_view_only || (m_document != nullptr && m_document->m_view_only);
}

BOOL CDistributionProppageUnicast::OnInitDialog() {
    FunctionTrace trace("CDistributionProppageUnicast::OnInitDialog()");
    CDistributionPage::OnInitDialog();
    conf_handle* job = HandleOf(EditedJobConfiguration(m_document));
    GUI_ASSERT_RET(job != nullptr, FALSE);
    if (!ReadDistributionUnicast(job, m_values)) {
        Trace(
            "CDistributionProppageUnicast:: Error conf_get_(string/int/bool)_field_by_const %s\n");
        CheckError(this, "Error initializing distribution job properties ", kUnicastCaption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        PostCancelToSheet(this);
        return FALSE;
    }
    if (auto* engines = dynamic_cast<wxComboBox*>(FindDialogItem(this, IDC_UNI_ENGINE))) {
        // Cleared and filled anew, with the names asked for at run time. The order carries
        // meaning: OnSelchangeUnicastComboUnicastEngine turns the position into an engine number
        // by adding one.
        engines->Clear();
        engines->Append(GetTransferEngineName(kEngineWideArea));
        engines->Append(GetTransferEngineName(kEngineExpress));
    }
    AddChoices(this, IDC_UNI_UNITS, {L"MBytes", L"Mbits", L"KBytes", L"Kbits"});
    // The same limits, 1 to 100, as the exchange of the streams field uses. Zero transfers cannot
    // be chosen.
    m_spin = ReplaceWithSpin(this, IDC_UNI_STREAMS_SPIN, 1, 100);
    if (m_spin != nullptr) m_spin->SetValue(m_values.streams);
    // Runs before the values are first shown and while m_initialised is still false. CheckViewMode
    // must follow it, because this call enables controls that a view-only page has to have
    // disabled.
    InitDlgItems();
    CheckViewMode();
    UpdateData(FALSE);
    // Set only once the controls show the configuration. From here on HandleRadioButtons may read
    // them; earlier it would have copied empty controls over the values just read.
    m_initialised = true;
    return TRUE;
}

// Brings the page in line with the engine in m_values, at the start and after each change of
// engine. The whole wide-area group is shown first and HandleRadioButtons then hides the bandwidth
// inputs that do not belong to the chosen style; the other order would leave all of them visible.
void CDistributionProppageUnicast::InitDlgItems() {
    const UnicastView view = UnicastViewFor(m_values);
    EnableItem(this, IDC_UNI_MIN_SIZE, view.minSizeEnabled);
    ShowIds(this, kSecurityIds, std::size(kSecurityIds), view.unixSecurity);
    ShowIds(this, kWideAreaIds, std::size(kWideAreaIds), view.wideAreaGroups);
    PlaceSslBox(view.wideAreaGroups);
    if (view.wideAreaGroups) {
        HandleRadioButtons();
        HandleCompression();
    }
}

void CDistributionProppageUnicast::PlaceSslBox(bool wideArea) {
    // Both engines' sessions to an edge's connection server go under TLS
    // when the box is checked: it stays, under the last group shown.
    const ui::ControlSpec* line = GetControlSpec(IDC_UNI_SSL_LINE);
    const ui::ControlSpec* box = GetControlSpec(IDC_UNI_SSL);
    const ui::ControlSpec* security = GetControlSpec(IDC_UNI_MAINTAIN_SECURITY);
    if (line == nullptr || box == nullptr || security == nullptr) return;
    // With the wide-area engine the line keeps its template place, 189, and the box 195. Otherwise
    // the line goes 6 units below the security box: 76 + 10 + 6 = 92, and the box keeps its
    // distance of 6 from the line, 92 + 195 - 189 = 98.
    const int top = wideArea ? line->rect.y : security->rect.y + security->rect.cy + 6;
    const std::pair<int, int> places[] = {{IDC_UNI_SSL_LINE, top},
                                          {IDC_UNI_SSL, top + box->rect.y - line->rect.y}};
    for (const auto& [id, y] : places) {
        if (wxWindow* item = FindDialogItem(this, id)) {
            // Only the height changes. The places are computed from the template and not from the
            // current positions, so switching engines back and forth does not let the box drift.
            item->Move(item->GetPosition().x, DialogUnitsToPixelsY(this, y));
            item->Show();
        }
    }
}

void CDistributionProppageUnicast::HandleRadioButtons() {
    // Hides all bandwidth inputs before showing those of the chosen style, so nothing of the
    // previous choice remains. Absolute shows the number with its unit, relative the number with
    // the percent sign, expression the text field and none nothing.
    ShowItems(
        this,
        {IDC_UNI_ABSOLUTE, IDC_UNI_RELATIVE, IDC_UNI_EXPRESSION, IDC_UNI_UNITS, IDC_UNI_PERCENT},
        false);
    // While the page is being set up, the controls are still blank and m_values is already right,
    // so reading is left out then.
    if (m_initialised) UpdateData(TRUE);
    const UnicastView view = UnicastViewFor(m_values);
    ShowItems(this, {IDC_UNI_ABSOLUTE, IDC_UNI_UNITS}, view.absolute);
    ShowItems(this, {IDC_UNI_RELATIVE, IDC_UNI_PERCENT}, view.relative);
    ShowItem(this, IDC_UNI_EXPRESSION, view.expression);
}

void CDistributionProppageUnicast::HandleCompression() {
    // The defaults are filled in before the view is computed, so the view sees the final values.
    FillDefaultDoNotCompress(m_values);
    const UnicastView view = UnicastViewFor(m_values);
    // A view-only page has its children disabled, and the two calls below could enable them again.
    if (ViewOnly()) return;
    EnableItem(this, IDC_UNI_DO_NOT_COMPRESS_BOX, view.doNotCompressBox);
    SetItemWritable(this, IDC_UNI_DO_NOT_COMPRESS, view.doNotCompressWritable);
}

void CDistributionProppageUnicast::OnSelchangeUnicastComboUnicastEngine() {
    UpdateData(TRUE);
    // The combo counts from 0 and the engines from 1: the first entry gives engine 1, the second
    // engine 2. InitDlgItems relies on the new number, so it has to be set before that call.
    m_values.unicastEngine = m_values.engineIndex + 1;
    InitDlgItems();
    UpdateData(FALSE);
}

// Disables all children, the engine combo included, so in view-only mode no handler of this page
// is reached through its controls.
void CDistributionProppageUnicast::CheckViewMode() {
    if (ViewOnly()) EnableWindowChildren(this, FALSE);
}

void CDistributionProppageUnicast::DoDataExchange(ui::DataExchange& dx) {
    DDX_CBIndex(&dx, IDC_UNI_ENGINE, m_values.engineIndex);
    DDX_Check(&dx, IDC_UNI_COMPARE, m_values.compare);
    DDX_Check(&dx, IDC_UNI_DIFFERENTIAL, m_values.differential);
    DDX_Check(&dx, IDC_UNI_DO_NOT_COMPRESS_BOX, m_values.doNotCompressFlag);
    DDX_Check(&dx, IDC_UNI_COMPRESSION, m_values.compression);
    // The unit is exchanged as text, not as a position, so the spellings given to AddChoices in
    // OnInitDialog are the ones m_values holds. Changing one of them would no longer match a
    // stored unit.
    DDX_CBString(&dx, IDC_UNI_UNITS, m_values.bandwidthUnit);
    DDX_Text(&dx, IDC_UNI_EXPRESSION, m_values.bandwidthExpression);
    // Counts from the first button: 0 none, 1 absolute, 2 relative, 3 expression.
    DDX_Radio(&dx, IDC_UNI_BANDWIDTH_NONE, m_values.bandwidthStyle);
    DDX_Text(&dx, IDC_UNI_DO_NOT_COMPRESS, m_values.doNotCompress);
    DDX_Check(&dx, IDC_UNI_SSL, m_values.ssl);
    DDX_Check(&dx, IDC_UNI_MAINTAIN_SECURITY, m_values.maintainPriorSecurity);
    ExchangeNumber(dx, IDC_UNI_STREAMS, m_values.streams, 3, 1, 100, kUnicastCaption,
                   IDC_UNI_STREAMS_LABEL);
    ExchangeNumber(dx, IDC_UNI_MIN_SIZE, m_values.differentialMinSize, 10, 0, kLargestCount,
                   kUnicastCaption, IDC_UNI_MIN_SIZE_LABEL);
    // The inputs of all styles are exchanged, hidden or not, so a number typed under one style is
    // still there when the operator returns to it. The radio button of the style serves as the
    // field's label.
    ExchangeNumber(dx, IDC_UNI_ABSOLUTE, m_values.absoluteBandwidth, 9, 0, kLargestCount,
                   kUnicastCaption, IDC_UNI_BANDWIDTH_ABSOLUTE);
    // A percentage, therefore limited to 0 to 100.
    ExchangeNumber(dx, IDC_UNI_RELATIVE, m_values.relativeBandwidth, 3, 0, 100, kUnicastCaption,
                   IDC_UNI_BANDWIDTH_RELATIVE);
}

void CDistributionProppageUnicast::OnOK() {
    FunctionTrace trace("CDistributionProppageUnicast::OnOK()");
    if (!IsInitialised() || ViewOnly()) return;
    UpdateData(TRUE);
    conf_handle* job = HandleOf(EditedJobConfiguration(m_document));
    GUI_ASSERT_QUIT(job != nullptr);
    if (!WriteDistributionUnicast(job, m_values)) {
        Trace(
            "CDistributionProppageUnicast:: Error conf_set_(string/int/bool)_field_by_const %s\n");
        CheckError(this, "Error initializing distribution job properties\n", kUnicastCaption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        PostCancelToSheet(this);
        return;
    }
    CDistributionPage::OnOK();
}

// ---- Edge Information ----

CDistributionProppageEdgeInfo::CDistributionProppageEdgeInfo()
    : CDistributionPage(kEdgeInfoTemplate) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_EDGE_INFO_BROWSE);
}

BOOL CDistributionProppageEdgeInfo::ViewOnly() const {
    return m_view_only || (m_document != nullptr && m_document->m_view_only);
}

// Loads the current edge into m_values and m_edge_name without touching the controls; both callers
// show the values themselves. It returns FALSE only when there is no edge or no handle, and leaves
// the old values then. A failed read is reported but still counts as loaded.
BOOL CDistributionProppageEdgeInfo::InitConfigData() {
    FunctionTrace trace("CDistributionProppageEdgeInfo::InitConfigData");
    CConfHandleObject* edge = m_document != nullptr ? m_document->GetCurrentEdge() : nullptr;
    if (edge == nullptr || edge->GetHandle() == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "CDistributionProppageEdgeInfo::OnInitDialog()",
                      "selected_son_object");
        CheckError(this, "Error in initializing \"Edge Info\" page", kEdgeInfoCaption, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    // Reading into a fresh object keeps fields the read did not set from showing the previous
    // edge's user, password or directory.
    EdgeInfoValues read;
    if (!ReadEdgeInfo(edge->GetHandle(), read)) {
        Trace(
            "CDistributionProppageEdgeInfo:: Error conf_get_(string/int/bool)_field_by_const %s\n");
        CheckError(this, "Error initializing distribution job properties\n", kEdgeInfoCaption, TRUE,
                   kErrorBox, FALSE);
    }
    m_values = read;
    m_edge_name = edge->GetName();
    return TRUE;
}

BOOL CDistributionProppageEdgeInfo::OnInitDialog() {
    FunctionTrace trace("CDistributionProppageEdgeInfo::OnInitDialog()");
    CDistributionPage::OnInitDialog();
    InitConfigData();
    CCommunication* communication = GetCommunication();
    // The browser needs a connected center whose version supports it and a page that can be
    // edited. The null test comes first, as the version is read from the communication object.
    const bool browse =
        communication != nullptr &&
        EdgeBrowseAllowed(communication->IsConnected(), ViewOnly(), communication->m_remoteVersion);
    EnableItem(this, IDC_EDGE_INFO_BROWSE, browse);
    if (ViewOnly()) {
        // View-only makes the four fields read-only instead of disabling the whole page, so the
        // browse button is switched off separately.
        SetItemsWritable(this,
                         {IDC_EDGE_INFO_DOMAIN, IDC_EDGE_INFO_PASSWORD, IDC_EDGE_INFO_TARGET,
                          IDC_EDGE_INFO_USER},
                         false);
        EnableItem(this, IDC_EDGE_INFO_BROWSE, false);
    }
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDistributionProppageEdgeInfo::OnSetActive() {
    // Every activation shows what the edge holds now.
    if (IsInitialised()) {
        // The current edge may be another one than at the last visit. The values are taken from
        // the configuration again, so text that was typed but not yet written by OnOK does not
        // survive. The first activation can come before OnInitDialog, when there are no controls
        // to fill.
        InitConfigData();
        UpdateData(FALSE);
    }
    return CDistributionPage::OnSetActive();
}

void CDistributionProppageEdgeInfo::DoDataExchange(ui::DataExchange& dx) {
    // The name is only shown: it goes to its label when values are displayed, and nothing is read
    // back from it.
    if (!dx.m_bSaveAndValidate) {
        if (wxWindow* name = FindDialogItem(this, IDC_EDGE_INFO_NAME)) name->SetLabel(m_edge_name);
    }
    DDX_Text(&dx, IDC_EDGE_INFO_USER, m_values.user);
    DDX_Text(&dx, IDC_EDGE_INFO_PASSWORD, m_values.password);
    DDX_Text(&dx, IDC_EDGE_INFO_DOMAIN, m_values.domain);
    DDX_Text(&dx, IDC_EDGE_INFO_TARGET, m_values.targetDirectory);
}

void CDistributionProppageEdgeInfo::OnBrowse() {
    CCommunication* communication = GetCommunication();
    if (communication == nullptr || !communication->IsConnected()) {
        CheckError(this, IDS_CENTER_NOT_CONNECTED, kEdgeInfoCaption, FALSE, kErrorBox, FALSE, -1,
                   communication != nullptr ? communication->m_server : CString());
        return;
    }
    CConfHandleObject* edge = m_document != nullptr ? m_document->GetCurrentEdge() : nullptr;
    if (edge == nullptr) return;
    // The typed credentials are needed for the session, and the final UpdateData(FALSE) would
    // otherwise replace them with older values.
    UpdateData(TRUE);
    // The session opens with the credentials typed on the page, not yet
    // saved: a copy of the edge carries them, and lives past the browser.
    CConfHandleObject typed;
    // The typed values go into the copy alone, so the document's edge stays unchanged whether the
    // browser is confirmed or cancelled.
    if (!typed.CopyObject(*edge) || !WriteEdgeInfo(typed.GetHandle(), m_values)) return;
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (!browser) return;
    browser->m_title = "Select a Target Directory";
    browser->m_rootDirectory = m_values.targetDirectory;
    // Without a session to the edge there is no tree to browse, and the fields stay as typed.
    if (!browser->SetSatelliteSession(&typed)) return;
    // Adds to the flags the browser came with, while the subset browser on the General page
    // replaces them.
    browser->m_flags |= kEdgeBrowseFlags;
    if (browser->DoModal() != IDOK) return;
    CStringArray paths;
    std::vector<int> kinds;
    browser->GetSelectedItems(paths, kinds);
    if (!paths.empty()) m_values.targetDirectory = paths[0];
    // Credentials given while connecting to the edge replace the page's.
    auto* edgeBrowser = dynamic_cast<CRemoteDirBrowser*>(browser.get());
    // Only a browser of this class can tell its session, and it may have none; in both cases the
    // credentials on the page are kept. This runs only after OK, so credentials entered before a
    // cancel are not taken over.
    if (edgeBrowser != nullptr && edgeBrowser->GetSatelliteSession() != nullptr) {
        CControllerObject session;
        if (SessionToCredentials(edgeBrowser->GetSatelliteSession(), &session)) {
            m_values.user = session.m_user;
            m_values.password = session.m_password;
            m_values.domain = session.m_domain;
        }
    }
    // Shows the chosen directory and the credentials together. They are still only page values;
    // OnOK stores them in the edge.
    UpdateData(FALSE);
}

void CDistributionProppageEdgeInfo::OnOK() {
    FunctionTrace trace("CDistributionProppageEdgeInfo::OnOK()");
    if (!IsInitialised() || ViewOnly()) return;
    if (!UpdateData(TRUE)) return;
    // The edge is looked up at this moment and not remembered from OnInitDialog, so the values go
    // to the edge that is current now, the same one the last activation loaded unless the
    // selection has changed since.
    CConfHandleObject* edge = m_document != nullptr ? m_document->GetCurrentEdge() : nullptr;
    GUI_ASSERT_QUIT(edge != nullptr && edge->GetHandle() != nullptr);
    if (!WriteEdgeInfo(edge->GetHandle(), m_values)) {
        Trace(
            "CDistributionProppageEdgeInfo:: Error conf_set_(string/int/bool)_field_by_const %s\n");
        CheckError(this, "Error in initializing distribution job properties", kEdgeInfoCaption,
                   TRUE, kErrorBox, FALSE);
        PostCancelToSheet(this);
        return;
    }
    CDistributionPage::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
// Holds the templates by address, which works because they are constants with static storage. A
// template added to a new page has to be listed here as well, or the checks will not see it.
const ui::CataloguedTemplates g_catalogued_templates{&kGeneralTemplate, &kEdgeGeneralTemplate, &kExecutionTemplate, &kTraceTemplate, &kUnicastTemplate, &kEdgeInfoTemplate};
}  // namespace
