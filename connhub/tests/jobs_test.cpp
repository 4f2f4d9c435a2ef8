// The job families against a scheduler that answers from a script: submit
// of replication jobs, the incremental job list with its cache, and job
// control with the preview confirmation.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connhub.h"
#include "fake_scheduler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"
#include "query/job_cache.h"

namespace {

using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// A job definition as a console renders it: the job file's and the
// scheduler file's sections in one text.
std::string job_definition(const std::string& extra_job = "", const std::string& extra_sched = "") {
    // extra_job is added behind the fixed sections and may name one of them again, while a
    // non-empty extra_sched replaces the default policy section. The text closes with one 0xFF
    // byte, also when both are given.
    return "[Replication]\nRemote node=target.example\nTarget dir=/data/target\n"
           "[ID]\nReplication Name=nightly\n"
           "[Zephlane Qualifiers]\nUser Name=carol\nSatellite info Port=2837\n" +
           extra_job +
           (extra_sched.empty() ? "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n"
                                : extra_sched) +
           "\xFF";
}

// A loopback relay between a client and the server that can lose one
// answer: once told, it closes the client's connection instead of passing
// on the next bytes the server sends, as when the worker dies after the
// scheduler took a job.
class AnswerLosingRelay {
  public:
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back for
    // port(). The accepting thread starts last, when the listener and the port are set.
    explicit AnswerLosingRelay(uint16_t server_port) : server_port_(server_port) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "the relay cannot listen";
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~AnswerLosingRelay() {
        // The order matters. The flag ends the relay loops, and the shutdown wakes the acceptor
        // from accept4. The acceptor is joined before relays_ is walked, because it is the thread
        // that appends to it. The listener is closed last, when no thread uses its descriptor.
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        for (std::thread& relay : relays_) relay.join();
        close(listener_);
    }
    uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }
    // Arms a single loss. It is not tied to a connection: the next bytes from the server on
    // whichever connection use it up.
    void lose_next_answer() { lose_ = true; }

  private:
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    void accept_loop() {
        while (!stop_) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            ++connections_;
            // The descriptor is captured by value, since the loop's variable is gone while the
            // relay still runs. From here on the relay's thread owns it and closes it. Only the
            // acceptor touches relays_ until the destructor has joined it, so the vector needs no
            // lock.
            relays_.emplace_back([this, client] { relay(client); });
        }
    }
    void relay(int client) {
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(server_port_);
        // If the server cannot be reached, the loop is skipped and both sockets are closed, so the
        // client sees its connection end rather than hang.
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buffer[65536];
            // The 200 ms limit is there for stop_: an idle poll returns 0 with no events set, and
            // the loop looks at the flag again. Without a limit, the destructor could wait forever
            // on a quiet connection.
            while (!stop_ && poll(ends, 2, 200) >= 0) {
                // Testing for any event, not just readable data, also catches a hang-up or an
                // error. The read in pass() then gets nothing, and the relay ends.
                if (ends[0].revents != 0 && !pass(client, server, buffer, sizeof buffer)) break;
                // exchange reads and clears the flag in one step, so one connection at most loses
                // its answer. When it was set, pass() is not called: the server's bytes stay
                // unread and the break closes both sockets.
                if (ends[1].revents != 0 &&
                    (lose_.exchange(false) || !pass(server, client, buffer, sizeof buffer)))
                    break;
            }
        }
        close(server);
        close(client);
    }
    static bool pass(int from, int to, char* buffer, size_t size) {
        ssize_t got = read(from, buffer, size);
        // End of stream (0), a read error (-1) and a short write all end the relay. The test for a
        // positive count comes first, so a -1 is never cast to a huge size.
        return got > 0 && write(to, buffer, static_cast<size_t>(got)) == got;
    }

    uint16_t server_port_;
    uint16_t port_ = 0;
    int listener_ = -1;
    // These three are atomic because the test, the acceptor and the relay threads, and for lose_ a
    // scheduler handler, use them without a lock.
    std::atomic<bool> stop_{false};
    std::atomic<bool> lose_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::vector<std::thread> relays_;
};

class JobsTest : public ::testing::Test {
  protected:
    // Members are destroyed in reverse order, so the client goes before the server, and the server
    // before the installation and the scheduler it talks to. Server and client are pointers
    // because they can be made only after SetUp has published the scheduler's port.
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    std::unique_ptr<Client> client;
    vxtest::TempDir files;
    std::atomic<int> details_asked{0};

    // The scheduler's port and its pretended running state are in place before the server starts.
    // Each test then begins with a client already connected as root, its connect answer checked.
    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        server = std::make_unique<hubtest::Server>();
        client = std::make_unique<Client>(server->port());
        client->set_temp_dir(files.path());
        Request request;
        hubtest::connect_request(request, 1, "root", nullptr);
        Answer answer;
        ASSERT_TRUE(client->exchange(request, answer));
        answer.expect_ok();
    }

    // The tests take an empty return as success, and search a non-empty one for the words of the
    // refusal.
    std::string command(Request& request, Answer& answer) {
        return hubtest::run(*client, request, answer);
    }

    // The handler keeps the pointer, not a copy of the text, so pass a string literal or something
    // that outlives the requests. A test may call this again to have later submits answered with
    // another id.
    void answer_submit(const char* id) {
        scheduler.on(SA_REQ_SUBMIT, [id](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_SUBMIT);
            vxtest::Answer(answer).boolean(1, true).text(2, id);
            return true;
        });
    }

    // The scheduler's file that reached the scheduler with the last submit.
    std::string submitted_file() {
        // A submit without the field gives an empty string instead of a null access, so the
        // caller's comparison fails with a readable message. Field 2 is the file; submitted_dir
        // reads field 1 the same way.
        vxtest::Request submit = scheduler.last(SA_REQ_SUBMIT);
        return submit.find(2) != nullptr ? submit.find(2)->bytes : "";
    }
    std::string submitted_dir() {
        vxtest::Request submit = scheduler.last(SA_REQ_SUBMIT);
        return submit.find(1) != nullptr ? submit.find(1)->bytes : "";
    }

    int leftover_dirs() {
        int count = 0;
        // Walks the whole tree and counts each entry, file or directory, whose name begins with
        // connhub; find() == 0 means at the very start of the name.
        for (const auto& entry : fs::recursive_directory_iterator(install.path("temp"))) {
            if (entry.path().filename().string().find("connhub") == 0) ++count;
        }
        return count;
    }
};

