// The command table of the qmt command language: 24 verbs and their
// qualifier rows, constant data shared by every thread. The value check
// routines the rows name live here too.
#include "jobctl_command_table.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "baselib.h"
#include "keytables.h"

// Rows are written with their trailing fields left out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A whole number, sign allowed, nothing else; false when out of int range.
bool whole_number(const char* text, long* value) {
    // Without this test an empty value would pass as 0: strtol consumes nothing and leaves end on
    // the terminator.
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would reject a good number.
    errno = 0;
    long number = std::strtol(text, &end, 10);
    // The end test refuses "12x", where strtol stops at the x. The int limits matter where long is
    // 64 bits: 2147483648 parses without an error there and is refused only here, which lets
    // callers cast the result to int without loss.
    if (errno != 0 || *end != '\0' || number < INT_MIN || number > INT_MAX) return false;
    *value = number;
    return true;
}

// Both bounds are inclusive. Null, empty or malformed text fails here as well, because the bounds
// are compared only after whole_number has succeeded.
bool number_in_range(const char* text, long low, long high) {
    long value = 0;
    return whole_number(text, &value) && value >= low && value <= high;
}

// Joins row blocks into one array at compile time, keeping the order of the arguments. The length
// of the result is the sum of the lengths of the parts.
template <size_t... N>
constexpr auto join_rows(const std::array<cli_qualifier_row, N>&... parts) {
    std::array<cli_qualifier_row, (N + ...)> all{};
    // The fold runs left to right and moves this index past each block. For kHoldRows the blocks
    // of 6, 19 and 2 rows land at 0, 6 and 25, which makes 27.
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += N), ...);
    return all;
}

// Fills two neighbouring fields of a row, the list and its length: KEYWORDS(kOutputModes) gives
// kOutputModes, 2. The argument must be a real array, since sizeof on a pointer would give a wrong
// count.
#define KEYWORDS(list) list, static_cast<int16_t>(sizeof list / sizeof list[0])
// Expands just as KEYWORDS does; only the position in the row tells the lists apart. After the
// keyword pair come two id pairs: the kNot... lists go in the first and the kNeeds... lists in the
// second, so a skipped pair has to be written out as nullptr, 0.
#define IDS(list) list, static_cast<int16_t>(sizeof list / sizeof list[0])

const char* const kOutputModes[] = {"new", "append"};
const char* const kOutputStyles[] = {"tagged"};
const char* const kQueryLevels[] = {"basic", "detailed", "full"};
const char* const kShowStates[] = {"submitted", "running", "completed",  "failed",      "aborted",
                                   "scheduled", "hold",    "recovering", "confirm_wait"};
const char* const kLocations[] = {"local", "controller_user", "controller_common", "center_user",
                                  "center_common"};
const char* const kReportKeywords[] = {
    "general",        "transfer",      "pre_controller", "pre_satellite", "post_controller",
    "post_satellite", "deleted_files", "excluded_files", "recorder",      "reloader"};
const char* const kPurgeStates[] = {"completed", "failed", "interrupted", "aborted"};

const int32_t kNeedsOutput[] = {QID_OUTPUT};
// This list and kNotPlain name each other's qualifier, so the plain and the scrambled password
// rows are tied in both directions. Both the controller and the center spellings use them.
const int32_t kNotScrambled[] = {QID_SCRAMBLED_CONTROLLER_PASSWORD};
const int32_t kNotPlain[] = {QID_CONTROLLER_PASSWORD};
const int32_t kNeedsReport[] = {QID_REPORT};
const int32_t kNotInputContainer[] = {222};

// Every verb's rows begin with this block, so set_up_output and interpret_command can ask for
// these ids whatever the verb is. The declared length must match the rows written: too small a
// number does not compile, but too large a one silently leaves zeroed rows at the end.
constexpr std::array<cli_qualifier_row, 6> kOutputBlock = {{
    {"output", QID_OUTPUT, 0x800004},
    {"output_mode", QID_OUTPUT_MODE, 0x4, KEYWORDS(kOutputModes), nullptr, 0, IDS(kNeedsOutput)},
    {"output_style", QID_OUTPUT_STYLE, 0x4, KEYWORDS(kOutputStyles)},
    {"silent", QID_SILENT, 0x200},
    {"trace_mask", QID_TRACE_MASK, 0x4},
    {"application_type", QID_APPLICATION_TYPE, 0x6},
}};

