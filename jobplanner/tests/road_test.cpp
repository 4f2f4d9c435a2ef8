// A job's road through the scheduler: submitted through the interface,
// run by the active daemon as its owner with the job environment, retried,
// completed and archived. The daemons run as real processes.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "api_server.h"
#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "platform/key_agent.h"
#include "platform/process.h"
#include "sched_root.h"
#include "store/store.h"

namespace {

using vxtest::SchedRoot;

class Road : public ::testing::Test {
  protected:
    void SetUp() override {
        if (user_.name().empty()) GTEST_SKIP() << "stages run as a second user, made as root";
        root_.set_server_conf(51, 1);   // active scan every second
        root_.set_server_conf(101, 1);  // archive scan every second
        root_.set_server_conf(31, 1);   // submit scan every second
        chmod(root_.root().c_str(), 0755);
        server_ = std::make_unique<vxtest::ApiServer>(&root_);
        active_ = std::make_unique<vxtest::Daemon>(&root_, "runnerlauncher", "active.pid");
        archive_ = std::make_unique<vxtest::Daemon>(&root_, "historylauncher", "archive.pid");
        intake_ = std::make_unique<vxtest::Daemon>(&root_, "intakelauncher", "submit.pid");
        ASSERT_TRUE(sa_allocate_handle(&session_, nullptr, user_.name().c_str(),
                                       vxtest::TestUser::kPassword, nullptr, 0, 0, nullptr, 0, 0, 0,
                                       nullptr, nullptr, nullptr, nullptr))
            << err_get_error_msg();
    }
    void TearDown() override {
        sa_free_handle(&session_);
        intake_.reset();
        archive_.reset();
        active_.reset();
        server_.reset();
    }

    std::string submit(const std::string& parameters, std::vector<std::pair<int, int>> ints = {},
                       int run_option = 0, std::vector<std::pair<int, std::string>> texts = {},
                       const std::string& application = VX_TEST_STAGE) {
        std::string dir = root_.sched_root() + "/tmp/submit_" + std::to_string(++count_);
        mkdir(dir.c_str(), 0755);
        chown(dir.c_str(), user_.uid(), user_.gid());
        vxtest::JobSpec spec;
        spec.user = user_.name();
        spec.password = vxtest::TestUser::kPassword;
        spec.application = application;
        spec.parameters = parameters;
        spec.ints = std::move(ints);
        spec.run_option = run_option;
        spec.texts = std::move(texts);
        std::string text = vxtest::job_file_text(spec);
        char id[32] = "";
        EXPECT_TRUE(sa_submit(session_, text.c_str(), static_cast<int32_t>(text.size()),
                              dir.c_str(), id, sizeof id, 0))
            << err_get_error_msg();
        return id;
    }
    // Whether the scheduler refuses a job of the owner's, with the password
    // the session logged on with, for the owner's credentials.
    bool refused_for_credentials() {
        vxtest::JobSpec spec;
        spec.user = user_.name();
        spec.password = vxtest::TestUser::kPassword;
        spec.application = VX_TEST_STAGE;
        spec.parameters = "code 3";
        std::string text = vxtest::job_file_text(spec);
        std::string dir = root_.sched_root() + "/tmp/refused";
        char id[32] = "";
        return !sa_submit(session_, text.c_str(), static_cast<int32_t>(text.size()), dir.c_str(),
                          id, sizeof id, 0) &&
               std::string(sa_get_last_error(session_)).find("failed to verify user credentials") !=
                   std::string::npos;
    }
    // Waits for the job to reach the archive and gives its final state bit.
    int archived_state(const std::string& id) {
        std::string file = root_.private_file(id + ".archive");
        if (!vxtest::eventually([&] { return jobplanner::file_exists(file); }, 120000)) return -1;
        int32_t state = 0;
        if (!sa_get_job_state(session_, id.c_str(), &state)) return -2;
        return state;
    }
    std::string runs(const std::string& id) {
        return vxtest::read_file(root_.sched_root() + "/archive/" + id + "/runs.log");
    }

