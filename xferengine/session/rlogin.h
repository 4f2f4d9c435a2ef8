// Session set-up and handshake: the master side's connect request (with
// the optional switch to SSL), the daemon side's two halves of the login,
// and the initial exchange.
#pragma once

namespace zl {

void pr_zlane_handshake_ssl();
void pr_zlane_handshake();
void pr_zlane_init();
// The daemon side's first half of the login; calls the progress hook at
// each step of it (a connect request received, the switch to SSL
// answered, the client's first bytes of SSL, SSL set up).
int pr_rlogin_1();
void rlogin_set_progress_hook(void (*hook)());
// The login step on the request read last: 1 logged in; 0 refused (the
// first time with the answer sent). The repeat (phase 2 of the daemon
// child, on the request's copy) checks no password and sends nothing.
int rlogin_login_step(bool repeat);
int pr_nt_rlogin_2();
void pr_sec_error_ans(int code);
// The scramble phrase's one-way form under its own name.
void zl_dual_action_params(const char* text);
// The peer's node name for the rules: its address's name when the name
// leads back to the address, else the dotted address.
void rlogin_set_peer_from_socket();

}  // namespace zl