TEST_F(JobsTest, ASubmittedJobGetsItsDirectoryItsOwnerAndTheJobEngine) {
    answer_submit("4711");
    // The count of 7 makes the check for 0 below meaningful, as it shows that the submit resets
    // the value. The job id in field 65 must have no effect on a new submit, which the empty field
    // 4 at the end confirms.
    Request submit;
    submit.code(1)
        .code(130)
        .bytes(60, job_definition("[Statistics]\nSource FilesToReplicate=7\n"))
        .text(65, "ignored");
    Answer answer;
    ASSERT_EQ(command(submit, answer), "");
    // An answer is read strictly in order, each call taking the next piece. Leaving out one read
    // would shift all those after it.
    EXPECT_EQ(answer.code(), 200);
    EXPECT_EQ(answer.code(), 300);
    EXPECT_EQ(answer.text(), "4711");

    std::string directory = submitted_dir();
    struct stat facts {};
    ASSERT_EQ(stat(directory.c_str(), &facts), 0) << directory;
    // The mask drops the file type bits and leaves the permissions: the owner alone may enter the
    // job's directory.
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    std::string job = vxtest::read_file(directory + "/job.cf");
    EXPECT_THAT(job, HasSubstr("Source FilesToReplicate=0"));
    EXPECT_THAT(job, HasSubstr("Remote node=target.example"));
    std::string sched = submitted_file();
    EXPECT_THAT(sched, HasSubstr("Application Name=" + install.path("controller/bin/jobengine")));
    // The job belongs to the connected user, root. The user named in the definition appears only
    // as the satellite's user, two lines below.
    EXPECT_THAT(sched, HasSubstr("User Name=root"));
    EXPECT_THAT(sched, HasSubstr("Satellite=target.example"));
    EXPECT_THAT(sched, HasSubstr("Satellite User Name=carol"));
    EXPECT_THAT(sched, HasSubstr("Job Name=nightly"));
    EXPECT_EQ(scheduler.last(SA_REQ_SUBMIT).find(4)->bytes, "") << "a new job has no id yet";
    // A submit also enters the job's remote node in the hosts file, the one that the HostList test
    // reads back.
    EXPECT_THAT(vxtest::read_file(install.path("config/hosts")), HasSubstr("target.example"));
}

TEST_F(JobsTest, AUserListTravelsBesideTheJobFile) {
    answer_submit("12");
    Request submit;
    submit.code(1)
        .code(130)
        .bytes(60, job_definition("[Replication]\nList Source=1\nList Name=mine.txt\n"))
        .buffer_file(62, "/data/a\n/data/b\n", 0);
    Answer answer;
    ASSERT_EQ(command(submit, answer), "");
    std::string directory = submitted_dir();
    // The list is stored under a fixed name, not the mine.txt of the definition, and the job file
    // refers to it by that bare name. Its bytes arrive unchanged, the last newline included.
    EXPECT_EQ(vxtest::read_file(directory + "/vx_user_list.txt"), "/data/a\n/data/b\n");
    EXPECT_THAT(vxtest::read_file(directory + "/job.cf"),
                HasSubstr("Job Source List=vx_user_list.txt"));

    Request without;
    // List Source=1 promises a list, but field 62 is not sent. The refusal must leave no directory
    // behind, so the count below stays at the one from the accepted submit.
    without.code(1).code(130).bytes(60, job_definition("[Replication]\nList Source=1\n"));
    Answer refused;
    EXPECT_THAT(command(without, refused), HasSubstr("User Defined List is not specified"));
    EXPECT_EQ(leftover_dirs(), 1) << "only the first job's directory stays";
}

struct ScheduleCase {
    const char* name;
    std::function<std::string()> schedule;
    const char* refusal;
};

TEST_F(JobsTest, ScheduledTimesAndWindowsAreChecked) {
    answer_submit("13");
    // Read once, so that both hold times are worked out from the same moment.
    time_t now = time(nullptr);
    auto hold_until = [](time_t when) {
        return "[Job Scheduling Policy]\nRun Type=0\nRun Option=1\nHold Until=" +
               std::to_string(when) + "\n";
    };
    auto window = [](const std::string& text) {
        return "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n[Job Properties]\nExec "
               "Window=" +
               text + "\n";
    };
    struct Case {
        const char* name;
        std::string schedule;
        // Null means that the submit must succeed; otherwise the failure must contain this text.
        const char* refusal;
    };
    // now % 60 is the seconds past the full minute. With now = 1000030 that is 10, so the first
    // case holds until 1000020, already past but within the current minute, and is accepted. The
    // second holds until 999960, one minute earlier, and is refused. An empty window counts as no
    // restriction, not as a bad one.
    const Case cases[] = {
        {"this minute", hold_until(now - now % 60), nullptr},
        {"a minute ago", hold_until(now - now % 60 - 60), "cannot be in the past, current time is"},
        // Once a stack overflow that killed the worker: the same connection
        // goes on with the cases after it.
        {"60,000 negations", window(std::string(60000, '!') + "(h:0-23)"), "QMTSVR-E-INVTF"},
        {"empty window", window(""), nullptr},
        {"bad window", window("nonsense(("), "is not valid"},
    };
    for (const Case& c : cases) {
        Request submit;
        submit.code(1).code(130).bytes(60, job_definition("", c.schedule));
        Answer answer;
        std::string failure = command(submit, answer);
        if (c.refusal == nullptr) {
            EXPECT_EQ(failure, "") << c.name;
        } else {
            EXPECT_THAT(failure, HasSubstr(c.refusal)) << c.name;
        }
    }
}