    SchedRoot root_;
    vxtest::TestUser user_;
    std::unique_ptr<vxtest::ApiServer> server_;
    std::unique_ptr<vxtest::Daemon> active_;
    std::unique_ptr<vxtest::Daemon> archive_;
    std::unique_ptr<vxtest::Daemon> intake_;
    sa_session* session_ = nullptr;
    int count_ = 0;
};

// The key agents running with this test's registry (the daemon's children
// have its environment).
int own_key_agents() {
    std::string mark = std::string("VX_REGISTRY_DIR=") + std::getenv("VX_REGISTRY_DIR");
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (vxtest::read_file(entry.path().string() + "/comm") != "keyagent\n") continue;
        std::string environment = vxtest::read_file(entry.path().string() + "/environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        if (("\n" + environment).find("\n" + mark + "\n") != std::string::npos) ++count;
    }
    return count;
}

TEST_F(Road, AJobRunsAsItsOwnerCompletesAndIsArchived) {
    std::string id = submit("code 3");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(archived_state(id), 256);  // completed successfully
    std::string log = runs(id);
    EXPECT_NE(log.find("VX_JOB_UNIQUE_ID=" + id), std::string::npos) << log;
    EXPECT_NE(log.find("VX_JOB_USER=" + user_.name()), std::string::npos);
    EXPECT_NE(log.find("VX_JOB_WORKING_DIR=" + root_.sched_root() + "/active/" + id),
              std::string::npos);
    EXPECT_NE(log.find("VX_JOB_DEMANDING_USER=\n"), std::string::npos);
    // The credential comes through the secrets pipe, never the environment.
    EXPECT_EQ(log.find("VX_JOB_USER_CR="), std::string::npos) << log;
    EXPECT_NE(log.find("credential-length="), std::string::npos) << log;
    EXPECT_EQ(log.find("VX_JOB_RECOVERING"), std::string::npos);
    EXPECT_NE(log.find("uid=" + std::to_string(user_.uid())), std::string::npos);
    EXPECT_FALSE(jobplanner::file_exists(root_.private_file(id + ".active")));
    // The credential never reaches the job file or a log in the clear.
    for (const auto& entry : std::filesystem::directory_iterator(root_.root() + "/logs")) {
        std::string text = vxtest::read_file(entry.path().string());
        EXPECT_EQ(text.find(vxtest::TestUser::kPassword), std::string::npos) << entry.path();
    }
    std::string job_file = vxtest::read_file(root_.private_file(id + ".archive"));
    EXPECT_FALSE(job_file.empty());
    EXPECT_EQ(job_file.find(vxtest::TestUser::kPassword), std::string::npos);
}

// The host's client key, enciphered under a phrase in the root-only
// registry, and the key agent in the installation's programs.
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
Key install_host_key(const std::string& root, std::string* key_file) {
    const std::string key_phrase = "client-key-phrase-of-this-host";
    EXPECT_EQ(new_reg_set_key_value(
                  "SOFTWARE\\Vantorix", "SslClientDefaultPass", REG_SZ, key_phrase.c_str(),
                  static_cast<uint32_t>(key_phrase.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
              1)
        << err_get_error_msg();
    *key_file = keytables_get_ssl_default_client_key();
    std::filesystem::create_directories(std::filesystem::path(*key_file).parent_path());
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (key == nullptr) return key;
    FILE* file = std::fopen(key_file->c_str(), "w");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return key;
    EXPECT_EQ(PEM_write_PrivateKey(file, key.get(), EVP_aes_256_cbc(),
                                   reinterpret_cast<const unsigned char*>(key_phrase.c_str()),
                                   static_cast<int>(key_phrase.size()), nullptr, nullptr),
              1);
    std::fclose(file);
    chmod(key_file->c_str(), 0600);
    std::string bin = root + "/controller/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(std::string(VX_PROGRAM_DIR) + "/keyagent", bin + "/keyagent",
                               std::filesystem::copy_options::overwrite_existing);
    chmod((bin + "/keyagent").c_str(), 0755);
    return key;
}

// The stage's credential reaches it through an inherited pipe, never in its
// environment or on its command line, where /proc shows them. No stage ever
// gets a host key or a key's pass phrase (the daemon's own "Color" among
// them): the system's job engine gets the socket of a key agent of root's,
// which holds the host's client keys, root's alone, and signs for it. A
// job's own application and its exit commands get neither.
TEST_F(Road, TheStageGetsItsCredentialAndTheKeyAgentNeverAKey) {
    const std::string phrase = "EnCiPhErEd-pass-phrase-4711";
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", "Color", REG_SZ, phrase.c_str(),
                              static_cast<uint32_t>(phrase.size() + 1), REG_ROOT_CURRENT_USER, 0),
        1)
        << err_get_error_msg();
    std::string key_file;
    Key key = install_host_key(root_.root(), &key_file);
    ASSERT_NE(key, nullptr);
    const std::string key_phrase = "client-key-phrase-of-this-host";
    std::string bin = root_.root() + "/controller/bin";
    // A job's own application, with an exit command when it succeeds.
    std::string own = submit("code 3", {}, 0, {{11307, VX_TEST_STAGE}, {11308, "exit 0"}});
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(archived_state(own), 256);
    std::string own_log = runs(own);
    ASSERT_NE(own_log.find("VX_JOB_COMPLETION_STATUS=SUCCESS"), std::string::npos)
        << "the exit command ran: " << own_log;
    EXPECT_NE(own_log.find("credential-length="), std::string::npos) << own_log;
    EXPECT_EQ(own_log.find("key-pass="), std::string::npos) << own_log;
    EXPECT_EQ(own_log.find("record=key_pass"), std::string::npos) << own_log;
    EXPECT_EQ(own_log.find("VX_JOB_KEY_AGENT_FD"), std::string::npos) << own_log;
    EXPECT_EQ(own_log.find(phrase), std::string::npos) << own_log;

