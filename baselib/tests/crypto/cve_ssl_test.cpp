// The OpenSSL binding: TLS handshakes on loopback with a test CA, context
// errors, ciphers by name, Diffie-Hellman and random bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "key_store.h"
#include "test_env.h"
#include "test_net.h"

using ::testing::HasSubstr;

namespace {

using vxtest::TestPki;

std::vector<int> error_codes() {
    std::vector<int> codes;
    for (int i = 0; i < err_get_stack_depth(); ++i) codes.push_back(err_get_error_code(i));
    return codes;
}

class SslTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }
    void TearDown() override {
        cve_free_ssl_handle(client_);
        cve_free_ssl_handle(server_);
    }

    // A server with the test server's certificate and a client that trusts
    // the test CA; `adjust` changes either before the contexts are made.
    void make_handles(
        const std::function<void(cve_ssl_handle* client, cve_ssl_handle* server)>& adjust = {}) {
        ASSERT_EQ(cve_allocate_ssl_handle(&client_), 1);
        ASSERT_EQ(cve_allocate_ssl_handle(&server_), 1);
        cve_set_ca_file(client_, pki_.ca_cert.c_str());
        cve_set_ca_file(server_, pki_.ca_cert.c_str());
        cve_set_certificate_file(server_, pki_.server_cert.c_str());
        cve_set_private_key(server_, pki_.server_key.c_str(), nullptr);
        if (adjust) adjust(client_, server_);
        ASSERT_EQ(cve_init_ssl_handle(client_), 1) << err_get_error_msg();
        ASSERT_EQ(cve_init_ssl_handle(server_), 1) << err_get_error_msg();
    }

    // Runs both handshakes; the server's error text is kept.
    void handshake(const char* host = "127.0.0.1") {
        vxtest::Listener listener;
        link_client_ = vxtest::client_for(listener.port, host);
        ASSERT_EQ(cv_net_connect(link_client_), 1);
        ASSERT_EQ(cv_net_accept(listener.handle, &link_server_), 1);
        cv_net_set_recv_timeout(link_client_, 10);
        cv_net_set_recv_timeout(link_server_, 10);
        std::thread server([&] {
            server_ok_ = cve_accept(server_, link_server_);
            server_error_ = err_get_error_msg();
        });
        client_ok_ = cve_connect(client_, link_client_);
        if (!client_ok_) cv_net_disconnect(link_client_);  // the server must not wait for it
        server.join();
    }

    ~SslTest() override {
        cv_net_free_handle(link_client_);
        cv_net_free_handle(link_server_);
    }

    vxtest::TempDir dir_;
    TestPki pki_{dir_.path()};
    cve_ssl_handle* client_ = nullptr;
    cve_ssl_handle* server_ = nullptr;
    cv_net_handle* link_client_ = nullptr;
    cv_net_handle* link_server_ = nullptr;
    int client_ok_ = 0;
    int server_ok_ = 0;
    std::string server_error_;
};

TEST_F(SslTest, VerifiedHandshakeWithAgreeingSessionDigests) {
    make_handles([](cve_ssl_handle* client, cve_ssl_handle*) { cve_set_tls12_only(client, 1); });
    handshake();
    ASSERT_EQ(client_ok_, 1) << err_get_error_msg();
    ASSERT_EQ(server_ok_, 1) << server_error_;
    EXPECT_EQ(cve_get_verify_result(client_), 1);
    ASSERT_NE(cve_get_cipher_in_use(client_), nullptr);
    EXPECT_STREQ(cve_get_cipher_in_use(client_), cve_get_cipher_in_use(server_));
    const unsigned char* client_digest = cve_get_session_digest(client_);
    const unsigned char* server_digest = cve_get_session_digest(server_);
    ASSERT_NE(client_digest, nullptr);
    ASSERT_NE(server_digest, nullptr);
    EXPECT_EQ(std::memcmp(client_digest, server_digest, 16), 0);

    char name[64];
    EXPECT_EQ(cve_get_peer_common_name(client_, name, sizeof name),
              static_cast<int>(strlen(TestPki::kServerName)));
    EXPECT_STREQ(name, TestPki::kServerName);
    char cut[8];
    EXPECT_EQ(cve_get_peer_common_name(client_, cut, sizeof cut), 7);
    EXPECT_STREQ(cut, "vantori");
    EXPECT_EQ(cve_get_peer_common_name(server_, name, sizeof name),
              0);  // the client showed no certificate
    EXPECT_EQ(cve_get_verify_result(server_), 0);

    int count = 0;
    ASSERT_EQ(cve_send(client_, "secret", 6, &count), 1);
    char buffer[7] = {};
    ASSERT_EQ(cve_recv(server_, buffer, 6, &count), 1);
    EXPECT_EQ(count, 6);
    EXPECT_STREQ(buffer, "secret");

    // The rest of a record read in part waits inside the session, where a
    // poll of the socket does not see it.
    EXPECT_EQ(cve_has_pending(server_), 0);
    ASSERT_EQ(cve_send(client_, "firstlater", 10, &count), 1);
    ASSERT_EQ(cve_recv(server_, buffer, 5, &count), 1);
    EXPECT_EQ(cve_has_pending(server_), 1);
    ASSERT_EQ(cve_recv(server_, buffer, 5, &count), 1);
    EXPECT_EQ(cve_has_pending(server_), 0);
    EXPECT_EQ(cve_has_pending(nullptr), 0);
}