// The center_ rows repeat the ids of the controller_ rows, so code that looks a value up by id
// sees no difference between the spellings. A change to one spelling's flags, lists or check has
// to be made to the other too.
constexpr std::array<cli_qualifier_row, 19> kConnectionBlock = {{
    {"controller", QID_CONTROLLER, 0x800004},
    {"controller_user", QID_CONTROLLER_USER, 0x4},
    {"controller_password", QID_CONTROLLER_PASSWORD, 0x804, nullptr, 0, IDS(kNotScrambled)},
    {"scrambled_controller_password", QID_SCRAMBLED_CONTROLLER_PASSWORD, 0x4, nullptr, 0,
     IDS(kNotPlain)},
    {"controller_domain", QID_CONTROLLER_DOMAIN, 0x4},
    {"controller_ssl", QID_CONTROLLER_SSL, 0x200},
    {"controller_port", QID_CONTROLLER_PORT, 0x6, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_port_value},
    {"use_deployment_mode", QID_USE_DEPLOYMENT_MODE, 0x200},
    {"controller_deployment_user", QID_DEPLOYMENT_USER, 0x4},
    {"controller_deployment_domain", QID_DEPLOYMENT_DOMAIN, 0x4},
    {"center", QID_CONTROLLER, 0x800004},
    {"center_user", QID_CONTROLLER_USER, 0x4},
    {"center_password", QID_CONTROLLER_PASSWORD, 0x804, nullptr, 0, IDS(kNotScrambled)},
    {"scrambled_center_password", QID_SCRAMBLED_CONTROLLER_PASSWORD, 0x4, nullptr, 0,
     IDS(kNotPlain)},
    {"center_domain", QID_CONTROLLER_DOMAIN, 0x4},
    {"center_ssl", QID_CONTROLLER_SSL, 0x200},
    {"center_port", QID_CONTROLLER_PORT, 0x6, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_port_value},
    {"center_deployment_user", QID_DEPLOYMENT_USER, 0x4},
    {"center_deployment_domain", QID_DEPLOYMENT_DOMAIN, 0x4},
}};

constexpr std::array<cli_qualifier_row, 15> kShowOwn = {{
    {"information", QID_SHOW_INFORMATION, 0x200},
    {"query", QID_QUERY, 0x4, KEYWORDS(kQueryLevels)},
    {"state", QID_STATE, 0x104, KEYWORDS(kShowStates)},
    {"job_id", QID_JOB_ID, 0x4},
    {"name", QID_NAME, 0x4},
    {"container", QID_CONTAINER, 0x800200},
    {"container_names", QID_CONTAINER_NAMES, 0x104, nullptr, 0, nullptr, 0, nullptr, 0, ""},
    {"container_location", QID_CONTAINER_LOCATION, 0x4, KEYWORDS(kLocations)},
    {"satellite", QID_SATELLITE, 0x4},
    {"report", QID_REPORT, 0x4, KEYWORDS(kReportKeywords)},
    {"stream", QID_STREAM, 0x6, nullptr, 0, nullptr, 0, IDS(kNeedsReport), nullptr,
     check_zero_to_hundred},
    {"viewer", QID_VIEWER, 0x4},
    {"template", QID_TEMPLATE, 0x800200, nullptr, 0, IDS(kNotInputContainer)},
    {"template_location", QID_TEMPLATE_LOCATION, 0x4, KEYWORDS(kLocations)},
    {"list", QID_LIST, 0x800200},
}};

// Shared by hold, resume and preview, and through the resume rows by abort and delete. The check
// accepts 0 to INT_MAX; the job_id rows of show and purge are separate and name no check routine.
constexpr cli_qualifier_row kJobIdRow = {
    "job_id", QID_JOB_ID, 0x7, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, check_not_negative};