TEST_F(JobsTest, AResubmitAbortsTheOldJobFirstAndAnUpdateOnlyWaitingJobs) {
    std::string control_text;
    scheduler.on(SA_REQ_CONTROL, [&](const vxtest::Request& request, cvm_message* answer) {
        // Kept for the checks after the command, which look for the old job's id and the abort
        // message in what the scheduler was sent.
        control_text = request.find(1)->bytes;
        cvm_insert_code(answer, SA_ANS_CONTROL);
        vxtest::Answer(answer).boolean(1, true).binary(2, "[0]\nJob Id=77\nResult=1\n");
        return true;
    });
    // The job replaced is root's own.
    scheduler.on(SA_REQ_DETAILS, [](const vxtest::Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_DETAILS);
        vxtest::Answer(answer)
            .boolean(1, true)
            .binary(2, "[Ownership]\nUser Name=root\nUser Domain=\n")
            .integer(3, 1700000000);
        return true;
    });
    answer_submit("78");
    Request resubmit;
    resubmit.code(1).code(131).bytes(60, job_definition()).text(65, "77");
    Answer answer;
    ASSERT_EQ(command(resubmit, answer), "");
    EXPECT_THAT(control_text, HasSubstr("Job Id=77"));
    EXPECT_THAT(control_text, HasSubstr("QMT-E-Aborted by resubmit command"));
    // A resubmit passes the old id to the scheduler in field 4, which is empty for a new job.
    EXPECT_EQ(scheduler.last(SA_REQ_SUBMIT).find(4)->bytes, "77");

    scheduler.on(SA_REQ_JOB_DIR, [&](const vxtest::Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_JOB_DIR);
        // The directory given for job 77 lies under active, and the update that follows, code 129,
        // is refused because the job is active.
        vxtest::Answer(answer).boolean(1, true).text(2, (install.root() + "/active/77").c_str());
        return true;
    });
    Request update;
    update.code(1).code(129).bytes(60, job_definition()).text(65, "77");
    Answer refused;
    EXPECT_THAT(command(update, refused), HasSubstr("cannot update job, job is active."));

    Request long_id;
    // An id of 50 digits must be refused; the check asks for a failure of some kind and leaves its
    // wording open.
    long_id.code(1).code(131).bytes(60, job_definition()).text(65, std::string(50, '9'));
    Answer too_long;
    EXPECT_NE(command(long_id, too_long), "");
}

// A client whose connection broke before the answer came sends the submit
// again, with the same identifier, on a new connection: the job the first
// attempt made answers it, and the scheduler never gets the job twice.
TEST_F(JobsTest, ARepeatedSubmitIdentifierAnswersWithTheJobItMade) {
    // Counts over the whole test, not since the last call, so the expected numbers below run 1, 2,
    // 3. A repeat that is answered without the scheduler leaves the number as it was.
    auto submits = [&] {
        int count = 0;
        for (const vxtest::Request& request : scheduler.requests())
            count += request.code == SA_REQ_SUBMIT;
        return count;
    };
    // The identifier travels in field 66. The connection is a parameter, so that the same
    // identifier can be sent over two of them.
    auto submit = [&](Client& on, const std::string& token, Answer& answer) {
        Request request;
        request.code(1).code(130).bytes(60, job_definition()).text(66, token);
        return hubtest::run(on, request, answer);
    };
    // All three are 32 hexadecimal digits, in lower, upper and mixed case, and all three forms
    // must be accepted.
    const std::string first(32, 'a'), second(32, 'B'), lost = "0123456789abcdef0123456789ABCDEF";
    answer_submit("4711");
    Answer made;
    ASSERT_EQ(submit(*client, first, made), "");
    EXPECT_EQ(made.code(), 200);
    EXPECT_EQ(made.code(), 300);
    EXPECT_EQ(made.text(), "4711");

    // A second connection to the same server: the identifier has to be known beyond the connection
    // that first used it.
    Client again(server->port());
    again.set_temp_dir(files.path());
    Request connect;
    hubtest::connect_request(connect, 1, "root", nullptr);
    Answer connected;
    ASSERT_TRUE(again.exchange(connect, connected));
    connected.expect_ok();
    // From here on the scheduler would answer 4712. A retry that still gets 4711 can only have it
    // from the first submit, and the count of 1 confirms that the scheduler was not asked.
    answer_submit("4712");
    Answer retried;
    ASSERT_EQ(submit(again, first, retried), "");
    EXPECT_EQ(retried.code(), 200);
    EXPECT_EQ(retried.code(), 300);
    EXPECT_EQ(retried.text(), "4711");
    EXPECT_EQ(submits(), 1);

    Answer other;
    ASSERT_EQ(submit(again, second, other), "");
    other.code();
    other.code();
    EXPECT_EQ(other.text(), "4712") << "another identifier is another submit";
    EXPECT_EQ(submits(), 2);

    Answer malformed;
    // An identifier of another form is refused before the scheduler hears of the job, so the count
    // stays at 2.
    EXPECT_THAT(submit(again, "../../etc/passwd", malformed), HasSubstr("submit identifier"));
    EXPECT_EQ(submits(), 2);

    // The scheduler took the job but its answer was lost: whether the job
    // was made is unknown, so the retry is refused rather than run.
    scheduler.on(SA_REQ_SUBMIT, [](const vxtest::Request&, cvm_message*) { return false; });
    Answer unanswered, refused;
    // This attempt does reach the scheduler and raises the count to 3. The retry after it must
    // fail with its own message and leave the count at 3.
    EXPECT_NE(submit(again, lost, unanswered), "");
    EXPECT_EQ(submits(), 3);
    EXPECT_THAT(submit(again, lost, refused), HasSubstr("did not finish"));
    EXPECT_EQ(submits(), 3);
}