TEST_F(SslTest, ARelayReadTakesWhatArrivedWithoutWaitingForMore) {
    make_handles();
    handshake();
    ASSERT_EQ(server_ok_, 1) << server_error_;
    int count = 0;
    ASSERT_EQ(cve_send(client_, "abc", 3, &count), 1);
    char buffer[64] = {};
    ASSERT_EQ(cve_recv_some(server_, buffer, sizeof buffer, &count), 1) << err_get_error_msg();
    EXPECT_EQ(std::string(buffer, count), "abc");
    // A record larger than the buffer comes in pieces.
    ASSERT_EQ(cve_send(client_, "defghij", 7, &count), 1);
    ASSERT_EQ(cve_recv_some(server_, buffer, 4, &count), 1);
    EXPECT_EQ(std::string(buffer, count), "defg");
    ASSERT_EQ(cve_recv_some(server_, buffer, sizeof buffer, &count), 1);
    EXPECT_EQ(std::string(buffer, count), "hij");
    EXPECT_EQ(cve_recv_some(server_, buffer, 0, &count), 0);
}

TEST_F(SslTest, DebugOutputShowsThePeerButNoPassPhrase) {
    std::string client_log = dir_.file("client.log");
    FILE* stream = fopen(client_log.c_str(), "w");
    make_handles([&](cve_ssl_handle* client, cve_ssl_handle* server) {
        cve_set_bio_output(client, stream);
        cve_set_private_key(server, pki_.locked_server_key.c_str(), TestPki::kPassPhrase);
    });
    vxtest::StreamCapture stdout_capture(1);
    dbg_set_debug(1);  // this thread, the client's, traces everything
    handshake();
    dbg_set_debug(0);
    std::string traced = stdout_capture.stop();
    fclose(stream);
    ASSERT_EQ(client_ok_, 1) << err_get_error_msg();
    EXPECT_THAT(vxtest::read_file(client_log), HasSubstr(TestPki::kServerName));
    EXPECT_THAT(traced, HasSubstr("cve: secured with"));
    EXPECT_THAT(traced + vxtest::read_file(client_log),
                ::testing::Not(HasSubstr(TestPki::kPassPhrase)));
}

TEST_F(SslTest, NewerProtocolsGiveNoSessionDigest) {
    make_handles();
    handshake();
    ASSERT_EQ(client_ok_, 1) << err_get_error_msg();
    EXPECT_EQ(cve_get_session_digest(client_), nullptr);
    EXPECT_EQ(cve_get_session_digest(nullptr), nullptr);
}

