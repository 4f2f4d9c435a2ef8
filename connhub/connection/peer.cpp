#include "connection/peer.h"

#include <arpa/inet.h>
#include <grp.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "baselib.h"
#include "settings.h"

namespace connhub {

namespace {

bool is_loopback(uint32_t address) {
    return (ntohl(address) >> 24) == 127;
}

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// One exact look-up of a TCP socket in the kernel's tables.
bool ask_socket_diag(const DiagRequest& request, uid_t* owner) {
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return false;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof request)) {
        alignas(nlmsghdr) char buffer[8192];
        ssize_t length = recv(fd, buffer, sizeof buffer, 0);
        for (auto* reply = reinterpret_cast<nlmsghdr*>(buffer);
             length > 0 && NLMSG_OK(reply, static_cast<unsigned>(length));
             reply = NLMSG_NEXT(reply, length)) {
            if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;
            auto* facts = static_cast<inet_diag_msg*>(NLMSG_DATA(reply));
            *owner = facts->idiag_uid;
            found = true;
            break;
        }
    }
    close(fd);
    return found;
}

}  // namespace

bool local_socket_owner(uint32_t source_address, uint16_t source_port, uint32_t destination_address,
                        uint16_t destination_port, uid_t* owner) {
    DiagRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0U;
    request.body.id.idiag_sport = htons(source_port);
    request.body.id.idiag_dport = htons(destination_port);
    request.body.id.idiag_src[0] = source_address;
    request.body.id.idiag_dst[0] = destination_address;
    request.body.id.idiag_if = 0;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return ask_socket_diag(request, owner);
}

PeerFacts examine_peer(int socket) {
    PeerFacts facts;
    sockaddr_in peer{};
    sockaddr_in local{};
    socklen_t peer_size = sizeof peer;
    socklen_t local_size = sizeof local;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        peer.sin_family != AF_INET) {
        return facts;
    }
    facts.known = true;
    facts.address = peer.sin_addr.s_addr;
    facts.port = ntohs(peer.sin_port);
    facts.loopback = is_loopback(peer.sin_addr.s_addr);
    // The client's socket is the one whose source is the peer's end.
    if (facts.loopback) {
        facts.owner_known =
            local_socket_owner(peer.sin_addr.s_addr, facts.port, local.sin_addr.s_addr,
                               ntohs(local.sin_port), &facts.owner);
    }
    return facts;
}

bool is_admin_uid(uid_t uid) {
    if (uid == 0) return true;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    if (getpwuid_r(uid, &entry, text.data(), text.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    std::optional<std::string> setting = settings::machine_value("AdminGroup");
    std::string group_name = setting && !setting->empty() ? *setting : "vantorix-admins";
    group grp{};
    group* grp_found = nullptr;
    std::vector<char> grp_text(16384);
    if (getgrnam_r(group_name.c_str(), &grp, grp_text.data(), grp_text.size(), &grp_found) != 0 ||
        grp_found == nullptr) {
        return false;
    }
    int groups_count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(groups_count));
    while (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &groups_count) < 0) {
        groups.resize(static_cast<size_t>(groups_count) * 2);
        groups_count = static_cast<int>(groups.size());
    }
    for (int i = 0; i < groups_count; ++i)
        if (groups[static_cast<size_t>(i)] == grp_found->gr_gid) return true;
    return false;
}

bool is_host_administrator(const thread_data& state) {
    return state.uid != static_cast<uid_t>(-1) ? is_admin_uid(state.uid) : state.admin != 0;
}

}  // namespace connhub
