// The session description: this side's and the partner's system, the
// parties, the operation, the access-rule settings, the unique ids and the
// role. One record per thread; text fields are owned copies.
#pragma once

#include <cstdint>
#include <string>

#include "xferengine.h"

namespace zl {

// What this engine tells its partners about itself.
inline constexpr int kProtocolNumber = 27;
inline constexpr int kEngineMajor = 0;
inline constexpr int kEngineMinor = 46;
inline constexpr int kSystemType = 6;
// Operating-system type and name of a Linux host on the wire.
inline constexpr int kOsType = 3;
inline constexpr const char* kOsName = "linux";
// The partner's time zone is not known.
inline constexpr int32_t kUnknownTimezone = static_cast<int32_t>(0xFEED5078u);

// Modes (roles) and sides.
enum { kModeMaster = 1, kModeSlave = 2, kModeLocal = 3 };
enum { kSideCommand = 0, kSideDaemon = 1 };

// Feature rows.
enum Feature {
    kFeatSyncAcks = 0,
    kFeatModelBySpec = 1,
    kFeatPreserve = 2,
    kFeatText = 3,
    kFeatPreCommands = 4,
    kFeatScrambled = 5,
    kFeatCase = 6,
    kFeatPostOrder = 7,
    kFeatTotalBytes = 8,
    kFeatNewTime = 9,
    kFeatDeleteCommands = 11,
    kFeatLargeStack = 12,
    kFeatBigFiles = 14,
    kFeatProbe = 15,
    kFeatCipherCheck = 16,
    kFeatEncoding = 17,
    kFeatDynamicModel = 18,
    kFeatureCount = 19
};

struct SessionDescription {
    int mode = 0;
    int side = 0;
    int my_protocol = 0;
    int partner_protocol = 0;
    std::string my_unique_id;
    bool has_my_unique_id = false;
    std::string partner_unique_id;
    bool has_partner_unique_id = false;
    int16_t partner_major = 0;
    int16_t partner_minor = 0;
    int16_t partner_system_type = 0;
    int16_t partner_os_type = 0;
    int16_t my_os_major = 0;
    int16_t my_os_minor = 0;
    int16_t partner_os_major = 0;
    int16_t partner_os_minor = 0;
    uint32_t peer_address = 0;  // network order
    uint32_t local_address = 0;
    uint32_t session_flags = 0;
    int job_unique_id = 0;
    int done_salt = 0;
    int run_mode = 0;
    int remote_trace_allowed = 0;
    int ignore_input_open_errors = 0;
    int recursion_allowed = 1;
    int user_mode = 0;
    int32_t partner_timezone = kUnknownTimezone;
    int connect_flag = 0;  // the flag byte of CONNECT field 20
    int virtual_user = 0;
};

// Owned text fields, addressed by one enum so that setters and getters stay
// one family.
enum TextField {
    kPartnerCurrentUser,
    kLocalUser,
    kEffectiveUser,
    kLogonPassword,
    kDomain,
    kReceivedPassword,
    kPeerNode,
    kLocalApplication,
    kRemoteApplication,
    kPartnerOsName,
    kUser,
    kRemoteTraceMask,
    kRemoteUser,
    kRemoteNode,
    kRemoteGroup,
    kLocalNode,
    kMonitorNode,
    kMonitorType,
    kMonitorLevel,
    kRemoteMonitorNode,
    kRemoteMonitorLevel,
    kCode,
    kOperation,
    kRequestedFilespec,
    kScrambleCipher,
    kScramblePhrase,
    kRuleFilespec,
    kDefaultDirectory,
    kTargetUser,
    kClass,
    kHomeDirectory,
    kGroup,
    kHiddenCommand,
    kTextFieldCount
};

SessionDescription* session();
// Owned texts: nullptr for none.
const char* m_text(TextField field);
void m_set_text(TextField field, const char* value);
// Frees every text field of the run (the end of a run).
void m_clean_texts();
// Resets the record to the values a new run starts from.
void m_reset_defaults();

// The dotted text of an address, "%-3d.%-3d.%-3d.%-3d".
std::string m_address_text(uint32_t address);

}  // namespace zl