// Both ends of ours settle on ChaCha20-Poly1305; our server picks it by
// its own order from a peer that lists AES first (OpenSSL's default), and
// still takes a peer that offers AES alone.
TEST_F(SslTest, SessionsPreferChaChaAmongTheSuitesOffered) {
    make_handles();
    handshake();
    ASSERT_EQ(client_ok_, 1) << err_get_error_msg();
    EXPECT_STREQ(cve_get_cipher_in_use(client_), "TLS_CHACHA20_POLY1305_SHA256");
    EXPECT_STREQ(cve_get_cipher_in_use(server_), "TLS_CHACHA20_POLY1305_SHA256");

    struct Case {
        const char* offered;  // null: the plain peer's defaults
        const char* chosen;
    };
    for (const Case& each : {Case{nullptr, "TLS_CHACHA20_POLY1305_SHA256"},
                             Case{"TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256",
                                  "TLS_CHACHA20_POLY1305_SHA256"},
                             Case{"TLS_AES_256_GCM_SHA384", "TLS_AES_256_GCM_SHA384"}}) {
        SCOPED_TRACE(each.offered != nullptr ? each.offered : "defaults");
        vxtest::Listener listener;
        cv_net_handle* near = vxtest::client_for(listener.port);
        cv_net_handle* far = nullptr;
        ASSERT_EQ(cv_net_connect(near), 1);
        ASSERT_EQ(cv_net_accept(listener.handle, &far), 1);
        std::thread peer([&] {
            SSL_CTX* context = SSL_CTX_new(TLS_client_method());
            if (each.offered != nullptr) SSL_CTX_set_ciphersuites(context, each.offered);
            SSL* ssl = SSL_new(context);
            int fd = -1;
            cv_net_get_socket(near, &fd);
            SSL_set_fd(ssl, fd);
            SSL_connect(ssl);
            SSL_free(ssl);
            SSL_CTX_free(context);
        });
        EXPECT_EQ(cve_accept(server_, far), 1) << err_get_error_msg();
        peer.join();
        EXPECT_STREQ(cve_get_cipher_in_use(server_), each.chosen);
        cv_net_free_handle(near);
        cv_net_free_handle(far);
    }
}

TEST_F(SslTest, ClientRefusesServerOutsideItsCa) {
    make_handles([&](cve_ssl_handle* client, cve_ssl_handle*) {
        cve_set_ca_file(client, pki_.other_ca_cert.c_str());
    });
    handshake();
    EXPECT_EQ(client_ok_, 0);
    EXPECT_EQ(server_ok_, 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CVE_ERR_CONN, CVE_ERR_INTMSG}));
    EXPECT_THAT(err_get_error_text(1), HasSubstr("certificate verify failed"));
    EXPECT_EQ(cve_get_verify_result(client_), 0);
}

TEST_F(SslTest, ClientChecksTheHostItAskedFor) {
    make_handles([&](cve_ssl_handle*, cve_ssl_handle* server) {
        cve_set_certificate_file(server, pki_.other_host_cert.c_str());
        cve_set_private_key(server, pki_.other_host_key.c_str(), nullptr);
    });
    handshake("127.0.0.1");
    EXPECT_EQ(client_ok_, 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("certificate verify failed"));
}

TEST_F(SslTest, HostNamesMatchTheServerCertificate) {
    make_handles();
    handshake("localhost");
    EXPECT_EQ(client_ok_, 1) << err_get_error_msg();
    EXPECT_EQ(server_ok_, 1) << server_error_;
}

TEST_F(SslTest, RequiredClientCertificate) {
    make_handles([](cve_ssl_handle*, cve_ssl_handle* server) {
        cve_set_verify_mode(server, CVE_VERIFY_REQUIRE_CERT);
    });
    handshake();
    EXPECT_EQ(server_ok_, 0);
    EXPECT_THAT(server_error_, HasSubstr("server failed to establish secured connection"));
}

TEST_F(SslTest, ClientCertificateIsVerifiedAndNamed) {
    make_handles([&](cve_ssl_handle* client, cve_ssl_handle* server) {
        cve_set_verify_mode(server, CVE_VERIFY_REQUIRE_CERT);
        cve_set_certificate_file(client, pki_.client_cert.c_str());
        cve_set_private_key(client, pki_.client_key.c_str(), nullptr);
    });
    handshake();
    ASSERT_EQ(server_ok_, 1) << server_error_;
    EXPECT_EQ(cve_get_verify_result(server_), 1);
    char name[64];
    cve_get_peer_common_name(server_, name, sizeof name);
    EXPECT_STREQ(name, "vantorix test client");
}