    // The engine is readable by root alone: closed to its owner from its
    // exec on.
    std::string engine = bin + "/jobengine";
    std::filesystem::copy_file(VX_TEST_STAGE, engine);
    chmod(engine.c_str(), 0711);
    std::string id = submit("code 3", {}, 0, {}, engine);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(archived_state(id), 256);
    std::string log = runs(id);
    EXPECT_NE(log.find("VX_JOB_SECRETS_FD="), std::string::npos) << log;
    EXPECT_NE(log.find("secrets-variable-left=0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("record=credential\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("record=key_pass"), std::string::npos) << log;
    EXPECT_EQ(log.find("record=client_key"), std::string::npos) << log;
    EXPECT_NE(log.find("secrets-shown=0\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(phrase), std::string::npos) << log;
    EXPECT_EQ(log.find(key_phrase), std::string::npos) << log;
    EXPECT_NE(log.find("agent-key=" + key_file + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("dumpable=0\n"), std::string::npos) << log;
    // The agent's signature is the host key's own.
    std::string mark = "agent-signature=" + key_file + " ";
    size_t at = log.find(mark);
    ASSERT_NE(at, std::string::npos) << log;
    std::string signature_hex = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
    std::string signature;
    for (size_t i = 0; i + 1 < signature_hex.size(); i += 2)
        signature.push_back(static_cast<char>(std::stoi(signature_hex.substr(i, 2), nullptr, 16)));
    const std::string digest(32, '\x5a');
    EVP_PKEY_CTX* verify = EVP_PKEY_CTX_new(key.get(), nullptr);
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(EVP_PKEY_verify_init(verify), 1);
    EXPECT_EQ(EVP_PKEY_verify(verify, reinterpret_cast<const unsigned char*>(signature.data()),
                              signature.size(),
                              reinterpret_cast<const unsigned char*>(digest.data()), digest.size()),
              1);
    EVP_PKEY_CTX_free(verify);
    // The agent ends with the stage.
    EXPECT_TRUE(vxtest::eventually([] { return own_key_agents() == 0; }, 30000))
        << "a key agent outlives its stage";

    // The engine's file that another account may write is not believed to
    // be the system's own.
    chmod(engine.c_str(), 0771);
    std::string swapped = submit("code 3", {}, 0, {}, engine);
    ASSERT_FALSE(swapped.empty());
    EXPECT_EQ(archived_state(swapped), 256);
    std::string swapped_log = runs(swapped);
    EXPECT_EQ(swapped_log.find("VX_JOB_KEY_AGENT_FD"), std::string::npos) << swapped_log;
}

// The processes of an account by their real uid (/proc shows the files of
// one that is not dumpable as root's).
std::vector<pid_t> processes_of(uid_t uid) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string status = vxtest::read_file(entry.path().string() + "/status");
        size_t at = status.find("\nUid:\t");
        if (at != std::string::npos && std::stoul(status.substr(at + 6)) == uid)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// The key agent sockets a process holds, as pidfd_getfd takes them (the
// caller's right to: root's always, the owner's only of a dumpable one).
int agent_sockets_taken(pid_t pid, bool sign) {
    namespace ka = vx::platform::key_agent;
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return 0;
    int taken = 0;
    for (int number = 0; number < 64; ++number) {
        int fd = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, number, 0));
        if (fd < 0) continue;
        bool agent = ka::is_agent_socket(fd);
        if (agent && sign) {
            // A digest of the asker's choosing, signed with the host's key.
            ka::Request list;
            ka::Status status = ka::Status::kFailed;
            std::string payload;
            std::vector<ka::HeldKey> keys;
            agent = ka::ask(fd, list, -1, 5000, &status, &payload) && status == ka::Status::kOk &&
                    ka::parse_list(payload, &keys) && !keys.empty();
            if (agent) {
                ka::Request request;
                request.kind = ka::Kind::kSign;
                request.key = keys.front().number;
                request.data = std::string(32, '\x42');
                agent =
                    ka::ask(fd, request, -1, 5000, &status, &payload) && status == ka::Status::kOk;
            }
        }
        taken += agent;
        close(fd);
    }
    close(pidfd);
    return taken;
}

// The owner of a running job attacks every process of its own while the
// stage holds the key agent's socket: it takes every descriptor it can
// (pidfd_getfd) and has an agent's socket sign a digest of its own, lists
// the descriptors through /proc, and attaches with ptrace. The stage that
// takes the socket is closed to its owner from its exec (a program the
// owner may not read); a stage program the owner may read gets no socket.
TEST_F(Road, TheOwnerBorrowsTheKeyAgentFromNoProcessOfItsJob) {
    std::string key_file;
    Key key = install_host_key(root_.root(), &key_file);
    ASSERT_NE(key, nullptr);
    std::string engine = root_.root() + "/controller/bin/jobengine";
    std::filesystem::copy_file(VX_TEST_STAGE, engine,
                               std::filesystem::copy_options::overwrite_existing);
    struct Case {
        mode_t mode;
        bool agent;  // the stage gets the agent's socket
    } cases[] = {{0755, false}, {0711, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode == 0755 ? "an engine its owner may read" : "a closed engine");
        chmod(engine.c_str(), c.mode);
        std::string id = submit("wait-go 3", {}, 0, {}, engine);
        ASSERT_FALSE(id.empty());
        std::string job_dir = root_.sched_root() + "/active/" + id;
        ASSERT_TRUE(vxtest::eventually(
            [&] {
                return vxtest::read_file(job_dir + "/runs.log").find("dumpable=") !=
                       std::string::npos;
            },
            90000));
        // The holders of the agent's socket, as root sees them.
        std::vector<pid_t> holders;
        for (pid_t pid : processes_of(user_.uid()))
            if (agent_sockets_taken(pid, false) > 0) holders.push_back(pid);
        EXPECT_EQ(holders.empty(), !c.agent);
        // The attack, as the owner.
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t attacker = fork();
        ASSERT_GE(attacker, 0);
        if (attacker == 0) {
            close(report[0]);
            if (setgroups(0, nullptr) != 0 ||
                setresgid(user_.gid(), user_.gid(), user_.gid()) != 0 ||
                setresuid(user_.uid(), user_.uid(), user_.uid()) != 0)
                _exit(3);
            int borrowed = 0, traced = 0, listed = 0;
            for (pid_t pid : processes_of(user_.uid())) {
                if (pid == getpid()) continue;
                borrowed += agent_sockets_taken(pid, true);
            }
            for (pid_t pid : holders) {
                if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0) {
                    ++traced;
                    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                }
                std::string fds = "/proc/" + std::to_string(pid) + "/fd";
                if (DIR* dir = opendir(fds.c_str())) {
                    ++listed;
                    closedir(dir);
                }
            }
            std::string line = std::to_string(borrowed) + " " + std::to_string(traced) + " " +
                               std::to_string(listed);
            _exit(write(report[1], line.data(), line.size()) == static_cast<ssize_t>(line.size())
                      ? 0
                      : 4);
        }
        close(report[1]);
        char line[64] = {};
        ssize_t got = read(report[0], line, sizeof line - 1);
        close(report[0]);
        int status = 0;
        waitpid(attacker, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_GT(got, 0);
        EXPECT_STREQ(line, "0 0 0") << "signatures borrowed, holders traced, holders listed";
        vxtest::write_file(job_dir + "/go", "");
        EXPECT_EQ(archived_state(id), 256);
        std::string log = runs(id);
        EXPECT_EQ(log.find("agent-key=" + key_file + "\n") != std::string::npos, c.agent) << log;
        if (c.agent) {
            EXPECT_NE(log.find("dumpable=0\n"), std::string::npos) << log;
        }
    }
}

// A stage name that leads to the closed engine from the active daemon's
// folder and to a program of the owner's from the job's folder, where the
// stage starts: a relative name, and an absolute one through a link that
// changes in between (the process's own folder, /proc/self/cwd). The
// owner's program never gets the key agent's socket; the program checked
// is the program run.
TEST_F(Road, AStageNameThatLeadsElsewhereFromTheJobsFolderNeverRunsTheOwnersProgramSigned) {
    std::string key_file;
    Key key = install_host_key(root_.root(), &key_file);
    ASSERT_NE(key, nullptr);
    const std::string root = root_.root();
    std::string engine = root + "/controller/bin/jobengine";
    std::filesystem::copy_file(VX_TEST_STAGE, engine,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(engine.c_str(), 0711);
    // Three steps up from the daemon's folder is the installation; from the
    // job's folder (scheduler/active/<id>) it is the controller folder,
    // where the owner's own program stands under the same name.
    std::string folder = root + "/daemon/work/here";
    std::filesystem::create_directories(folder);
    std::string own = root + "/controller/controller/bin/jobengine";
    std::filesystem::create_directories(std::filesystem::path(own).parent_path());
    std::filesystem::copy_file(VX_TEST_STAGE, own,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(own.c_str(), 0755);
    ASSERT_EQ(chown(own.c_str(), user_.uid(), user_.gid()), 0);
    active_.reset();
    std::string back = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(folder.c_str()), 0);
    active_ = std::make_unique<vxtest::Daemon>(&root_, "runnerlauncher", "active.pid");
    ASSERT_EQ(chdir(back.c_str()), 0);
    struct Case {
        const char* name;
        bool engine_runs;  // the engine opened from the daemon's folder runs (with the agent)
    } cases[] = {{"../../../controller/bin/jobengine", false},
                 {"/proc/self/cwd/../../../controller/bin/jobengine", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string id = submit("code 3", {}, 0, {}, c.name);
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(archived_state(id), 256);
        std::string log = runs(id);
        bool agent = log.find("agent-key=" + key_file + "\n") != std::string::npos;
        bool closed = log.find("dumpable=0\n") != std::string::npos;
        EXPECT_FALSE(agent && !closed) << "the owner's program got the agent: " << log;
        EXPECT_EQ(agent, c.engine_runs) << log;
        EXPECT_EQ(closed, c.engine_runs) << log;
        EXPECT_EQ(log.find("VX_JOB_KEY_AGENT_FD") != std::string::npos, c.engine_runs) << log;
    }
}

TEST_F(Road, AKilledStageIsRetriedAndTheRerunKnowsIt) {
    // Recovery waits 1 s instead of 10.
    std::string id = submit("crash-then 3", {{SCHED_BASE_INTERVAL, 1}});
    EXPECT_EQ(archived_state(id), 256);
    std::string log = runs(id);
    size_t second = log.find("run\n", 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.substr(0, second).find("VX_JOB_RECOVERING"), std::string::npos);
    EXPECT_NE(log.substr(second).find("VX_JOB_RECOVERING=TRUE"), std::string::npos);
}

// The logon that took the job proved the owner's password: the job's first
// start checks the owner's account, not the password, and uses the proof
// up; its retry logs on in full.
TEST_F(Road, TheLogonThatTookTheJobServesItsFirstStartOnly) {
    std::string id =
        submit("crash-then 3", {{SCHED_BASE_INTERVAL, 1}, {SCHED_NUMBER_OF_RETRIES, 1}});
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(archived_state(id), 256);
    std::string log = runs(id);
    EXPECT_NE(log.find("run\n", 1), std::string::npos) << "the retry runs: " << log;
    std::string job_file = vxtest::read_file(root_.private_file(id + ".archive"));
    EXPECT_NE(job_file.find("\nLogon Proof=\r"), std::string::npos) << "the proof is used up";
}

// A password changed or an account locked since the logon that took the
// job leaves no proof that holds. After the session's logon and before the
// submission: the submission is proved by a logon again and refused. While
// the job waits for its execution window, well within the proof's time: the
// first start logs on in full with the stored password and is refused.
TEST_F(Road, APasswordChangedOrALockSinceTheLogonRefusesTheFirstStart) {
    const std::string name = user_.name();
    const std::string changed = "echo '" + name + ":Another-Pass2' | chpasswd";
    const std::string locked = "usermod -L " + name;
    struct Case {
        const char* what;
        std::string change;
        bool before_submit;
    } cases[] = {
        {"password changed after the session's logon", changed, true},
        {"account locked after the session's logon", locked, true},
        {"password changed while the job waits", changed, false},
        {"account locked while the job waits", locked, false},
    };
    for (const Case& c : cases) {
        if (c.before_submit) {
            ASSERT_EQ(std::system(c.change.c_str()), 0) << c.what;
            EXPECT_TRUE(refused_for_credentials()) << c.what << ": " << sa_get_last_error(session_);
        } else {
            // A window that opens in 6 seconds: the job waits, held, till then.
            int second = static_cast<int>(std::time(nullptr) % 60);
            std::string window = "(s:" + std::to_string((second + 6) % 60) + "-" +
                                 std::to_string((second + 20) % 60) + ")";
            std::string id = submit("code 3", {{SCHED_NUMBER_OF_RETRIES, 0}}, 0,
                                    {{PLANTABLES_EXEC_WINDOW, window}});
            ASSERT_FALSE(id.empty()) << c.what;
            ASSERT_EQ(std::system(c.change.c_str()), 0) << c.what;
            EXPECT_EQ(archived_state(id), 64) << c.what;
            EXPECT_EQ(runs(id).find("run\n"), std::string::npos) << c.what << ": " << runs(id);
        }
        ASSERT_EQ(std::system(("usermod -U " + name + " && echo '" + name + ":" +
                               vxtest::TestUser::kPassword + "' | chpasswd")
                                  .c_str()),
                  0);
    }
}

// The account is checked at every start: an expired one is refused at the
// first start too, whatever logon took the job. The session's own logon,
// made before the expiry, is proved again at the submission and refused; a
// session the connection server opened has its password proved against the
// entry by its hash, which the expiry leaves, and takes the job with a proof.
TEST_F(Road, AnExpiredAccountIsRefusedAtTheFirstStart) {
    ASSERT_EQ(std::system(("chage -E 0 " + user_.name()).c_str()), 0);
    EXPECT_TRUE(refused_for_credentials()) << sa_get_last_error(session_);
    char token[SA_TRUSTED_TOKEN_SIZE] = {};
    ASSERT_TRUE(sa_make_trusted_token(user_.name().c_str(), vxtest::TestUser::kPassword, nullptr, 0,
                                      2, token, sizeof token));
    sa_free_handle(&session_);
    ASSERT_TRUE(sa_allocate_handle(&session_, nullptr, user_.name().c_str(),
                                   vxtest::TestUser::kPassword, nullptr, 0, 2, token, 0, 0, 0,
                                   nullptr, nullptr, nullptr, nullptr))
        << err_get_error_msg();
    std::string id = submit("code 3", {{SCHED_NUMBER_OF_RETRIES, 0}});
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(archived_state(id), 64);
    EXPECT_EQ(runs(id).find("run\n"), std::string::npos) << runs(id);
}

TEST_F(Road, FailuresEndInTheirFinalStates) {
    struct Case {
        const char* parameters;
        int state_bit;
    } cases[] = {
        {"code 7 broken", 64},  // failed without recovery
        {"code 0", 32},         // aborted
        {"exit 0", 64},         // no exit_info: a failure, recovery exhausted
        {"link", 64},           // a planted link is no exit information
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) ids.push_back(submit(c.parameters, {{SCHED_NUMBER_OF_RETRIES, 0}}));
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(archived_state(ids[i]), cases[i].state_bit) << cases[i].parameters;
    EXPECT_FALSE(jobplanner::file_exists(root_.sched_root() + "/archive/" + ids[3] + "/exit_info"));
}

// A failed attempt's reason stays with the job while it waits to run
// again: the details a console reads name it, not an empty message.
TEST_F(Road, AFailedAttemptsReasonStaysWhileTheJobWaitsToRetry) {
    std::string id = submit("code 1 the-satellite-refused-the-session",
                            {{SCHED_NUMBER_OF_RETRIES, 1}, {SCHED_BASE_INTERVAL, 3600}});
    ASSERT_FALSE(id.empty());
    std::string file = root_.private_file(id + ".active");
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            std::string text = vxtest::read_file(file);
            size_t at = text.find("\nState=301");
            return at != std::string::npos &&
                   !std::isdigit(static_cast<unsigned char>(text[at + 10]));
        },
        90000))
        << vxtest::read_file(file);
    char* details = nullptr;
    int32_t length = 0, modified = 0;
    ASSERT_TRUE(
        sa_get_sched_details(session_, id.c_str(), nullptr, 1, &modified, &details, &length))
        << err_get_error_msg();
    // The reason as the stage gave it, in the job's exit message (the
    // stage's parameters carry the same words).
    std::string text(details, length);
    size_t message = text.find("Application Exit Msg=");
    ASSERT_NE(message, std::string::npos) << text;
    std::string value = text.substr(message, text.find("\nApplication ", message) - message);
    EXPECT_NE(value.find("the-satellite-refused-the-session"), std::string::npos) << value;
    sa_free(&details);
    ASSERT_TRUE(sa_abort_job(session_, id.c_str(), nullptr, nullptr)) << err_get_error_msg();
    EXPECT_EQ(archived_state(id), 32);
}

// A retry that succeeds with no message of its own leaves no failure text
// on the completed job, whether the job counts its retries or retries for
// ever (which never counts them).
TEST_F(Road, ASucceedingRetryClearsTheFailedAttemptsReason) {
    for (int32_t retries : {1, -1}) {
        std::string id = submit("fail-then 3 the-satellite-refused-the-session",
                                {{SCHED_NUMBER_OF_RETRIES, retries}, {SCHED_BASE_INTERVAL, 1}});
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(archived_state(id), 256) << "retries " << retries;
        std::string text = vxtest::read_file(root_.private_file(id + ".archive"));
        size_t message = text.find("Application Exit Msg=");
        ASSERT_NE(message, std::string::npos) << text;
        std::string value = text.substr(message, text.find("\nApplication ", message) - message);
        EXPECT_EQ(value.find("the-satellite-refused-the-session"), std::string::npos)
            << "retries " << retries << ": " << value;
    }
}

std::string control_answer(sa_session* session, const std::string& request) {
    char* answer = nullptr;
    if (!sa_control(session, request.c_str(), static_cast<int32_t>(request.size()), &answer))
        return std::string("failed: ") + err_get_error_msg();
    std::string text = answer;
    sa_free(&answer);
    return text;
}

TEST_F(Road, ControlsHoldResumeAbortAndDelete) {
    std::string running = submit("wait-go 3");  // runs until aborted
    std::string polite = submit("wait-hold 3");
    // Wait until both run.
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return jobplanner::file_exists(root_.sched_root() + "/active/" + running +
                                           "/runs.log") &&
                   jobplanner::file_exists(root_.sched_root() + "/active/" + polite + "/runs.log");
        },
        90000));
    // Answers come in request order; an unknown id does not stop the rest.
    std::string request = "[a]\nJob Id=" + running +
                          "\nControl Type=3\n\n[b]\nJob Id=999999\nControl Type=0\n\n"
                          "[c]\nJob Id=" +
                          polite + "\nControl Type=1\nParameters=0 0\n";
    std::string answer = control_answer(session_, request);
    size_t first = answer.find("[0]"), second = answer.find("[1]"), third = answer.find("[2]");
    ASSERT_TRUE(first != std::string::npos && second != std::string::npos &&
                third != std::string::npos)
        << answer;
    EXPECT_NE(answer.find("cannot delete job", first), std::string::npos) << answer;
    EXPECT_NE(answer.find("Error Code=34328"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Error Code=34319", second), std::string::npos) << answer;
    // The polite job sees the hold file, ends, and waits in 300.
    int32_t state = 0;
    EXPECT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, polite.c_str(), &state) && state == 8; }, 90000));
    EXPECT_EQ(vxtest::read_file(root_.sched_root() + "/active/" + polite + "/hold.seen"),
              "HOLD_COMMAND 0 0\n");
    ASSERT_TRUE(sa_resume_job(session_, polite.c_str(), nullptr)) << err_get_error_msg();
    EXPECT_EQ(archived_state(polite), 256);

    ASSERT_TRUE(sa_abort_job(session_, running.c_str(), nullptr, nullptr));
    EXPECT_EQ(archived_state(running), 32);
    char* details = nullptr;
    int32_t length = 0, modified = 0;
    ASSERT_TRUE(
        sa_get_sched_details(session_, running.c_str(), nullptr, 1, &modified, &details, &length));
    EXPECT_NE(std::string(details, length).find("Job Aborted"), std::string::npos);
    sa_free(&details);
    // An archived job may be deleted.
    ASSERT_TRUE(sa_delete_job(session_, running.c_str(), nullptr));
    EXPECT_TRUE(vxtest::eventually(
        [&] { return !jobplanner::file_exists(root_.private_file(running + ".archive")); }, 90000));
    EXPECT_FALSE(jobplanner::file_exists(root_.sched_root() + "/archive/" + running));
}