constexpr std::array<cli_qualifier_row, 2> kHoldOwn = {{
    kJobIdRow,
    {"hold_until", QID_HOLD_UNTIL, 0x404},
}};
// The table gives these rows to resume, abort and delete alike, so a change here reaches all three
// verbs.
constexpr std::array<cli_qualifier_row, 2> kResumeOwn = {{
    kJobIdRow,
    {"reason", QID_REASON, 0x4},
}};
constexpr std::array<cli_qualifier_row, 1> kPreviewOwn = {{kJobIdRow}};
// This verb spells the qualifier "job" but keeps QID_JOB_ID, so a lookup by id works as it does
// for the verbs that spell it "job_id".
constexpr std::array<cli_qualifier_row, 3> kConfirmOwn = {{
    {"job", QID_JOB_ID, 0x7, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, check_not_negative},
    {"input", QID_INPUT, 0x4},
    {"reject", QID_REJECT, 0x288},
}};
constexpr std::array<cli_qualifier_row, 6> kPurgeOwn = {{
    {"state", QID_STATE, 0x104, KEYWORDS(kPurgeStates)},
    {"job_id", QID_JOB_ID, 0x4},
    {"name", QID_NAME, 0x4},
    {"satellite", QID_SATELLITE, 0x4},
    {"confirm", QID_CONFIRM, 0x200},
    {"log", QID_LOG, 0x200},
}};
constexpr std::array<cli_qualifier_row, 1> kScrambleOwn = {{
    {"password", QID_PASSWORD, 0x5},
}};
constexpr std::array<cli_qualifier_row, 7> kInformationOwn = {{
    {"satellite", QID_SATELLITE, 0x800004},
    {"satellite_user", QID_SATELLITE_USER, 0x4},
    {"satellite_password", QID_SATELLITE_PASSWORD, 0x4},
    {"satellite_scrambled_password", QID_SATELLITE_SCRAMBLED_PASSWORD, 0x4},
    {"satellite_domain", QID_SATELLITE_DOMAIN, 0x4},
    {"satellite_port", QID_SATELLITE_PORT, 0x6, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     check_port_value},
    {"controller_os_type", QID_CONTROLLER_OS_TYPE, 0x200},
}};
constexpr std::array<cli_qualifier_row, 6> kHealthCheckOwn = {{
    {"satellite", QID_SATELLITE, 0x800004},
    {"satellite_user", QID_SATELLITE_USER, 0x4},
    {"satellite_password", QID_SATELLITE_PASSWORD, 0x4},
    {"satellite_domain", QID_SATELLITE_DOMAIN, 0x4},
    {"controller_os_type", QID_CONTROLLER_OS_TYPE, 0x200},
    {"local_scheduler", QID_LOCAL_SCHEDULER, 0x200},
}};

#include "jobctl_job_rows.inc"

// Rows chosen by a mask of the same length.
template <size_t N>
constexpr size_t kept_count(const std::array<bool, N>& keep) {
    // An array length must be a constant, so the kept rows are counted first and the result is
    // handed to kept_rows as its Out argument.
    size_t count = 0;
    for (bool kept : keep) count += kept ? 1 : 0;
    return count;
}

// Copies the rows whose mask entry is true, in their old order. Out must equal kept_count of the
// same mask: a smaller value writes past the array, which stops a constant evaluation, and a
// larger one leaves zeroed rows at the end.
template <size_t Out, size_t N>
constexpr std::array<cli_qualifier_row, Out> kept_rows(const std::array<cli_qualifier_row, N>& rows,
                                                       const std::array<bool, N>& keep) {
    std::array<cli_qualifier_row, Out> out{};
    size_t at = 0;
    for (size_t i = 0; i < N; ++i)
        if (keep[i]) out[at++] = rows[i];
    return out;
}

// A mask that keeps every row but the named ones.
template <size_t N>
constexpr std::array<bool, N> all_but(const std::array<cli_qualifier_row, N>& rows,
                                      std::initializer_list<std::string_view> names) {
    // A name that matches no row is ignored without an error. If a row is renamed and the list
    // here is not, the row comes back into the verb's table, and only the size assertions further
    // down notice it.
    std::array<bool, N> keep{};
    for (size_t i = 0; i < N; ++i) {
        keep[i] = true;
        // Comparing through string_view matches the whole text of the name, not the pointers. It
        // also means that each row needs a non-null name.
        for (std::string_view name : names)
            if (name == rows[i].name) keep[i] = false;
    }
    return keep;
}

// Drops 4 of the 9 closing rows. The result goes into kUpdateRows, which serves both resubmit and
// update.
constexpr auto kNoInputClosing =
    all_but(kClosingRows,
            {"in_template", "in_template_location", "input_container", "input_container_location"});
// Drops 7 of the 9 closing rows, leaving in_template and in_template_location.
constexpr auto kTemplateClosing =
    all_but(kClosingRows, {"wait", "wait_interval", "wait_timeout", "type", "input_container",
                           "input_container_location", "warning_exit_status"});

const int32_t kNotInputContainerRow[] = {222};
// 218 is the id of out_defaults_location and 216, in the next list, that of in_defaults_location.
// Each of the two rows names the other, so a changed id must be changed in its row and in the
// list.
const int32_t kNeedsOutDefaults[] = {218};
const int32_t kNeedsInDefaults[] = {216};
const char* const kTemplateLocations[] = {"local", "controller_user", "controller_common",
                                          "center_user", "center_common"};