// The whole road of a lost answer: the scheduler takes the job, the answer
// never reaches the client library, which sends the submit again on a new
// connection and gets the job that was made; the scheduler gets it once.
TEST_F(JobsTest, ASubmitWhoseAnswerWasLostMakesItsJobOnce) {
    AnswerLosingRelay relay(server->port());
    std::atomic<int> taken{0};
    scheduler.on(SA_REQ_SUBMIT, [&](const vxtest::Request&, cvm_message* answer) {
        // Armed inside the handler, before the server has its answer, so that the next bytes it
        // sends to the client are the answer to this submit. Armed before the connect, the relay
        // would swallow the connect's answer instead.
        if (++taken == 1) relay.lose_next_answer();
        cvm_insert_code(answer, SA_ANS_SUBMIT);
        // A second submit would get a different id, so the id that the client ends up with also
        // tells which job answered it.
        vxtest::Answer(answer).boolean(1, true).text(2, taken == 1 ? "4711" : "4712");
        return true;
    });
    nodelink_session* session = nodelink_allocate_session(1);
    ASSERT_NE(session, nullptr);
    // The session is given the relay's port, not the server's, so all its traffic passes through
    // the relay.
    nodelink_set_session_connect_info(session, "127.0.0.1", relay.port());
    nodelink_set_session_credentials(session, "root", nullptr, nullptr);
    nodelink_set_session_temp_dir(session, files.path().c_str());
    ASSERT_EQ(nodelink_connect(session), 1) << err_get_error_msg();
    std::string definition = job_definition();
    char id[NODELINK_JOB_ID_SIZE] = "";
    // The test makes one call only. The repeat after the broken connection happens inside the
    // library, which must still return success.
    EXPECT_EQ(nodelink_submit(session, definition.data(), static_cast<int>(definition.size()), id,
                              nullptr),
              1)
        << err_get_error_msg();
    EXPECT_STREQ(id, "4711");
    EXPECT_EQ(taken.load(), 1) << "the job was submitted twice";
    // Two connections prove that the first was really cut and the library came back. With only
    // one, the checks above would pass without a lost answer.
    EXPECT_EQ(relay.connections(), 2);
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
}

TEST_F(JobsTest, DeploymentUsersSubmitNothing) {
    // Needs a client of its own, because the fixture's is already connected as an ordinary root.
    Client deployed(server->port());
    Request connect;
    hubtest::connect_request(connect, 128, "root", nullptr);
    connect.boolean(1700, true).text(1701, "root");
    Answer connected;
    ASSERT_TRUE(deployed.exchange(connect, connected));
    connected.expect_ok();
    Request submit;
    submit.code(1).code(130).bytes(60, job_definition());
    Answer answer;
    // The refusal is a regular answer on a working connection, so the exchange itself succeeds and
    // the text is taken from the answer.
    ASSERT_TRUE(deployed.exchange(submit, answer));
    std::string text;
    ASSERT_TRUE(answer.failed(&text));
    EXPECT_THAT(text, HasSubstr("Submit operation is not allowed when connecting to Vantorix "
                                "Server using deployment user mode."));
}

TEST(HostList, TakesHostsUpToItsRoomAndSkipsComments) {
    hubtest::Installation install;
    // The function is not told the size of the array, so the caller has to provide room for the
    // 8000 hosts that it may fill in.
    std::vector<char*> hosts(8000);
    // Starts at -1, so the 0 checked below must have been written by the call. A missing hosts
    // file is an empty list, not an error.
    int count = -1;
    ASSERT_EQ(get_satellite_host_list(hosts.data(), &count), 1) << "no hosts file yet";
    EXPECT_EQ(count, 0);

    std::string text = "# hosts that jobs named\n\nfirst.example\n";
    // Makes 8101 hosts with first.example, more than fit. Comment and blank lines take no place,
    // so host0 is at index 1 and the last one kept, at index 7999, is host7998. The other 101 are
    // left out and the call still reports success.
    for (int i = 0; i < 8100; ++i) text += "host" + std::to_string(i) + "\n# between\n";
    vxtest::write_file(install.path("config/hosts"), text);
    ASSERT_EQ(get_satellite_host_list(hosts.data(), &count), 1) << err_get_error_msg();
    ASSERT_EQ(count, 8000);
    EXPECT_STREQ(hosts[0], "first.example");
    EXPECT_STREQ(hosts[7999], "host7998");
    // The strings belong to the caller after the call and are given back here, by the count that
    // the call returned.
    free_satellite_host_list(hosts.data(), count);
}

TEST_F(JobsTest, SubCodesWithoutAHandler) {
    // Unknown sub-codes are skipped and answered empty.
    for (int16_t family : {3, 2}) {
        Request request;
        request.code(family).code(family == 3 ? 99 : 4242);
        Answer answer;
        ASSERT_TRUE(client->exchange(request, answer));
        // The first code read is already -2, the end of the answer, and the exchange succeeded: an
        // unknown sub-code costs the client neither an error nor its connection.
        EXPECT_EQ(answer.code(), -2) << family;
    }
}

// ---- the job list ------------------------------------------------------

class JobListTest : public JobsTest {
  protected:
    std::string job_dir;