// A job that runs once waits, held, while its execution window is shut,
// and starts when the window opens.
TEST_F(Road, AJobThatRunsOnceKeepsItsExecutionWindow) {
    auto window = [](const char* text) {
        return std::vector<std::pair<int, std::string>>{{PLANTABLES_EXEC_WINDOW, text}};
    };
    std::string never = submit("code 3", {}, 0, window("!(h:0-23)"));
    std::string always = submit("code 3", {}, 0, window("(h:0-23)"));
    // A window of the seconds from 6 to 20 seconds from now.
    int second = static_cast<int>(std::time(nullptr) % 60);
    std::string soon_window =
        "(s:" + std::to_string((second + 6) % 60) + "-" + std::to_string((second + 20) % 60) + ")";
    std::string soon = submit("code 3", {}, 0, window(soon_window.c_str()));
    int32_t state = 0;
    EXPECT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, soon.c_str(), &state) && state == 8; }, 5000))
        << "held until its window opens";
    EXPECT_EQ(archived_state(always), 256);
    EXPECT_EQ(archived_state(soon), 256);
    ASSERT_TRUE(sa_get_job_state(session_, never.c_str(), &state));
    EXPECT_EQ(state, 8) << "held";
    EXPECT_FALSE(jobplanner::file_exists(root_.sched_root() + "/active/" + never + "/runs.log"));
    std::string job_file = vxtest::read_file(root_.private_file(never + ".active"));
    EXPECT_NE(job_file.find("Out of execution timeframe"), std::string::npos) << job_file;
    ASSERT_TRUE(sa_abort_job(session_, never.c_str(), nullptr, nullptr));
    EXPECT_EQ(archived_state(never), 32);
}