const char* const kDefaultsLocations[] = {"local", "controller_common", "center_common"};

// Wrapped in an array of one because join_rows takes only arrays.
constexpr std::array<cli_qualifier_row, 1> kJobIdAfterConnection = {{
    {"job_id", QID_JOB_ID, 0x7, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, check_not_negative},
}};
constexpr std::array<cli_qualifier_row, 3> kTemplateOwn = {{
    {"out_template", 211, 0x800004, nullptr, 0, IDS(kNotInputContainerRow)},
    {"out_template_location", 212, 0x4, KEYWORDS(kTemplateLocations), IDS(kNotInputContainerRow)},
    {"get_defaults", 213, 0x800200, nullptr, 0, IDS(kNotInputContainerRow)},
}};
constexpr std::array<cli_qualifier_row, 2> kDefaultsOwn = {{
    {"in_defaults_location", 216, 0x4, KEYWORDS(kDefaultsLocations), nullptr, 0,
     IDS(kNeedsOutDefaults)},
    {"out_defaults_location", 218, 0x4, KEYWORDS(kDefaultsLocations), nullptr, 0,
     IDS(kNeedsInDefaults)},
}};
constexpr std::array<cli_qualifier_row, 2> kCoreDefOwn = {{
    {"out_core_default", 238, 0x5},
    {"set_core_default", 239, 0x200},
}};
constexpr std::array<cli_qualifier_row, 1> kNodeOverrideOwn = {{
    {"out_patrial_config", 243, 0x5},
}};
constexpr std::array<cli_qualifier_row, 3> kPreDownloadOwn = {{
    {"out_download_dir", 240, 0x5},
    {"pd_count", 241, 0x4},
    {"default_cf", 242, 0x4},
}};

// The sizes asserted below give 236 job rows and 9 closing rows, so this is 6 + 236 + 19 + 9 =
// 270.
constexpr auto kSubmitRows = join_rows(kOutputBlock, kJobRows, kConnectionBlock, kClosingRows);
// Against submit, one job_id row is added and four closing rows are dropped: 270 + 1 - 4 = 267.
constexpr auto kUpdateRows =
    join_rows(kOutputBlock, kJobRows, kConnectionBlock, kJobIdAfterConnection,
              kept_rows<kept_count(kNoInputClosing)>(kClosingRows, kNoInputClosing));
// Seven closing rows go and three own rows come: 270 - 7 + 3 = 266.
constexpr auto kTemplateRows = join_rows(
    kOutputBlock, kJobRows, kConnectionBlock,
    kept_rows<kept_count(kTemplateClosing)>(kClosingRows, kTemplateClosing), kTemplateOwn);
constexpr auto kDefaultsRows = join_rows(kOutputBlock, kJobRows, kConnectionBlock, kDefaultsOwn);
// Has no connection block: 6 output rows, 198 kept job rows and 2 own rows make 206.
constexpr auto kCoreDefRows = join_rows(
    kOutputBlock, kept_rows<kept_count(kCoreDefJobRows)>(kJobRows, kCoreDefJobRows), kCoreDefOwn);
constexpr auto kNodeOverrideRows = join_rows(
    kOutputBlock, kept_rows<kept_count(kNodeOverrideJobRows)>(kJobRows, kNodeOverrideJobRows),
    kNodeOverrideOwn);
constexpr auto kPreDownloadRows = join_rows(
    kOutputBlock, kept_rows<kept_count(kPreDownloadJobRows)>(kJobRows, kPreDownloadJobRows),
    kPreDownloadOwn);
// Serves both rollback and mirrorrevert. They also share a handler, and run_handler tells them
// apart by the kind it passes.
constexpr auto kRollbackRows = join_rows(kOutputBlock, kConnectionBlock, kRollbackOwn);
// Goes last into kDistributeRows, after 6 output, 198 core job and 19 connection rows, which makes
// 229 in all.
constexpr std::array<cli_qualifier_row, 6> kDistributeOwn = {{
    {"distribution_name", QID_DISTRIBUTION_NAME, 0x4},
    {"edges", QID_EDGES, 0x104},
    {"core_definition", QID_CORE_DEFINITION, 0x4},
    {"edge_definitions", QID_EDGE_DEFINITIONS, 0x4},
    {"source_directory", QID_DISTRIBUTION_SOURCE, 0x4},
    {"distribution_definition", QID_DISTRIBUTION_DEFINITION, 0x4},
}};
// The core job's settings as "__sprd_core_def" takes them.
constexpr auto kDistributeRows =
    join_rows(kOutputBlock, kept_rows<kept_count(kCoreDefJobRows)>(kJobRows, kCoreDefJobRows),
              kConnectionBlock, kDistributeOwn);