    void SetUp() override {
        JobsTest::SetUp();
        job_dir = install.path("store/4711");
        fs::create_directories(job_dir);
        // One minute back keeps the file's stamp out of the second in which it is listed. The
        // rewrite test below sets up that special case on purpose.
        write_job_file("target.example", std::time(nullptr) - 60);
        std::string enumeration = "[enum_ans_0]\nJob Id=4711\nJob Dir=" + job_dir +
                                  "\nJob State=4\nJob Retries=0\nJob Location=active\n"
                                  "Job Modification=1700000000\nJob Type=1\n";
        // The text is captured by value, because the handler is used long after this function's
        // local string is gone.
        scheduler.on(SA_REQ_ENUM, [enumeration](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_ENUM);
            vxtest::Answer(answer).boolean(1, true).binary(2, enumeration);
            return true;
        });
        scheduler.on(SA_REQ_DETAILS, [this](const vxtest::Request&, cvm_message* answer) {
            // Lets a test see whether a list asked the scheduler for details or was answered from
            // the cache.
            ++details_asked;
            cvm_insert_code(answer, SA_ANS_DETAILS);
            vxtest::Answer(answer)
                .boolean(1, true)
                .binary(2, "[Job State]\nState=4\n")
                .integer(3, 1700000000);
            return true;
        });
    }

    // The job file naming its remote node, modified at `when`.
    void write_job_file(const std::string& node, time_t when) {
        std::string file = job_dir + "/job.cf";
        vxtest::write_file(file, "[Replication]\nRemote node=" + node + "\n[State]\nState=3\n");
        // The first entry sets the access time to now, where the seconds are ignored; the second
        // sets the modification time to the whole second given. This must follow the write, which
        // would set its own time. A failed assertion here ends only this helper, not the test that
        // called it.
        struct timespec times[2] = {{0, UTIME_NOW}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    // The job-file fields of the answer's first job record.
    struct FileFields {
        // No status that the tests expect, so a record without this field cannot pass for one with
        // it.
        uint32_t status = 99;
        uint32_t stamp = 0;
        std::string info;
    };
    // Needs an answer of which nothing has been read: it first steps over three codes and a
    // number. If no job record follows, the defaults come back.
    static FileFields first_record_file(Answer& answer) {
        FileFields fields;
        answer.code();
        answer.code();
        answer.code();
        answer.integer();
        if (answer.code() != 307) return fields;
        // A record ends with code 10, the whole answer with -2. Each value must be taken with the
        // read of its own type, even when it is not kept, or the next code would be read from the
        // middle of it.
        for (int16_t code = answer.code(); code != 10 && code != -2; code = answer.code()) {
            if (code == 300) {
                answer.text();
            } else if (code == 303 || code == 306) {
                std::string bytes = answer.bytes();
                if (code == 303) fields.info = bytes;
            } else if (code == 301) {
                fields.status = answer.integer();
            } else if (code == 302) {
                fields.stamp = answer.integer();
            } else {
                answer.integer();
            }
        }
        return fields;
    }

    // The mask goes into the query in decimal: the default 0x7FF becomes (x|2047), and 0 becomes
    // (x|0), which selects no state at all.
    void list(Request* request, const std::string& cached = "", int32_t state_mask = 0x7FF,
              int level = 0) {
        request->code(2).code(20).integer(90, level).bytes(
            91, "[Query]\nState=(x|" + std::to_string(state_mask) + ")\n\xFF");
        (void)cached;
    }

    // Adds one job that the client claims to have, with the scheduler's stamp in 125 and the job
    // file's in 126. Call it after list(), since it appends to that request, and once for each
    // job.
    void cached(Request* request, const std::string& id, int32_t sched_stamp, int32_t vx_stamp) {
        request->code(30).text(65, id).integer(125, sched_stamp).integer(126, vx_stamp).code(10);
    }
};

TEST_F(JobListTest, ANewJobComesWholeAndAnUnchangedOneWithoutDetails) {
    Request first;
    list(&first);
    Answer answer;
    ASSERT_EQ(command(first, answer), "");
    EXPECT_EQ(answer.code(), 201);
    EXPECT_EQ(answer.code(), 220);
    EXPECT_EQ(answer.code(), 308);
    answer.integer();
    EXPECT_EQ(answer.code(), 307);
    EXPECT_EQ(answer.code(), 300);
    EXPECT_EQ(answer.text(), "4711");
    EXPECT_EQ(answer.code(), 301);
    EXPECT_EQ(answer.integer(), 3u) << "new to the client";
    EXPECT_EQ(answer.code(), 302);
    // Kept because the second request hands it back as the client's stamp; only an equal one lets
    // the job count as unchanged.
    uint32_t file_stamp = answer.integer();
    EXPECT_EQ(answer.code(), 303);
    EXPECT_THAT(answer.bytes(), HasSubstr("Remote node=target.example"));
    EXPECT_EQ(answer.code(), 304);
    EXPECT_EQ(answer.integer(), 3u);
    EXPECT_EQ(answer.code(), 305);
    EXPECT_EQ(answer.integer(), 1700000000u);
    EXPECT_EQ(answer.code(), 306);
    // The scheduler's state 4 has become 2 for the console: the scheduler sends a mask, in which 4
    // is bit 2, and the console gets the number.
    EXPECT_THAT(answer.bytes(), HasSubstr("State=2")) << "running, as a console names it";
    EXPECT_EQ(answer.code(), 10);
    EXPECT_EQ(answer.code(), -2);

    Request again;
    list(&again);
    // Both stamps match what the server has, so the record holds just two zero states: 304 follows
    // 301 directly, without the stamps and texts of the first answer. Job 4712, which the
    // scheduler does not list, comes back with 2 in both places.
    cached(&again, "4711", 1700000000, static_cast<int32_t>(file_stamp));
    cached(&again, "4712", 1700000000, 5);
    Answer unchanged;
    ASSERT_EQ(command(again, unchanged), "");
    unchanged.code();
    unchanged.code();
    unchanged.code();
    unchanged.integer();
    EXPECT_EQ(unchanged.code(), 307);
    unchanged.code();
    unchanged.text();
    EXPECT_EQ(unchanged.code(), 301);
    EXPECT_EQ(unchanged.integer(), 0u);
    EXPECT_EQ(unchanged.code(), 304);
    EXPECT_EQ(unchanged.integer(), 0u);
    EXPECT_EQ(unchanged.code(), 10);
    // The cached job the scheduler no longer has comes last, as deleted.
    EXPECT_EQ(unchanged.code(), 307);
    unchanged.code();
    EXPECT_EQ(unchanged.text(), "4712");
    EXPECT_EQ(unchanged.code(), 301);
    EXPECT_EQ(unchanged.integer(), 2u);
    EXPECT_EQ(unchanged.code(), 304);
    EXPECT_EQ(unchanged.integer(), 2u);
}

TEST_F(JobListTest, AJobFileRewrittenInTheSecondOfTheAnswerIsSentAgain) {
    // Stamps are whole seconds: a job file written, listed and written again
    // within one second keeps its stamp, and the second write must still
    // reach the client. The clock may pass a second boundary between the
    // steps; the case is then made again.
    bool made = false;
    // Each attempt sends its first list without cached jobs, so the job must come as new, with
    // status 3, however many attempts went before.
    for (int attempt = 0; attempt < 5 && !made; ++attempt) {
        time_t second = std::time(nullptr);
        write_job_file("target.example", second);
        Request first;
        list(&first);
        Answer answer;
        ASSERT_EQ(command(first, answer), "");
        FileFields listed = first_record_file(answer);
        ASSERT_EQ(listed.status, 3u);
        // Sets the same modification time again, so that only the content tells the two files
        // apart.
        write_job_file("other.example", second);
        // Checked after the second write: if the clock still shows the starting second, the first
        // write, the list and the rewrite all fell within it. Otherwise the case was not made and
        // nothing is concluded from it.
        if (std::time(nullptr) != second) continue;
        made = true;
        Request again;
        list(&again);
        cached(&again, "4711", 1700000000, static_cast<int32_t>(listed.stamp));
        Answer changed;
        ASSERT_EQ(command(again, changed), "");
        FileFields next = first_record_file(changed);
        // Status 1 stands for a job that the client has in an older form, as against 3 for a new
        // one and 0 for an unchanged one.
        EXPECT_EQ(next.status, 1u) << "the rewrite within the second is a change";
        EXPECT_THAT(next.info, HasSubstr("Remote node=other.example"));
    }
    EXPECT_TRUE(made) << "no attempt stayed within one second";
}

TEST_F(JobListTest, TheSchedulersDetailsComeFromTheCacheWhileUnchanged) {
    int asked = 0;
    for (int i = 0; i < 2; ++i) {
        Request request;
        list(&request);
        Answer answer;
        ASSERT_EQ(command(request, answer), "");
        // Noted after the first list, which may ask once or find the details cached already. What
        // counts is that the second list adds nothing to it.
        if (i == 0) asked = details_asked.load();
    }
    EXPECT_LE(asked, 1);
    EXPECT_EQ(details_asked.load(), asked) << "the second list asked the cache only";
}

TEST_F(JobListTest, NoStatesMeansEveryCachedJobIsGone) {
    Request request;
    // The scheduler still lists job 4711, but with an empty mask it is reported to the client with
    // status 2, like a deleted one.
    list(&request, "", 0);
    cached(&request, "4711", 1, 1);
    Answer answer;
    ASSERT_EQ(command(request, answer), "");
    answer.code();
    answer.code();
    answer.code();
    answer.integer();
    EXPECT_EQ(answer.code(), 307);
    answer.code();
    answer.text();
    EXPECT_EQ(answer.code(), 301);
    EXPECT_EQ(answer.integer(), 2u);

    Request twice;
    list(&twice);
    cached(&twice, "4711", 1, 1);
    // The same id a second time makes the whole request fail, even though the stamps differ.
    cached(&twice, "4711", 2, 2);
    Answer refused;
    EXPECT_THAT(command(twice, refused), HasSubstr("cached twice"));
}

TEST_F(JobListTest, JobsGoneFromTheStoresLeaveTheCacheLongBeforeTheTimedScan) {
    // 200 jobs listed, every other one gone from the scheduler's stores (as
    // after a purge): the cache drops the gone ones as it grows, and keeps
    // the live ones, so a second list asks the scheduler again only of gone
    // ones.
    const char* private_dir = keytables_get_private_dir();
    ASSERT_NE(private_dir, nullptr);
    fs::create_directories(private_dir);
    constexpr int kJobs = 200;
    std::string enumeration;
    for (int i = 0; i < kJobs; ++i) {
        std::string id = std::to_string(90000 + i);
        enumeration += "[enum_ans_" + std::to_string(i) + "]\nJob Id=" + id +
                       "\nJob Dir=" + job_dir +
                       "\nJob State=4\nJob Retries=0\nJob Location=active\n"
                       "Job Modification=1700000000\nJob Type=1\n";
        // Even numbers get a file in the private directory and count as live; the 100 odd ones
        // have none and count as gone. The scheduler goes on listing all 200, so the second round
        // asks for both kinds again.
        if (i % 2 == 0) vxtest::write_file(std::string(private_dir) + "/" + id + ".active", "");
    }
    scheduler.on(SA_REQ_ENUM, [enumeration](const vxtest::Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_ENUM);
        vxtest::Answer(answer).boolean(1, true).binary(2, enumeration);
        return true;
    });
    std::mutex asked_lock;
    std::vector<int> asked;
    scheduler.on(SA_REQ_DETAILS, [&](const vxtest::Request& request, cvm_message* answer) {
        {
            std::lock_guard<std::mutex> hold(asked_lock);
            // Stored without the offset, so 90003 becomes 3 and an odd number still means a gone
            // job.
            asked.push_back(std::atoi(request.find(1)->bytes.c_str()) - 90000);
        }
        cvm_insert_code(answer, SA_ANS_DETAILS);
        vxtest::Answer(answer)
            .boolean(1, true)
            .binary(2, "[Job State]\nState=4\n")
            .integer(3, 1700000000);
        return true;
    });
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // Held only inside this block. If it were still held during the command below, the
            // details handler would wait for it and the list could not finish. Clearing the vector
            // leaves only the second round's questions for the final checks.
            std::lock_guard<std::mutex> hold(asked_lock);
            ASSERT_EQ(asked.size(), size_t{kJobs}) << "the first list asks of every job";
            asked.clear();
        }
        Request request;
        list(&request);
        Answer answer;
        ASSERT_EQ(command(request, answer), "");
    }
    std::lock_guard<std::mutex> hold(asked_lock);
    int live = 0;
    for (int job : asked) live += job % 2 == 0;
    EXPECT_EQ(live, 0) << "a live job is answered from the cache";
    // At least 50 of the 100 gone jobs must be asked for again. Not all of them need be: the cache
    // drops jobs as it grows, so some that came in late may still be there.
    EXPECT_GE(asked.size(), size_t{kJobs / 4}) << "most gone jobs were dropped from the cache";
}