std::string field(const std::string& file, const char* key);

void write_core_bp(const std::string& dir, std::vector<std::string> names) {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, keytables_get_sprd_core_bp_cf_table(),
                   keytables_get_sprd_core_bp_cf_keys_number());
    std::vector<char*> list;
    for (std::string& name : names) list.push_back(name.data());
    list.push_back(nullptr);
    conf_set_ml_string_field_by_const(handle, 2, list.data(), nullptr);
    conf_write(handle, (dir + "/core_bp.cf").c_str());
    conf_free_handle(&handle);
}

TEST_F(Road, ABreakpointHoldsTheJobUntilItIsNoLongerSet) {
    std::string id = submit("break-then brk_b4_transfer");
    std::string dir = root_.sched_root() + "/active/" + id;
    write_core_bp(dir, {"brk_b4_transfer"});
    int32_t state = 0;
    ASSERT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, id.c_str(), &state) && state == 512; }, 90000));
    sa_last_bp last{nullptr, 0};
    ASSERT_TRUE(sa_get_job_last_reported_bp(session_, id.c_str(), &last))
        << sa_get_last_error(session_);
    EXPECT_STREQ(last.name, "brk_b4_transfer");
    EXPECT_EQ(last.value, 1700000000);
    sa_free(&last.name);

    // One breakpoint command is pending at a time: each waits for the last.
    auto is_set = [&](const char* name, int32_t expected) {
        int32_t set = -1;
        return vxtest::eventually(
            [&] { return sa_is_bp_set(session_, id.c_str(), name, &set) && set == expected; },
            90000);
    };
    sa_bp_entry entries[] = {{"a", 1}, {"b", 2}};
    ASSERT_TRUE(sa_set_job_bp(session_, id.c_str(), entries, 2, nullptr));
    ASSERT_TRUE(is_set("b", 1));
    sa_bp_entry more[] = {{"c", 4}};
    ASSERT_TRUE(sa_add_job_bp(session_, id.c_str(), more, 1, nullptr));
    ASSERT_TRUE(is_set("c", 1));
    const char* gone[] = {"a"};
    ASSERT_TRUE(sa_delete_job_bp(session_, id.c_str(), gone, 1, nullptr));
    EXPECT_TRUE(is_set("a", 0));
    EXPECT_TRUE(is_set("b", 1));
    // The coordinator clears the breakpoint: the job runs on and completes.
    write_core_bp(dir, {"another"});
    EXPECT_EQ(archived_state(id), 256);
}