// A key file the process may not open is read (deciphered) by a process
// that may and handed over: a handle that names the file takes the held
// text, by the name or by another name of the same file.
TEST_F(SslTest, AHeldKeyStandsForItsFile) {
    char* text = nullptr;
    int length = 0;
    EXPECT_EQ(cve_read_key_file(pki_.locked_server_key.c_str(), "wrong phrase", &text, &length), 0);
    EXPECT_EQ(err_get_error_code(0), CVE_ERR_PKEY);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(cve_read_key_file(pki_.client_key.c_str(), nullptr, &text, &length), 1)
        << err_get_error_msg();
    std::string pem(text, static_cast<size_t>(length));
    cve_free_key_text(&text, length);
    EXPECT_EQ(text, nullptr);
    EXPECT_THAT(pem, HasSubstr("-----BEGIN PRIVATE KEY-----"));

    // Stands for a file that is not there at all.
    const std::string absent = dir_.file("not-there/client.key");
    EXPECT_EQ(cve_key_file_held(absent.c_str()), 0);
    ASSERT_EQ(cve_hold_key_file(absent.c_str(), pem.data(), static_cast<int>(pem.size())), 1);
    EXPECT_EQ(cve_key_file_held(absent.c_str()), 1);
    make_handles([&](cve_ssl_handle* client, cve_ssl_handle* server) {
        cve_set_verify_mode(server, CVE_VERIFY_REQUIRE_CERT);
        cve_set_certificate_file(client, pki_.client_cert.c_str());
        cve_set_private_key(client, absent.c_str(), "any phrase");
    });
    handshake();
    ASSERT_EQ(server_ok_, 1) << server_error_;
    EXPECT_EQ(cve_get_verify_result(server_), 1);
    EXPECT_EQ(cve_hold_key_file(absent.c_str(), nullptr, 0), 1);
    EXPECT_EQ(cve_key_file_held(absent.c_str()), 0);

    // Held under one name, found under another of the same file.
    const std::string other_name = dir_.file("link.key");
    ASSERT_EQ(symlink(pki_.client_key.c_str(), other_name.c_str()), 0);
    ASSERT_EQ(cve_hold_key_file(pki_.client_key.c_str(), pem.data(), static_cast<int>(pem.size())),
              1);
    EXPECT_EQ(cve_key_file_held(other_name.c_str()), 1);
    cve_hold_key_file(pki_.client_key.c_str(), nullptr, 0);
    EXPECT_EQ(cve_hold_key_file(nullptr, pem.data(), 1), 0);
}

// A large write goes to the socket from a thread of the session's own;
// the bytes still arrive whole and in order, around small writes and
// reads, and the write returns once they are all sent.
TEST_F(SslTest, LargeWritesArriveWholeAndInOrder) {
    make_handles();
    handshake();
    ASSERT_EQ(server_ok_, 1) << server_error_;
    std::vector<char> large((5u << 20) + 123);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
    std::vector<char> received(2 * large.size() + 3);
    int got = 0;
    std::thread reader([&] {
        cve_recv(server_, received.data(), static_cast<int>(received.size()), &got);
        cve_send(server_, "ok", 2, nullptr);
    });
    int count = 0;
    EXPECT_EQ(cve_send(client_, large.data(), static_cast<int>(large.size()), &count), 1);
    EXPECT_EQ(count, static_cast<int>(large.size()));
    EXPECT_EQ(cve_send(client_, "and", 3, nullptr), 1);
    EXPECT_EQ(cve_send(client_, large.data(), static_cast<int>(large.size()), nullptr), 1);
    char answer[2] = {};
    EXPECT_EQ(cve_recv(client_, answer, 2, nullptr), 1) << err_get_error_msg();
    reader.join();
    ASSERT_EQ(got, static_cast<int>(received.size()));
    EXPECT_TRUE(std::equal(large.begin(), large.end(), received.begin()));
    EXPECT_EQ(std::string(received.data() + large.size(), 3), "and");
    EXPECT_TRUE(std::equal(large.begin(), large.end(), received.begin() + large.size() + 3));
    EXPECT_EQ(std::string(answer, 2), "ok");
}