TEST_F(JobListTest, APurgeEmptiesTheCacheWithinSecondsWithoutAnotherList) {
    // 300 jobs listed and cached; then purged (their files leave the private
    // directory) and listed no more: the watch drops every one of them in
    // seconds, not at the timed scan minutes later.
    const char* private_dir = keytables_get_private_dir();
    ASSERT_NE(private_dir, nullptr);
    fs::create_directories(private_dir);
    connhub::JobDepartureWatch departures;
    // The watch must be running before the files are removed, as it is their going that it reacts
    // to.
    ASSERT_TRUE(departures.start(private_dir)) << std::strerror(errno);
    constexpr int kJobs = 300;
    std::string enumeration;
    std::vector<std::string> files;
    for (int i = 0; i < kJobs; ++i) {
        std::string id = std::to_string(91000 + i);
        enumeration += "[enum_ans_" + std::to_string(i) + "]\nJob Id=" + id +
                       "\nJob Dir=" + job_dir +
                       "\nJob State=4\nJob Retries=0\nJob Location=archive\n"
                       "Job Modification=1700000000\nJob Type=1\n";
        files.push_back(std::string(private_dir) + "/" + id + ".archive");
        vxtest::write_file(files.back(), "");
    }
    scheduler.on(SA_REQ_ENUM, [enumeration](const vxtest::Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_ENUM);
        vxtest::Answer(answer).boolean(1, true).binary(2, enumeration);
        return true;
    });
    // Other entries may be in the cache already, so the checks compare with this number instead of
    // with 0 and 300.
    size_t before = connhub::sched_hash_entry_count();
    Request request;
    list(&request);
    Answer answer;
    ASSERT_EQ(command(request, answer), "");
    ASSERT_EQ(connhub::sched_hash_entry_count(), before + kJobs);
    // Lock and temporary files going start no drop.
    vxtest::write_file(std::string(private_dir) + "/91000.lock", "");
    fs::remove(std::string(private_dir) + "/91000.lock");
    // Gives a wrong reaction to the lock file time to show; without the pause, the check for 0
    // drops could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(departures.drops(), 0);
    for (const std::string& file : files) fs::remove(file);
    // Looks every 100 ms, 100 times at most, so it allows about 10 seconds and ends as soon as the
    // count is back.
    for (int waited = 0; waited < 100 && connhub::sched_hash_entry_count() > before; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(connhub::sched_hash_entry_count(), before) << "the purged jobs are still cached";
    // One drop may cover many files, so the number of drops for 300 removals is left open.
    EXPECT_GE(departures.drops(), 1);
}