// These assertions stop the build when a block, an included row list or a filter changes a verb's
// row count unnoticed. A row added to kOutputBlock raises every number here and in the second
// group by one.
static_assert(kSubmitRows.size() == 270 && kUpdateRows.size() == 267);
static_assert(kTemplateRows.size() == 266 && kDefaultsRows.size() == 263);
static_assert(kCoreDefRows.size() == 206 && kNodeOverrideRows.size() == 164);
static_assert(kPreDownloadRows.size() == 221 && kRollbackRows.size() == 96);

constexpr auto kShowRows = join_rows(kOutputBlock, kConnectionBlock, kShowOwn);
constexpr auto kHoldRows = join_rows(kOutputBlock, kConnectionBlock, kHoldOwn);
constexpr auto kResumeRows = join_rows(kOutputBlock, kConnectionBlock, kResumeOwn);
constexpr auto kPreviewRows = join_rows(kOutputBlock, kConnectionBlock, kPreviewOwn);
constexpr auto kConfirmRows = join_rows(kOutputBlock, kConnectionBlock, kConfirmOwn);
constexpr auto kPurgeRows = join_rows(kOutputBlock, kConnectionBlock, kPurgeOwn);
constexpr auto kScrambleRows = join_rows(kOutputBlock, kScrambleOwn);
constexpr auto kSetRows = join_rows(kOutputBlock, kConnectionBlock);
constexpr auto kInformationRows = join_rows(kOutputBlock, kConnectionBlock, kInformationOwn);
constexpr auto kHealthCheckRows = join_rows(kOutputBlock, kConnectionBlock, kHealthCheckOwn);

// The second group adds up the same way: show has 6 + 19 + 15 = 40 rows.
static_assert(kShowRows.size() == 40 && kHoldRows.size() == 27 && kPreviewRows.size() == 26);
static_assert(kConfirmRows.size() == 28 && kPurgeRows.size() == 31 && kScrambleRows.size() == 7);
static_assert(kSetRows.size() == 25 && kInformationRows.size() == 32);
static_assert(kHealthCheckRows.size() == 31);

// The row keeps a pointer into the array it is given, so that array must live as long as the
// table. The arrays at namespace scope do; a join_rows call written directly as the argument would
// leave a dangling pointer. The count is stored as int16_t, well above the largest table's 270.
template <size_t N>
cli_command_row verb(const char* name, const std::array<cli_qualifier_row, N>& rows,
                     int16_t parameters = 0) {
    return {name,    nullptr,     0,
            nullptr, nullptr,     parameters,
            nullptr, rows.data(), static_cast<int16_t>(N),
            nullptr};
}

// The order must stay that of kHandlers, which is indexed by verb number: a row moved here alone
// would run another verb's handler. The rows from "__sprd_core_def" to "mirrorrevert" must also
// stay together, because interpret_command tests that span as one range when it decides whether to
// keep the parse.
cli_command_row g_table[VERB_COUNT] = {
    verb("submit", kSubmitRows, -1),
    verb("resubmit", kUpdateRows),
    verb("template", kTemplateRows),
    verb("show", kShowRows),
    verb("hold", kHoldRows),
    verb("resume", kResumeRows),
    verb("abort", kResumeRows),
    verb("preview", kPreviewRows),
    verb("confirm", kConfirmRows),
    verb("delete", kResumeRows),
    verb("purge", kPurgeRows),
    verb("scramble", kScrambleRows),
    verb("help", kOutputBlock),
    verb("set", kSetRows),
    verb("information", kInformationRows),
    verb("__health_check", kHealthCheckRows),
    verb("__sprd_core_def", kCoreDefRows),
    verb("__sprd_node_override", kNodeOverrideRows),
    verb("__sprd_pre_download", kPreDownloadRows),
    verb("rollback", kRollbackRows),
    verb("mirrorrevert", kRollbackRows),
    verb("defaults", kDefaultsRows),
    verb("update", kUpdateRows),
    verb("distribute", kDistributeRows),
};

}  // namespace

// Hands out the shared array itself, not a copy, so callers must not write to it. It has no
// closing row; the length is VERB_COUNT, which interpret_command passes along with it.
cli_command_row* command_table() {
    return g_table;
}