TEST_F(Road, ALowerPriorityWaitsForAHigherOne) {
    // The higher job runs until the lower one is seen held.
    std::string high = submit("wait-go 3", {{SCHED_JOB_PRIORITY, 5}});
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return jobplanner::file_exists(root_.sched_root() + "/active/" + high + "/runs.log");
        },
        90000));
    std::string low = submit("code 3", {{SCHED_JOB_PRIORITY, 3}});
    int32_t state = 0;
    ASSERT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, low.c_str(), &state) && state == 1024; }, 90000));
    std::string file = root_.private_file(low + ".active");
    std::string text = vxtest::read_file(file);
    EXPECT_NE(text.find("QMT-I-Job is held due to insufficient priority"), std::string::npos);
    EXPECT_NE(text.find("Hold Mode=2"), std::string::npos);
    vxtest::write_file(root_.sched_root() + "/active/" + high + "/go", "");
    EXPECT_EQ(archived_state(high), 256);
    EXPECT_EQ(archived_state(low), 256);
}

std::string field(const std::string& file, const char* key) {
    std::string text = vxtest::read_file(file);
    size_t at = text.find(std::string("\n") + key + "=");
    if (at == std::string::npos) return std::string();
    at += std::strlen(key) + 2;
    std::string value = text.substr(at, text.find('\n', at) - at);
    if (!value.empty() && value.back() == '\r') value.pop_back();  // cf lines end in CRLF
    return value;
}