// A relay's read-ahead: the records come whole and in order through the
// thread that reads them ahead, its descriptor tells of each arrival and
// of the peer's end, and once it stops what it read is still read first.
TEST_F(SslTest, ReadAheadKeepsTheStreamWholeAndTellsOfArrivals) {
    make_handles();
    handshake();
    ASSERT_EQ(server_ok_, 1) << server_error_;
    int wake = cve_read_ahead(server_, 1);
    ASSERT_GE(wake, 0);
    std::vector<char> bytes((3u << 20) + 17);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 509);
    std::thread sender([&] {
        for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
            piece = std::min(piece, bytes.size() - at);
            cve_send(client_, bytes.data() + at, static_cast<int>(piece), nullptr);
        }
        cve_send(client_, "tail", 4, nullptr);
    });
    std::vector<char> got(bytes.size());
    size_t filled = 0;
    while (filled < got.size()) {
        pollfd watch{wake, POLLIN, 0};
        if (cve_has_pending(server_) == 0) {
            ASSERT_EQ(poll(&watch, 1, 10000), 1);
        }
        uint64_t cleared = 0;
        if (read(wake, &cleared, sizeof cleared) < 0) cleared = 0;
        int count = 0;
        ASSERT_EQ(cve_recv_some(server_, got.data() + filled,
                                static_cast<int>(got.size() - filled), &count),
                  1)
            << err_get_error_msg();
        ASSERT_GT(count, 0);
        filled += static_cast<size_t>(count);
    }
    sender.join();
    EXPECT_TRUE(got == bytes);
    cve_read_ahead(server_, 0);
    char tail[4] = {};
    ASSERT_EQ(cve_recv(server_, tail, 4, nullptr), 1) << err_get_error_msg();
    EXPECT_EQ(std::string(tail, 4), "tail");
}

// The send that failed in the session's thread fails the large write with
// its cause: a peer that stopped reading, at the send time-out; a peer
// that went away, by its reset.
TEST_F(SslTest, ALargeWriteFailsWithTheCauseOfItsSend) {
    std::vector<char> large(64u << 20, 'x');
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "peer gone" : "peer stalled");
        cve_free_ssl_handle(client_);
        cve_free_ssl_handle(server_);
        cv_net_free_handle(link_client_);
        cv_net_free_handle(link_server_);
        link_client_ = link_server_ = nullptr;
        make_handles();
        handshake();
        ASSERT_EQ(server_ok_, 1) << server_error_;
        ASSERT_EQ(cv_net_set_send_timeout(link_client_, 1), 1);
        if (reset) {
            int fd = -1;
            ASSERT_EQ(cv_net_get_socket(link_server_, &fd), 1);
            linger now{1, 0};
            ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
            cv_net_free_handle(link_server_);
            link_server_ = nullptr;
        }
        auto start = std::chrono::steady_clock::now();
        err_clear_error_stack();
        EXPECT_EQ(cve_send(client_, large.data(), static_cast<int>(large.size()), nullptr), 0);
        EXPECT_EQ(error_codes(), (std::vector<int>{CVE_ERR_SEND, CVE_ERR_INTMSG}));
        EXPECT_THAT(err_get_error_text(1),
                    HasSubstr(reset ? "connection to the partner failed"
                                    : "no answer from the partner within the time-out"));
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::seconds(20));  // bounded, not timed
        // The session stays broken.
        EXPECT_EQ(cve_send(client_, large.data(), static_cast<int>(large.size()), nullptr), 0);
    }
}

TEST_F(SslTest, StalledPeerEndsASecuredReceiveAtItsTimeout) {
    make_handles();
    handshake();
    ASSERT_EQ(server_ok_, 1) << server_error_;
    ASSERT_EQ(cv_net_set_recv_timeout(link_server_, 1), 1);
    char buffer[4];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cve_recv(server_, buffer, sizeof buffer, nullptr), 0);
    EXPECT_EQ(err_get_error_code(0), CVE_ERR_RECV);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("no answer from the partner within the time-out"));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(10));  // bounded, not timed
}

// A partner killed in mid-session leaves OpenSSL no error of its own: the
// failure names the reset connection, never an empty cause.
TEST_F(SslTest, APartnerThatWentAwayIsNamedAsTheCause) {
    make_handles();
    handshake();
    ASSERT_EQ(server_ok_, 1) << server_error_;
    int fd = -1;
    ASSERT_EQ(cv_net_get_socket(link_client_, &fd), 1);
    linger reset{1, 0};  // closing now sends a reset, as the kernel does for a killed process
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    cv_net_free_handle(link_client_);
    link_client_ = nullptr;
    char buffer[4];
    EXPECT_EQ(cve_recv(server_, buffer, sizeof buffer, nullptr), 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CVE_ERR_RECV, CVE_ERR_INTMSG}));
    EXPECT_THAT(err_get_error_text(1), HasSubstr("partner"));
    EXPECT_THAT(err_get_error_msg(), ::testing::Not(HasSubstr("*NULL*")));
    int count = 0;
    EXPECT_EQ(cve_send(server_, "x", 1, &count), 0);
    EXPECT_THAT(err_get_error_msg(), ::testing::Not(HasSubstr("*NULL*")));
}