TEST_F(JobListTest, HoldingJobsTellHoldFromWaitingForConfirmation) {
    // A job on hold is shown as 8, or as 10 if it waits for confirmation, and the query mask has
    // to match the shown state, not the scheduler's mask.
    struct Case {
        int32_t scheduler_mask;
        bool waits;
        // Bit n asks for shown state n: 0x100 is 1 << 8 and 0x400 is 1 << 10. A waiting job with
        // scheduler mask 0x008 is shown as 10, so a query for 0x100 misses it and one for 0x400
        // finds it. 0x7FF covers states 0 to 10.
        int32_t query_mask;
        int shown;  // -1: not listed
    } cases[] = {
        {0x009, true, 0x7FF, 10},  {0x009, false, 0x7FF, 0}, {0x008, false, 0x7FF, 8},
        {0x008, false, 0x100, 8},  {0x008, true, 0x100, -1}, {0x008, true, 0x400, 10},
        {0x008, false, 0x400, -1}, {0x0C0, false, 0x7FF, 4},
    };
    for (const Case& c : cases) {
        std::string enumeration = "[enum_ans_0]\nJob Id=4711\nJob Dir=" + job_dir +
                                  "\nJob State=" + std::to_string(c.scheduler_mask) +
                                  "\nJob Retries=0\nJob Location=active\n"
                                  "Job Modification=1700000000\nJob Type=1\n";
        scheduler.on(SA_REQ_ENUM, [enumeration](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_ENUM);
            vxtest::Answer(answer).boolean(1, true).binary(2, enumeration);
            return true;
        });
        // The file alone makes the job a waiting one. All cases share one directory, so what the
        // case before left must be removed; removing a file that is not there is no error.
        if (c.waits) {
            vxtest::write_file(job_dir + "/confirm_wait", "");
        } else {
            fs::remove(job_dir + "/confirm_wait");
        }
        Request request;
        list(&request, "", c.query_mask);
        Answer answer;
        ASSERT_EQ(command(request, answer), "");
        EXPECT_EQ(answer.code(), 201);
        EXPECT_EQ(answer.code(), 220);
        EXPECT_EQ(answer.code(), 308);
        answer.integer();
        int16_t next = answer.code();
        EXPECT_EQ(next == 307, c.shown >= 0) << std::hex << c.scheduler_mask << " " << c.query_mask;
        // Without a record there is nothing more to read; the check above has already judged
        // whether that was right.
        if (next != 307) continue;
        std::string sched;
        // The same walk over a record as in first_record_file, but it keeps the scheduler's text
        // of code 306, which holds the shown state.
        for (int16_t code = answer.code(); code != 10 && code != -2; code = answer.code()) {
            if (code == 300) {
                answer.text();
            } else if (code == 303) {
                answer.bytes();
            } else if (code == 306) {
                sched = answer.bytes();
            } else {
                answer.integer();
            }
        }
        EXPECT_THAT(sched, HasSubstr("State=" + std::to_string(c.shown)))
            << std::hex << c.scheduler_mask << " waits " << c.waits;
    }
}