// As in the other range checks, 1 accepts and 0 refuses, and an operation other than CLI_OP_CHECK
// is accepted without looking at the text.
int check_not_negative(int operation, char* text, void**, const cli_qualifier_row*) {
    return operation != CLI_OP_CHECK || number_in_range(text, 0, INT_MAX);
}

// Differs from check_not_negative only in the lower bound: "-1" passes and "-2" fails.
int check_from_minus_one(int operation, char* text, void**, const cli_qualifier_row*) {
    return operation != CLI_OP_CHECK || number_in_range(text, -1, INT_MAX);
}

int check_zero_to_ten(int operation, char* text, void**, const cli_qualifier_row*) {
    return operation != CLI_OP_CHECK || number_in_range(text, 0, 10);
}

int check_zero_to_hundred(int operation, char* text, void**, const cli_qualifier_row*) {
    return operation != CLI_OP_CHECK || number_in_range(text, 0, 100);
}

// Unlike the range checks, this and the next two routines pass every operation on, together with
// the converted pointer, so the library routine decides what each operation does.
int conv_to_minutes(int operation, char* text, void** converted, const cli_qualifier_row* row) {
    return cli_conv_string_to_minutes(operation, text, converted, row);
}

int conv_to_seconds(int operation, char* text, void** converted, const cli_qualifier_row* row) {
    return cli_conv_string_to_seconds(operation, text, converted, row);
}

int check_time_frame(int operation, char* text, void** converted, const cli_qualifier_row* row) {
    return cli_check_time_string_format(operation, text, converted, row);
}

int check_permissions(int operation, char* text, void**, const cli_qualifier_row*) {
    if (operation != CLI_OP_CHECK) return 1;
    // Only the text before the first space or tab is judged; what follows has no effect on the
    // result. The text must not be null here, as strcspn reads it at once.
    std::string first_word(text, std::strcspn(text, " \t"));
    return gf_is_permission_valid(first_word.c_str()) ? 1 : 0;
}

// Each bracketed element of a multi-list (or the whole value, without
// brackets) must hold exactly the number of items the row's data names; an
// empty value passes.
int local_cli_check_multi_list_size(int operation, char* text, void**,
                                    const cli_qualifier_row* row) {
    if (operation != CLI_OP_CHECK || text == nullptr || *text == '\0') return 1;
    // The wanted count is stored in the row as decimal text. A row without such data asks for
    // pairs.
    int wanted = row != nullptr && row->extra != nullptr
                     ? std::atoi(static_cast<const char*>(row->extra))
                     : 2;
    std::vector<int> items;
    bool bracketed = std::strchr(text, '[') != nullptr;
    bool quoted = false;
    int depth = 0;
    // Counts start at 1 because n commas separate n + 1 items. Without brackets the whole value is
    // the one element, so its count must exist before the loop meets a comma.
    if (!bracketed) items.push_back(1);
    for (const char* c = text; *c != '\0'; ++c) {
        // Commas and brackets between quotes belong to an item, so they neither split it nor
        // change the depth.
        if (*c == '"') quoted = !quoted;
        if (quoted) continue;
        // Only an outermost bracket starts a new element; a nested one just raises the depth.
        if (*c == '[' && depth++ == 0) items.push_back(1);
        // The test keeps a stray closing bracket from taking the depth below zero, which would
        // make the next opening bracket go uncounted.
        if (*c == ']' && depth > 0) --depth;
        // With brackets, only commas at depth 1 count: "[a,b],[c,d]" gives 2 and 2, the comma
        // between the elements being at depth 0, and "[a,[b,c]]" gives 2. Depth 1 is reached only
        // after an element was added, so back() has something to return.
        if (*c == ',' && (!bracketed || depth == 1)) ++items.back();
    }
    // The first element of the wrong size decides: with 2 wanted, "[a,b],[c]" gives 2 and 1 and
    // fails on the second, and the error carries the wanted number.
    for (int count : items) {
        if (count == wanted) continue;
        err_set_error(CLI_INVASMML, wanted);
        return 0;
    }
    return 1;
}

int check_port_value(int operation, char* text, void**, const cli_qualifier_row*) {
    if (operation != CLI_OP_CHECK) return 1;
    long value = 0;
    // The int range is enforced before the cast below. Otherwise 4294967376, which is 2^32 + 80,
    // could be cut down to 80 and be judged as that port.
    if (!whole_number(text, &value)) return 0;
    return is_port_valid(static_cast<int>(value)) ? 1 : 0;
}