TEST_F(SslTest, OrderlyCloseEndsTheReceiveWithCountMinusOne) {
    make_handles();
    vxtest::Listener listener;
    link_client_ = vxtest::client_for(listener.port);
    ASSERT_EQ(cv_net_connect(link_client_), 1);
    ASSERT_EQ(cv_net_accept(listener.handle, &link_server_), 1);
    // The peer is plain OpenSSL, which can close the session in order.
    std::thread peer([&] {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        SSL* ssl = SSL_new(context);
        int fd = -1;
        cv_net_get_socket(link_client_, &fd);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) == 1) {
            SSL_write(ssl, "ab", 2);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        SSL_CTX_free(context);
    });
    ASSERT_EQ(cve_accept(server_, link_server_), 1) << err_get_error_msg();
    char buffer[10];
    int count = 0;
    EXPECT_EQ(cve_recv(server_, buffer, sizeof buffer, &count), 1);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(cve_recv_some(server_, buffer, sizeof buffer, &count), 1);
    EXPECT_EQ(count, -1) << "a relay's read sees the close too";
    peer.join();
}

TEST_F(SslTest, ContextErrorsNameWhatFailed) {
    cve_ssl_handle* handle = nullptr;
    ASSERT_EQ(cve_allocate_ssl_handle(&handle), 1);
    EXPECT_EQ(cve_init_ssl_handle(handle), 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CVE_ERR_SSLINIT, CVE_ERR_CAPATHF, CVE_ERR_INTMSG}));

    cve_set_ca_file(handle, pki_.ca_cert.c_str());
    cve_set_certificate_file(handle, dir_.file("missing.pem").c_str());
    EXPECT_EQ(cve_init_ssl_handle(handle), 0);
    EXPECT_EQ(err_get_error_code(1), CVE_ERR_CERT);
    EXPECT_THAT(err_get_error_text(1), HasSubstr("missing.pem"));

    cve_set_certificate_file(handle, pki_.server_cert.c_str());
    cve_set_private_key(handle, pki_.locked_server_key.c_str(), TestPki::kPassPhrase);
    EXPECT_EQ(cve_init_ssl_handle(handle), 1) << err_get_error_msg();
    cve_set_private_key(handle, pki_.locked_server_key.c_str(), "wrong phrase");
    EXPECT_EQ(cve_init_ssl_handle(handle), 0);
    EXPECT_EQ(err_get_error_code(1), CVE_ERR_PKEY);
    EXPECT_THAT(err_get_error_text(1), HasSubstr("server-locked.key"));
    EXPECT_THAT(err_get_error_msg(), ::testing::Not(HasSubstr("wrong phrase")));

    cve_set_private_key(handle, pki_.server_key.c_str(), nullptr);
    cve_set_cipher_list(handle, "NO-SUCH-CIPHER");
    EXPECT_EQ(cve_init_ssl_handle(handle), 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CVE_ERR_SSLINIT, CVE_ERR_INTMSG}));
    EXPECT_EQ(cve_connect(handle, nullptr), 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CVE_ERR_CONN, CVE_ERR_BADPAR}));
    cve_free_ssl_handle(handle);
}

TEST_F(SslTest, CiphersByNameRoundTrip) {
    const std::string plain = "seventeen bytes!!";
    const unsigned char key[] = "key data";
    for (const char* name : {"des-cbc", "des-ede3-cbc", "bf-cbc", "aes-256-cbc"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> sealed(plain.size() + 32);
        int sealed_length = 0;
        ASSERT_EQ(cve_get_encrypt_routine()(reinterpret_cast<const unsigned char*>(plain.data()),
                                            static_cast<int>(plain.size()), sealed.data(),
                                            &sealed_length, name, key, sizeof key - 1),
                  1)
            << err_get_error_msg();
        EXPECT_GT(sealed_length, static_cast<int>(plain.size()));
        std::vector<unsigned char> opened(sealed.size());
        int opened_length = 0;
        ASSERT_EQ(cve_get_decrypt_routine()(sealed.data(), sealed_length, opened.data(),
                                            &opened_length, name, key, sizeof key - 1),
                  1);
        EXPECT_EQ(std::string(opened.begin(), opened.begin() + opened_length), plain);
    }
    unsigned char out[64];
    int length = 0;
    EXPECT_EQ(cve_encrypt(key, 4, out, &length, "no-such-cipher", key, 4), 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CVE_ERR_ENCFAIL, CVE_ERR_BAD_CIPHER}));
    EXPECT_STREQ(err_get_error_text(1), "Bad cipher name <no-such-cipher>");
}

