/*
 * Converts between names, addresses and codes without keeping any state. The two name lookups walk
 * one table from opposite sides and stop at the first matching row, so the order of the rows
 * decides which name wins. A name found in no row comes back as it was given. The address
 * functions work in host byte order, and the separator functions return 0 for a platform they
 * don't recognise.
 */
#include "shell/names_and_addresses.h"

#include <arpa/inet.h>

#include "core/shell/stringu.h"
#include "nodelink.h"

namespace {

struct ApplicationName {
    const char* internalName;
    const char* displayName;
};

// Looked up in order: the server-side names have two shown names each, of
// which the first (the J5 words) is the one shown.
constexpr ApplicationName kApplicationNames[] = {
    {"console", "QMT Console"},
    {"j5console", "J-5 Console"},
    {"emgr", "Manage"},
    {"cli", "Command Line"},
    {"api", "API"},
    {"express", "LAN Transfer"},
    {"sprd", "Multicast"},
    {"core", "Job"},
    {"qmt_server", "Center"},
    {"qmt_satellite", "Edge"},
    {"qmt_server", "Controller"},
    {"qmt_satellite", "Satellite"},
    {"*", "all"},
};

}  // namespace

CString GetApplicationDisplayName(const CString& internalName) {
    for (const ApplicationName& row : kApplicationNames) {
        if (internalName == CStringU(row.internalName)) return CStringU(row.displayName);
    }
    return internalName;
}

CString GetApplicationInternalName(const CString& displayName) {
    for (const ApplicationName& row : kApplicationNames) {
        // Shown names are unique in the table, so both "Center" and "Controller" reach
        // "qmt_server" through their own rows.
        if (displayName == CStringU(row.displayName)) return CStringU(row.internalName);
    }
    return displayName;
}

uint32_t StringToIPAddress(const CString& text) {
    CStringToUTF8 utf8(text);
    if (utf8.c_str() == nullptr) return INADDR_NONE;
    return ntohl(inet_addr(utf8.c_str()));
}

CString IPAddressToString(uint32_t address) {
    return CString::Format("%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                           (address >> 8) & 0xFF, address & 0xFF);
}

int SelectByExitType(int exitType, int otherValue, int value3, int value4, int value5) {
    switch (exitType) {
        case 3:
            return value3;
        case 4:
            return value4;
        case 5:
            return value5;
        default:
            return otherValue;
    }
}

char GetDirSeparator(int platform) {
    switch (platform) {
        case 0:
            return '\\';
        case 1:
            return '/';
        default:
            return 0;
    }
}

char GetControllerDirSeparator(nodelink_session* session) {
    if (nodelink_is_controller_unix(session)) return '/';
    if (nodelink_is_controller_windows(session)) return '\\';
    return 0;
}

CString GetDashLine(int count) {
    // The sign is tested before the cast, since a negative count would become a huge size_t.
    return count > 0 ? CString('-', static_cast<size_t>(count)) : CString();
}