TEST_F(JobListTest, ControllerTimeAnswersOnlyWhatWasAsked) {
    Request request;
    // One of the two fields is true and the other false, and just one value, that of code 308,
    // comes back before the end of the answer.
    request.code(2).code(38).boolean(93, true).boolean(92, false);
    Answer answer;
    ASSERT_EQ(command(request, answer), "");
    EXPECT_EQ(answer.code(), 201);
    EXPECT_EQ(answer.code(), 235);
    EXPECT_EQ(answer.code(), 308);
    answer.integer();
    EXPECT_EQ(answer.code(), -2);
}

// ---- control -----------------------------------------------------------

// A control answer as the scheduler writes it.
std::string control_answer() {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    // Section names count from 0 and job ids from 1: section 0 reports job 1 with result 1,
    // section 1 reports job 2 with result 0.
    for (const char* name : {"0", "1"}) {
        conf_set_section(handle, name, get_ControlAnswerFileTable(), get_Num_ControlAnswerFile());
        conf_set_string_field_by_section(handle, name, 21, name[0] == '0' ? "1" : "2");
        conf_set_int_field_by_section(handle, name, 22, name[0] == '0' ? 1 : 0);
    }
    // The list of lines ends with a null pointer. It is set for section 1 only, so the first job
    // has no message.
    char* lines[] = {const_cast<char*>("no such job"), nullptr};
    conf_set_ml_string_field_by_section(handle, 26, lines, nullptr, "1");
    char* text = nullptr;
    int length = 0;
    conf_write_buffer(handle, &text, &length);
    // Copied by length before the buffer is freed, as the string must outlive both the buffer and
    // the handle.
    std::string result(text, static_cast<size_t>(length));
    conf_free_buffer(&text);
    conf_free_handle(&handle);
    return result;
}

TEST_F(JobListTest, JobCommandsAnswerPerJobInTheSchedulersOrder) {
    std::string sent;
    std::string reply = control_answer();
    scheduler.on(SA_REQ_CONTROL, [&](const vxtest::Request& request, cvm_message* answer) {
        sent = request.find(1)->bytes;
        cvm_insert_code(answer, SA_ANS_CONTROL);
        vxtest::Answer(answer).boolean(1, true).binary(2, reply);
        return true;
    });
    // Each command is closed by its own code 10. Their order gives the section numbers 0 and 1 in
    // the text sent to the scheduler.
    Request commands;
    commands.code(3)
        .code(40)
        .text(65, "1")
        .integer(43, 1)
        .code(10)
        .text(65, "2")
        .integer(43, 1)
        .code(10);
    Answer answer;
    ASSERT_EQ(command(commands, answer), "");
    EXPECT_THAT(sent, HasSubstr("[0]"));
    EXPECT_THAT(sent, HasSubstr("[1]"));
    EXPECT_EQ(answer.code(), 202);
    EXPECT_EQ(answer.code(), 250);
    // For each job a result in 251 and a message in 252, in the order of the reply's sections. The
    // message is there even when empty, so the reader need not tell the two cases apart.
    EXPECT_EQ(answer.code(), 251);
    EXPECT_EQ(answer.integer(), 1u);
    EXPECT_EQ(answer.code(), 252);
    EXPECT_EQ(answer.text(), "");
    EXPECT_EQ(answer.code(), 10);
    EXPECT_EQ(answer.code(), 251);
    EXPECT_EQ(answer.integer(), 0u);
    EXPECT_EQ(answer.code(), 252);
    EXPECT_EQ(answer.text(), "no such job");
}

TEST_F(JobListTest, APreviewIsConfirmedOnce) {
    std::string resume;
    scheduler.on(SA_REQ_JOB_DIR, [&](const vxtest::Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_JOB_DIR);
        vxtest::Answer(answer).boolean(1, true).text(2, job_dir.c_str());
        return true;
    });
    scheduler.on(SA_REQ_CONTROL, [&](const vxtest::Request& request, cvm_message* answer) {
        resume = request.find(1)->bytes;
        cvm_insert_code(answer, SA_ANS_CONTROL);
        vxtest::Answer(answer).boolean(1, true).binary(2, "[resume]\nJob Id=4711\nResult=1\n");
        return true;
    });
    // Written once, before the loop: the first round uses the marker up, and the identical request
    // of the second round has to find that out.
    vxtest::write_file(job_dir + "/confirm_wait", "");
    for (int round = 0; round < 2; ++round) {
        Request confirm;
        confirm.code(3)
            .code(41)
            .text(65, "4711")
            .buffer_file(116, "<answer/>")
            .boolean(118, true)
            .boolean(1041, true);
        Answer answer;
        std::string failure = command(confirm, answer);
        if (round == 0) {
            ASSERT_EQ(failure, "");
            EXPECT_EQ(vxtest::read_file(job_dir + "/source_target_action_in.xml"), "<answer/>");
            // The confirmation swaps one marker file for another: confirm_wait is gone and
            // confirmed is there. The answer's file was stored beside them, and the scheduler
            // received a control request for the job.
            EXPECT_NE(access((job_dir + "/confirm_wait").c_str(), F_OK), 0);
            EXPECT_EQ(access((job_dir + "/confirmed").c_str(), F_OK), 0);
            EXPECT_THAT(resume, HasSubstr("Control Type=2"));
        } else {
            EXPECT_THAT(failure, HasSubstr("job <4711> preview was already confirmed."));
        }
    }
}

}  // namespace