TEST_F(SslTest, DiffieHellmanPartiesAgree) {
    BIGNUM* prime = BN_get_rfc3526_prime_2048(nullptr);
    char* p = BN_bn2hex(prime);
    cve_dh_handle* parties[2] = {};
    std::vector<unsigned char> pub[2];
    for (auto*& party : parties) {
        ASSERT_EQ(cve_allocate_dh_handle(&party), 1);
        ASSERT_EQ(cve_set_dh_p(party, p), 1);
        ASSERT_EQ(cve_set_dh_g(party, "2"), 1);
        ASSERT_EQ(cve_generate_dh_pub_key(party), 1) << err_get_error_msg();
    }
    for (int i = 0; i < 2; ++i) {
        int size = 0;
        ASSERT_EQ(cve_get_dh_bn_pub_key_size(parties[i], &size), 1);
        pub[i].resize(static_cast<size_t>(size));
        ASSERT_EQ(cve_get_dh_pub_key(parties[i], pub[i].data()), 1);
    }
    const unsigned char* keys[2] = {};
    int lengths[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(cve_compute_dh_session_key(parties[i], pub[1 - i].data(),
                                             static_cast<int>(pub[1 - i].size())),
                  1)
            << err_get_error_msg();
        ASSERT_EQ(cve_get_dh_session_key(parties[i], &keys[i], &lengths[i]), 1);
    }
    ASSERT_GT(lengths[0], 200);
    ASSERT_EQ(lengths[0], lengths[1]);
    EXPECT_EQ(std::memcmp(keys[0], keys[1], static_cast<size_t>(lengths[0])), 0);

    const unsigned char one = 1;  // not a valid public value
    EXPECT_EQ(cve_compute_dh_session_key(parties[0], &one, 1), 0);
    EXPECT_EQ(err_get_error_code(0), CVE_ERR_DHCOMP);
    EXPECT_EQ(cve_set_dh_p(parties[0], "not hex"), 0);
    EXPECT_EQ(err_get_error_code(0), CVE_ERR_DHP);
    for (auto* party : parties) cve_free_dh_handle(party);
    OPENSSL_free(p);
    BN_free(prime);
}

TEST_F(SslTest, RandomBytes) {
    unsigned char first[32] = {};
    unsigned char second[32] = {};
    ASSERT_EQ(cve_get_random_bytes(first, sizeof first), 1);
    ASSERT_EQ(cve_get_random_bytes(second, sizeof second), 1);
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
    EXPECT_EQ(cve_get_random_bytes(nullptr, 4), 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CVE_ERR_RANDFAIL, CVE_ERR_BADPAR}));
}

// A job's processes have a key agent of root's sign for the host's keys.
// The agent runs here in a thread of the test, over a socket pair whose
// other end the process takes as a stage does.
class AgentSslTest : public SslTest {
  protected:
    void start_agent() {
        int ends[2], control[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control), 0);
        control_ = control[0];
        agent_ = std::thread([this, serve = ends[0], watched = control[1]] {
            vx::keyagent::serve(serve, watched, &store_);
            close(serve);
        });
        setenv("VX_TEST_KEY_AGENT_FD", std::to_string(ends[1]).c_str(), 1);
        ASSERT_EQ(cve_take_key_agent("VX_TEST_KEY_AGENT_FD"), 1);
        EXPECT_EQ(getenv("VX_TEST_KEY_AGENT_FD"), nullptr);
        EXPECT_EQ(cve_key_agent_descriptor(), ends[1]);
    }
    void TearDown() override {
        if (control_ >= 0) close(control_);
        if (agent_.joinable()) agent_.join();
        SslTest::TearDown();
    }
    // A handshake of a client that presents `certificate` with `key`, to a
    // server that requires a client certificate its CA file vouches for.
    void client_handshake(const std::string& certificate, const std::string& key, bool tls12,
                          const std::string& server_ca = std::string()) {
        cve_free_ssl_handle(client_);
        cve_free_ssl_handle(server_);
        client_ = server_ = nullptr;
        cv_net_free_handle(link_client_);
        cv_net_free_handle(link_server_);
        link_client_ = link_server_ = nullptr;
        make_handles([&](cve_ssl_handle* client, cve_ssl_handle* server) {
            cve_set_verify_mode(server, CVE_VERIFY_REQUIRE_CERT);
            if (!server_ca.empty()) cve_set_ca_file(server, server_ca.c_str());
            cve_set_certificate_file(client, certificate.c_str());
            cve_set_private_key(client, key.c_str(), nullptr);
            cve_set_tls12_only(client, tls12 ? 1 : 0);
        });
        handshake();
    }

    vx::keyagent::KeyStore store_;
    std::thread agent_;
    int control_ = -1;
};

