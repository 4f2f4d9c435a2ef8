// Command tables of the rules file: "on", "requester", "criteria",
// "actions", "ifnot" and "search", with the qualifiers each may carry.
#include "pr_state.h"

namespace pr {
namespace {

constexpr cli_qualifier_row flag(const char* name, int id, uint32_t extra_flags = 0) {
    return {name, id, extra_flags, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr};
}

constexpr cli_qualifier_row negatable(const char* name, int id) {
    return flag(name, id, CLI_NEGATABLE);
}

// A value qualifier; given without a value, its value is empty.
constexpr cli_qualifier_row value(const char* name, int id, uint32_t extra_flags = 0) {
    return {name,    id,     CLI_VALUE | extra_flags, nullptr, 0, nullptr, 0, nullptr, 0, "",
            nullptr, nullptr};
}

template <size_t N>
constexpr cli_qualifier_row choice(const char* name, int id, const char* const (&words)[N]) {
    return {name, id,      CLI_VALUE, words,  static_cast<int16_t>(N), nullptr, 0, nullptr,
            0,    nullptr, nullptr,   nullptr};
}

constexpr const char* kOperations[] = {"execute", "submit",  "data-out", "data-in", "cmd-out",
                                       "cmd-in",  "monitor", "zlmon",    "login"};
constexpr const char* kCiphers[] = {"DES", "3DES", "RC4", "RC2", "AES", "default"};
constexpr const char* kAuthenticate[] = {"certificate", "name", "all"};
constexpr const char* kLineCiphers[] = {
    "bf",          "bf-cbc",    "bf-cfb",       "bf-ecb",       "bf-ofb",       "cast",
    "cast-cbc",    "cast5-cbc", "cast5-cfb",    "cast5-ecb",    "cast5-ofb",    "des",
    "des-cbc",     "des-cfb",   "des-ecb",      "des-ede",      "des-ede-cbc",  "des-ede-cfb",
    "des-ede-ofb", "des-ede3",  "des-ede3-cbc", "des-ede3-cfb", "des-ede3-ofb", "des-ofb",
    "des3",        "desx",      "rc2",          "rc2-40-cbc",   "rc2-64-cbc"};

cli_qualifier_row kOnRows[] = {
    value("node", kOnNode),
    value("address", PR_Q_ADDRESS),
    value("net_mask", PR_Q_NET_MASK),
};

cli_qualifier_row kRequesterRows[] = {
    value("node", PR_Q_R_NODE),
    value("user", PR_Q_USER),
    value("group", PR_Q_GROUP),
};

cli_qualifier_row kCriteriaRows[] = {
    value("peer_node", PR_Q_PEER_NODE),
    value("nopeer_node", kNegatedValue + PR_Q_PEER_NODE),
    value("target_node", PR_Q_TARGET_NODE),
    value("issuer_node", PR_Q_TARGET_NODE),
    value("target_user", PR_Q_TARGET_USER),
    value("issuer_user", PR_Q_TARGET_USER),
    value("target_group", PR_Q_GROUP),
    value("peer_address", PR_Q_ADDRESS, CLI_NEGATABLE),
    value("peer_net_mask", PR_Q_NET_MASK),
    value("l_user", PR_Q_L_USER),
    value("nol_user", kNegatedValue + PR_Q_L_USER),
    value("l_application", PR_Q_L_APPLICATION),
    value("r_application", PR_Q_R_APPLICATION),
    choice("operation", PR_Q_OPERATION, kOperations),
    value("object", PR_Q_OBJECT),
    value("class", PR_Q_CLASS),
    value("code", PR_Q_CODE),
    value("common_name", PR_Q_COMMON_NAME),
    value("email_address", PR_Q_EMAIL_ADDRESS),
    value("subject_dn", PR_Q_SUBJECT_DN),
    value("issuer_dn", PR_Q_ISSUER_DN),
    value("root_dn", PR_Q_ROOT_DN),
    choice("cipher", PR_Q_CIPHER, kCiphers),
    value("time", PR_Q_TIME),
    value("hook", PR_Q_HOOK),
    value("nohook", kNegatedValue + PR_Q_HOOK),
    negatable("authenticated", PR_Q_AUTHENTICATED),
    negatable("password", PR_Q_PASSWORD),
    negatable("outgoing", PR_Q_OUTGOING),
    negatable("read", PR_Q_READ),
    negatable("write", PR_Q_WRITE),
    negatable("control", PR_Q_CONTROL),
    negatable("purge", PR_Q_PURGE),
    negatable("incoming", PR_Q_INCOMING),
    negatable("l_password", PR_Q_L_PASSWORD),
    negatable("execute", PR_Q_EXECUTE),
    negatable("login", PR_Q_LOGIN),
    negatable("encrypted", PR_Q_ENCRYPTED),
};

cli_qualifier_row kSearchRows[] = {
    flag("ignore_defaults", PR_Q_IGNORE_DEFAULTS),
    flag("stop_search", PR_Q_STOP_SEARCH),
};

// Every action qualifier, by name.
constexpr cli_qualifier_row kApproved = negatable("approved", PR_Q_APPROVED);
constexpr cli_qualifier_row kReason = value("reason", PR_Q_REASON);
constexpr cli_qualifier_row kLUser = value("l_user", PR_Q_L_USER, CLI_NEGATABLE);
constexpr cli_qualifier_row kRecurse = flag("recurse", PR_Q_RECURSE, CLI_NEGATABLE | CLI_DEFAULT);
constexpr cli_qualifier_row kLPassword = value("l_password", PR_Q_L_PASSWORD);
constexpr cli_qualifier_row kRemoteCommand = flag("remote_command", PR_Q_REMOTE_COMMAND);
constexpr cli_qualifier_row kOutDir = value("out_dir", PR_Q_OUT_DIR);
constexpr cli_qualifier_row kInpDir = value("inp_dir", PR_Q_INP_DIR);
constexpr cli_qualifier_row kRootDir = value("root_dir", PR_Q_ROOT_DIR);
constexpr cli_qualifier_row kInpSub = flag("inp_include_sub_dirs", PR_Q_INP_INCLUDE_SUB_DIRS);
constexpr cli_qualifier_row kOutSub = flag("out_include_sub_dirs", PR_Q_OUT_INCLUDE_SUB_DIRS);
constexpr cli_qualifier_row kDirCreate = flag("dir_create", PR_Q_DIR_CREATE);
constexpr cli_qualifier_row kOverwrite = flag("overwrite", PR_Q_OVERWRITE);
constexpr cli_qualifier_row kSizeLimit = value("size_limit", PR_Q_SIZE_LIMIT);
constexpr cli_qualifier_row kMonitor = flag("monitor", PR_Q_MONITOR);
constexpr cli_qualifier_row kBandwidth = value("bandwidth", PR_Q_BANDWIDTH);
constexpr cli_qualifier_row kDefaultDirectory = value("default_directory", PR_Q_DEFAULT_DIRECTORY);
constexpr cli_qualifier_row kFileSpec = value("file_spec", PR_Q_FILE_SPEC);
constexpr cli_qualifier_row kKey = value("key", PR_Q_KEY);
constexpr cli_qualifier_row kCertificate = value("certificate", PR_Q_CERTIFICATE);
constexpr cli_qualifier_row kAuthenticateRow =
    choice("authenticate", PR_Q_AUTHENTICATE, kAuthenticate);
constexpr cli_qualifier_row kEncryption = flag("encryption", PR_Q_ENCRYPTION);
constexpr cli_qualifier_row kCipher = choice("cipher", PR_Q_ACTION_CIPHER, kCiphers);
constexpr cli_qualifier_row kCaDirectory = value("ca_directory", PR_Q_CA_DIRECTORY);
constexpr cli_qualifier_row kCaFile = value("ca_file", PR_Q_CA_FILE);
constexpr cli_qualifier_row kMonNode = value("mon_node", PR_Q_MON_NODE);
constexpr cli_qualifier_row kMonType = value("mon_type", PR_Q_MON_TYPE);
constexpr cli_qualifier_row kMonLevel = value("mon_level", PR_Q_MON_LEVEL);
constexpr cli_qualifier_row kMonMust = flag("mon_must", PR_Q_MON_MUST);
constexpr cli_qualifier_row kCvSecurity = flag("cv_security", PR_Q_CV_SECURITY);
constexpr cli_qualifier_row kLineCipher = choice("line_cipher", PR_Q_LINE_CIPHER, kLineCiphers);
constexpr cli_qualifier_row kLinePhrase = value("line_phrase", PR_Q_LINE_PHRASE, CLI_SECRET);
constexpr cli_qualifier_row kLineEncryption = flag("line_encryption", PR_Q_LINE_ENCRYPTION);
constexpr cli_qualifier_row kScrambleCipher =
    choice("scramble_cipher", PR_Q_SCRAMBLE_CIPHER, kLineCiphers);
constexpr cli_qualifier_row kScramblePhrase =
    value("scramble_phrase", PR_Q_SCRAMBLE_PHRASE, CLI_SECRET);
constexpr cli_qualifier_row kMacPhrase = value("mac_phrase", PR_Q_MAC_PHRASE, CLI_SECRET);
constexpr cli_qualifier_row kOldMonitor = flag("old_monitor", PR_Q_OLD_MONITOR);
constexpr cli_qualifier_row kClass = value("class", PR_Q_CLASS);
constexpr cli_qualifier_row kDaemonMonitor = flag("daemon_monitor", PR_Q_DAEMON_MONITOR);

cli_qualifier_row kCentralActions[] = {
    kApproved,   kReason,      kLUser,           kRecurse,        kLPassword,        kRemoteCommand,
    kOutDir,     kInpDir,      kRootDir,         kInpSub,         kOutSub,           kDirCreate,
    kOverwrite,  kSizeLimit,   kMonitor,         kBandwidth,      kDefaultDirectory, kFileSpec,
    kKey,        kCertificate, kAuthenticateRow, kEncryption,     kCipher,           kCaDirectory,
    kCaFile,     kMonNode,     kMonType,         kMonLevel,       kMonMust,          kCvSecurity,
    kLineCipher, kLinePhrase,  kLineEncryption,  kScrambleCipher, kScramblePhrase,   kMacPhrase,
    kOldMonitor,
};

cli_qualifier_row kSecurityFileActions[] = {
    kApproved,       kReason,         kRecurse,    kRemoteCommand, kDirCreate,  kOverwrite,
    kSizeLimit,      kMonitor,        kBandwidth,  kFileSpec,      kMonNode,    kMonType,
    kMonLevel,       kMonMust,        kCvSecurity, kLineCipher,    kLinePhrase, kLineEncryption,
    kScrambleCipher, kScramblePhrase, kOldMonitor,
};

cli_qualifier_row kLoginPassActions[] = {
    kApproved,    kReason,           kLUser,          kRecurse,
    kLPassword,   kDefaultDirectory, kFileSpec,       kKey,
    kCertificate, kAuthenticateRow,  kEncryption,     kCipher,
    kCaDirectory, kCaFile,           kCvSecurity,     kLineCipher,
    kLinePhrase,  kLineEncryption,   kScrambleCipher, kScramblePhrase,
    kClass,       kMacPhrase,        kDaemonMonitor,
};

// The final actions text joins the engine's own prefix (approval, local
// user, application defaults) to actions the file's table has already
// admitted, so it is read with every action qualifier.
cli_qualifier_row kFinalActions[] = {
    kApproved,   kReason,      kLUser,           kRecurse,        kLPassword,        kRemoteCommand,
    kOutDir,     kInpDir,      kRootDir,         kInpSub,         kOutSub,           kDirCreate,
    kOverwrite,  kSizeLimit,   kMonitor,         kBandwidth,      kDefaultDirectory, kFileSpec,
    kKey,        kCertificate, kAuthenticateRow, kEncryption,     kCipher,           kCaDirectory,
    kCaFile,     kMonNode,     kMonType,         kMonLevel,       kMonMust,          kCvSecurity,
    kLineCipher, kLinePhrase,  kLineEncryption,  kScrambleCipher, kScramblePhrase,   kMacPhrase,
    kOldMonitor, kClass,       kDaemonMonitor,
};

template <size_t N>
constexpr int16_t count_of(const cli_qualifier_row (&)[N]) {
    return static_cast<int16_t>(N);
}

constexpr cli_command_row command(const char* name, cli_qualifier_row* rows, int16_t count) {
    return {name, nullptr, 0, nullptr, nullptr, 0, nullptr, rows, count, nullptr};
}

template <size_t N>
constexpr std::array<cli_command_row, 6> table_with(cli_qualifier_row (&actions)[N]) {
    return {command("on", kOnRows, count_of(kOnRows)),
            command("requester", kRequesterRows, count_of(kRequesterRows)),
            command("criteria", kCriteriaRows, count_of(kCriteriaRows)),
            command("actions", actions, static_cast<int16_t>(N)),
            command("ifnot", actions, static_cast<int16_t>(N)),
            command("search", kSearchRows, count_of(kSearchRows))};
}

std::array<cli_command_row, 6> g_tables[kTableCount] = {
    table_with(kCentralActions),
    table_with(kSecurityFileActions),
    table_with(kLoginPassActions),
    table_with(kFinalActions),
};

}  // namespace

cli_command_row* command_table(ActionTable which) {
    return g_tables[static_cast<int>(which)].data();
}

int command_count() {
    return 6;
}

}  // namespace pr