// A job that runs once at a time waits from its submit: it records the time
// it started, as a job that starts at once does.
TEST_F(Road, AJobThatRunsOnceRecordsWhenItStarted) {
    int32_t at = static_cast<int32_t>(std::time(nullptr)) + 2;
    std::string id = submit("code 3", {{SCHED_HOLD_UNTIL, at}}, 1);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(archived_state(id), 256);
    std::string record = root_.private_file(id + ".archive");
    long started = std::atol(field(record, "Start Time").c_str());
    EXPECT_GE(started, at) << vxtest::read_file(record);
    EXPECT_LE(started, std::atol(field(record, "End Time").c_str()));
}

TEST_F(Road, RecurringAndOnDemandJobsStartInstances) {
    // Every 60 minutes: the first instance starts at once.
    std::string recurring = submit("code 3", {{10403, 60}}, 2);
    std::string on_demand = submit("code 3", {}, 10);
    std::string recurring_file = root_.private_file(recurring + ".submit");
    std::string child;
    ASSERT_TRUE(vxtest::eventually(
        [&] { return !(child = field(recurring_file, "Child Id")).empty(); }, 90000));
    EXPECT_EQ(archived_state(child), 256);
    EXPECT_EQ(field(root_.private_file(child + ".archive"), "Father Id"), recurring);
    EXPECT_TRUE(
        jobplanner::file_exists(root_.sched_root() + "/private/filter/" + child + ".fsched"));
    int32_t state = 0;
    ASSERT_TRUE(sa_get_job_state(session_, recurring.c_str(), &state));
    EXPECT_EQ(state, 2);  // scheduled, waiting for its next time

    // A run on demand, once the job is scheduled.
    ASSERT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, on_demand.c_str(), &state) && state == 2; },
        90000));
    std::string request = "[demand]\nJob Id=" + on_demand + "\nControl Type=5\n";
    char* answer = nullptr;
    ASSERT_TRUE(
        sa_control(session_, request.c_str(), static_cast<int32_t>(request.size()), &answer));
    EXPECT_NE(std::string(answer).find("Result=1"), std::string::npos) << answer;
    sa_free(&answer);
    std::string demand_file = root_.private_file(on_demand + ".submit");
    std::string instance;
    ASSERT_TRUE(vxtest::eventually(
        [&] { return !(instance = field(demand_file, "Child Id")).empty(); }, 90000));
    EXPECT_EQ(archived_state(instance), 256);
    // The demanding user's password never lies in the job's files readably.
    EXPECT_EQ(vxtest::read_file(demand_file).find(vxtest::TestUser::kPassword), std::string::npos);
}

}  // namespace