// The agent holds the key of a file this process cannot read (here: gone
// once the agent read it); every handle that names the file has the agent
// sign, in TLS 1.2 and 1.3.
TEST_F(AgentSslTest, TheAgentSignsForAKeyFileTheProcessCannotRead) {
    const std::string held = dir_.file("held-client.key");
    std::filesystem::copy_file(pki_.client_key, held);
    ASSERT_TRUE(store_.add_file(held, ""));
    ASSERT_EQ(unlink(held.c_str()), 0);
    start_agent();
    EXPECT_EQ(cve_key_file_held(held.c_str()), 1);
    EXPECT_EQ(cve_key_file_held(pki_.server_key.c_str()), 0);
    for (bool tls12 : {true, false}) {
        client_handshake(pki_.client_cert, held, tls12);
        ASSERT_EQ(client_ok_, 1) << err_get_error_msg();
        ASSERT_EQ(server_ok_, 1) << server_error_;
        EXPECT_EQ(cve_get_verify_result(server_), 1) << tls12;
        char name[64];
        cve_get_peer_common_name(server_, name, sizeof name);
        EXPECT_STREQ(name, "vantorix test client");
    }
}

// A key file of the process's own under a phrase it was not given (an
// alternative client key): the process opens it and the agent deciphers
// it under the phrase it keeps for such keys, an RSA key here. One under
// another phrase is refused.
TEST_F(AgentSslTest, TheAgentDeciphersAKeyFileTheProcessOpened) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 77);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("alternative client"), -1, -1,
                               0);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    X509_sign(certificate.get(), key.get(), EVP_sha256());
    const std::string certificate_file = dir_.file("alternative.pem");
    const std::string key_file = dir_.file("alternative.key");
    const std::string other_key = dir_.file("other.key");
    FILE* out = std::fopen(certificate_file.c_str(), "w");
    PEM_write_X509(out, certificate.get());
    std::fclose(out);
    for (const auto& [file, phrase] :
         {std::pair{key_file, std::string("agent's phrase")}, {other_key, std::string("other")}}) {
        out = std::fopen(file.c_str(), "w");
        PEM_write_PrivateKey(out, key.get(), EVP_aes_128_cbc(),
                             reinterpret_cast<const unsigned char*>(phrase.data()),
                             static_cast<int>(phrase.size()), nullptr, nullptr);
        std::fclose(out);
    }
    // The server trusts the test CA and the self-signed certificate.
    const std::string server_ca = dir_.file("server-ca.pem");
    vxtest::write_file(server_ca,
                       vxtest::read_file(pki_.ca_cert) + vxtest::read_file(certificate_file));
    store_.set_load_phrase("agent's phrase");
    start_agent();
    for (bool tls12 : {true, false}) {
        client_handshake(certificate_file, key_file, tls12, server_ca);
        ASSERT_EQ(client_ok_, 1) << err_get_error_msg();
        ASSERT_EQ(server_ok_, 1) << server_error_;
        EXPECT_EQ(cve_get_verify_result(server_), 1) << tls12;
    }
    cve_free_ssl_handle(client_);
    ASSERT_EQ(cve_allocate_ssl_handle(&client_), 1);
    cve_set_ca_file(client_, pki_.ca_cert.c_str());
    cve_set_certificate_file(client_, certificate_file.c_str());
    cve_set_private_key(client_, other_key.c_str(), nullptr);
    EXPECT_EQ(cve_init_ssl_handle(client_), 0);
    EXPECT_THAT(error_codes(), ::testing::Contains(CVE_ERR_PKEY)) << err_get_error_msg();
}

}  // namespace