namespace {

// The eraser directory is every account's to write in (sticky, as the
// installation makes it): a second account plants an entry under the name
// the copy of a job's eraser file would take. The archive daemon still
// hands the file over, nothing planted is followed or changed, and the
// eraser then erases the job's data.
TEST_F(Road, APlantedEntryAtTheEraserCopysNameStopsNoErasure) {
    vxtest::TestUser planter("p");
    ASSERT_FALSE(planter.name().empty());
    std::string eraser_dir = root_.sched_root() + "/active/active_eraser";
    ASSERT_EQ(chmod(eraser_dir.c_str(), 01777), 0);
    std::string owners_file = root_.root() + "/owners-own";
    vxtest::write_file(owners_file, "the owner's");
    ASSERT_EQ(chown(owners_file.c_str(), user_.uid(), user_.gid()), 0);
    struct Case {
        const char* planted;
        std::string id = "", data = "", copy_name = "";
    } cases[] = {{"file"}, {"folder"}, {"link to nothing"}, {"link to the owner's file"}};
    for (Case& c : cases) {
        c.id = submit("wait-go 3");
        ASSERT_FALSE(c.id.empty());
        // The name as the job's engine would have chosen it, foreseen.
        c.copy_name = eraser_dir + "/" + c.id + "_1700000000_temp_dir.erase";
        c.data = root_.root() + "/data_" + c.id;
        mkdir(c.data.c_str(), 0700);
        vxtest::write_file(c.data + "/file", "to erase");
        for (const std::string& path : {c.data, c.data + "/file"})
            ASSERT_EQ(chown(path.c_str(), user_.uid(), user_.gid()), 0);
    }
    // The planter's entries, made by its own process.
    pid_t child = fork();
    if (child == 0) {
        if (setgid(planter.gid()) != 0 || setuid(planter.uid()) != 0) _exit(2);
        bool ok = true;
        for (const Case& c : cases) {
            std::string kind = c.planted;
            if (kind == "file") {
                int fd = open(c.copy_name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                ok = ok && fd >= 0 && write(fd, "planted", 7) == 7;
                if (fd >= 0) close(fd);
            } else if (kind == "folder") {
                ok = ok && mkdir(c.copy_name.c_str(), 0777) == 0;
            } else {
                std::string target =
                    kind == "link to nothing" ? root_.root() + "/made-through-a-link" : owners_file;
                ok = ok && symlink(target.c_str(), c.copy_name.c_str()) == 0;
            }
        }
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Each job's engine leaves its eraser file (stage 4 of a real run): the
    // job's temporary directory, erased as the owner with the owner's
    // password, which the copy's name leads.
    for (const Case& c : cases) {
        std::string job_dir = root_.sched_root() + "/active/" + c.id;
        ASSERT_TRUE(vxtest::eventually(
            [&] { return jobplanner::file_exists(job_dir + "/runs.log"); }, 90000));
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, GetEraserTable(), GetEraserNum());
        std::string stored = c.copy_name + vxtest::TestUser::kPassword;
        std::string erased = c.data + "/file";
        char* purge[] = {erased.data(), nullptr};
        conf_set_string_field_by_const(handle, 1, user_.name().c_str());
        conf_set_string_field_by_const(handle, 2, stored.c_str());
        conf_set_bool_field_by_const(handle, 9, 1);
        conf_set_ml_string_field_by_const(handle, 11, purge, nullptr);
        conf_set_string_field_by_const(handle, 12, c.data.c_str());
        conf_set_string_field_by_const(handle, 14, "planted on");
        conf_set_string_field_by_const(handle, 15, c.id.c_str());
        conf_set_int_field_by_const(handle, 16, static_cast<int32_t>(time(nullptr)));
        conf_set_string_field_by_const(handle, 17, "Target temporary directory");
        conf_set_string_field_by_const(handle, 18, c.copy_name.c_str());
        std::string file = job_dir + "/" + c.id + "_tmp_usr_dir_temp_dir.erase";
        ASSERT_TRUE(conf_write(handle, file.c_str())) << err_get_error_msg();
        conf_free_handle(&handle);
        ASSERT_EQ(chown(file.c_str(), user_.uid(), user_.gid()), 0);
        vxtest::write_file(job_dir + "/go", "");
    }
    for (const Case& c : cases) EXPECT_EQ(archived_state(c.id), 256) << c.planted;
    // Each planted entry is as it was; each job's copy is root's, under a
    // name of its own that its "Unique File Name" (the password's lead) tells.
    auto copies_for = [&](const std::string& data) {
        int copies = 0;
        for (const auto& entry : std::filesystem::directory_iterator(eraser_dir)) {
            std::string path = entry.path().string();
            struct stat facts {};
            if (lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != 0)
                continue;
            conf_handle* handle = nullptr;
            char* unique = nullptr;
            char* erased = nullptr;
            if (conf_allocate_handle(&handle) &&
                conf_set_table(handle, GetEraserTable(), GetEraserNum()) &&
                conf_read_file_to_handle(handle, path.c_str()) &&
                conf_get_string_field_by_const(handle, 18, &unique) &&
                conf_get_string_field_by_const(handle, 12, &erased) && unique != nullptr &&
                erased != nullptr && path == unique && data == erased)
                ++copies;
            conf_free_handle(&handle);
        }
        err_clear_error_stack();
        return copies;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(copies_for(c.data), 1) << c.planted;
        struct stat facts {};
        ASSERT_EQ(lstat(c.copy_name.c_str(), &facts), 0) << c.planted;
        EXPECT_EQ(facts.st_uid, planter.uid()) << c.planted;
        std::string kind = c.planted;
        if (kind == "file") {
            EXPECT_EQ(vxtest::read_file(c.copy_name), "planted");
        } else if (kind == "folder") {
            EXPECT_TRUE(S_ISDIR(facts.st_mode));
        } else {
            EXPECT_TRUE(S_ISLNK(facts.st_mode)) << c.planted;
        }
    }

    // The eraser's run, as its internal job runs it.
    for (const char* library :
         {"libvxtools.so", "libnodelink.so", "libplantables.so", "libscrubber.so"}) {
        std::string link = root_.root() + "/common/" + library;
        symlink((std::string(VX_LIBRARY_DIR "/") + library).c_str(), link.c_str());
    }
    std::string work = root_.root() + "/eraser-run";
    mkdir(work.c_str(), 0700);
    conf_handle* parameters = nullptr;
    conf_allocate_handle(&parameters);
    conf_set_table(parameters, GetEraserProgTable(), GetEraserProgNum());
    conf_set_int_field_by_const(parameters, 5, 10);
    ASSERT_TRUE(conf_write(parameters, (work + "/job.cf").c_str()));
    conf_free_handle(&parameters);
    pid_t eraser = fork();
    if (eraser == 0) {
        setenv("VX_JOB_WORKING_DIR", work.c_str(), 1);
        if (chdir(work.c_str()) != 0) _exit(126);
        execl(VX_PROGRAM_DIR "/scrubber", "scrubber", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(
        vxtest::eventually([&] { return waitpid(eraser, &status, WNOHANG) == eraser; }, 120000));
    std::string report = vxtest::read_file(work + "/report.log");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << report;
    for (const Case& c : cases) {
        EXPECT_FALSE(jobplanner::file_exists(c.data + "/file")) << c.planted << "\n" << report;
        EXPECT_EQ(copies_for(c.data), 0) << "the eraser is done with " << c.planted;
    }
    EXPECT_FALSE(jobplanner::file_exists(root_.root() + "/made-through-a-link"));
    EXPECT_EQ(vxtest::read_file(owners_file), "the owner's");
}

TEST_F(Road, TheSubmitDaemonKeepsTheEraserAndRunsItsInstance) {
    std::string eraser = root_.private_file("eraser.submit");
    ASSERT_TRUE(
        vxtest::eventually([&] { return field(eraser, "Child Id") == "active_eraser"; }, 90000));
    // The instance runs through the active and archive daemons like any job
    // (here without an eraser program, so it fails and is archived).
    EXPECT_TRUE(vxtest::eventually(
        [&] { return jobplanner::file_exists(root_.private_file("active_eraser.archive")); },
        90000));
    EXPECT_EQ(field(eraser, "Job Id"), "eraser");
}

}  // namespace
