// Fifty consoles at once submit jobs and poll the job list every second
// for a minute: every job is listed, none is lost or doubled.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_scheduler.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

// Also the count that Console::run waits for before its last list. The test must start exactly
// this many consoles, or those running would wait without end.
constexpr int kConsoles = 50;
// At one submit a round, the share takes about the first 20 rounds and the rest of the minute only
// polls. All consoles together make 50 * 20 = 1000 jobs, the number the test checks at the end.
constexpr int kJobsEach = 20;
constexpr auto kRunFor = std::chrono::seconds(60);

// The scheduler's side: the jobs submitted so far, enumerated in order of
// their ids.
class JobStore {
  public:
    void install(vxtest::FakeScheduler* scheduler) {
        // The handlers keep a pointer to this store, so it must stay alive and in place for as
        // long as requests can arrive.
        scheduler->on(SA_REQ_SUBMIT, [this](const vxtest::Request& request, cvm_message* answer) {
            std::string id;
            {
                // One lock covers the new id and its map entry, so two submits cannot get the same
                // id and a list never meets a half-made entry. The answer is written after the
                // lock is gone, from the local copy of the id.
                std::lock_guard<std::mutex> lock(mutex_);
                id = std::to_string(++last_id_);
                dirs_[last_id_] = request.find(1)->bytes;
            }
            cvm_insert_code(answer, SA_ANS_SUBMIT);
            vxtest::Answer(answer).boolean(1, true).text(2, id.c_str());
            return true;
        });
        scheduler->on(SA_REQ_ENUM, [this](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_ENUM);
            vxtest::Answer(answer).boolean(1, true).binary(2, enumeration());
            return true;
        });
        scheduler->on(SA_REQ_DETAILS, [](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_DETAILS);
            vxtest::Answer(answer)
                .boolean(1, true)
                .binary(2, "[Job State]\nState=4\n")
                .integer(3, 1700000000);
            return true;
        });
    }

  private:
    std::string enumeration() {
        // Held while the whole text is built, so that each list is a snapshot: a submit that runs
        // at the same time is either wholly in it or comes with the next one.
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text;
        int index = 0;
        for (const auto& [id, dir] : dirs_) {
            // Sections are numbered by position from 0 while ids start at 1, so job 1 stands in
            // enum_ans_0.
            text += "[enum_ans_" + std::to_string(index++) + "]\nJob Id=" + std::to_string(id) +
                    "\nJob Dir=" + dir +
                    "\nJob State=4\nJob Retries=0\nJob Location=active\n"
                    "Job Modification=1700000000\nJob Type=1\n";
        }
        return text;
    }

    std::mutex mutex_;
    int last_id_ = 0;
    std::map<int, std::string> dirs_;
};

// One console: submits a job a second until it has submitted its share,
// and lists the jobs every second.
struct Console {
    std::vector<std::string> submitted;
    std::vector<std::string> failures;
    // A multiset keeps an id that was listed twice, which a set would hide: ids 5, 5 and 6 give
    // size 3 here and size 2 as a set, and list() counts that as a doubled list.
    std::multiset<std::string> last_list;
    int doubled_lists = 0;

    // finished counts the consoles done submitting: the last list is taken
    // once every console is.
    void run(uint16_t port, const std::string& temp_dir, std::chrono::steady_clock::time_point end,
             std::atomic<int>* finished) {
        nodelink_session* session = nodelink_allocate_session(1);
        nodelink_set_session_connect_info(session, "127.0.0.1", port);
        nodelink_set_session_credentials(session, "root", nullptr, nullptr);
        nodelink_set_session_temp_dir(session, temp_dir.c_str());
        query_definition* query = nodelink_init_qd();
        nodelink_add_section_to_qd(query, "Query");
        nodelink_add_item_to_qd(query, 10103, "(x|2047)");
        if (nodelink_connect(session) != 1) {
            failures.push_back(std::string("connect: ") + err_get_error_msg());
        } else {
            const std::string definition =
                "[Replication]\nRemote node=target.example\n"
                "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n\xFF";
            // A loaded machine may take more than a second a round: the
            // console goes on until it has submitted its share, within limits.
            auto limit = end + std::chrono::minutes(3);
            // Until the end time every console goes on, even with its share submitted. After it,
            // only one still short of 20 jobs does, for three more minutes at most.
            while (std::chrono::steady_clock::now() < end ||
                   (submitted.size() < kJobsEach && std::chrono::steady_clock::now() < limit)) {
                // Taken before the work, so a round lasts one second with its requests included.
                // If they took longer, sleep_until returns at once and the next round follows
                // without a pause.
                auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                if (submitted.size() < kJobsEach) submit(session, definition);
                list(session, query);
                std::this_thread::sleep_until(next);
            }
        }
        // Counted after a failed connect too, since the other consoles wait here until all 50 have
        // arrived.
        ++*finished;
        while (finished->load() < kConsoles) usleep(20000);
        if (failures.empty()) list(session, query);
        nodelink_free_qd(query);
        nodelink_disconnect(session);
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
        clean_glob_thread();
    }

    void submit(nodelink_session* session, const std::string& definition) {
        char id[NODELINK_JOB_ID_SIZE] = "";
        if (nodelink_submit(session, definition.data(), static_cast<int>(definition.size()), id,
                            nullptr) == 1) {
            submitted.push_back(id);
        } else {
            failures.push_back(std::string("submit: ") + err_get_error_msg());
        }
    }

    void list(nodelink_session* session, query_definition* query) {
        last_list.clear();
        if (!hubtest::walk_jobs(session, query, [&](const std::string& id, const std::string&) {
                last_list.insert(id);
            })) {
            failures.push_back(std::string("list: ") + err_get_error_msg());
            return;
        }
        if (std::set<std::string>(last_list.begin(), last_list.end()).size() != last_list.size())
            ++doubled_lists;
    }
};

TEST(JobsLoadTest, FiftyConsolesSubmitAndPollForAMinute) {
    vxtest::FakeScheduler scheduler;
    JobStore store;
    store.install(&scheduler);
    hubtest::Installation install;
    vxtest::set_scheduler_port(scheduler.port());
    install.pretend_scheduler_runs();
    hubtest::Server server;
    vxtest::TempDir files;

    // Sized before the threads start, because each thread holds a reference to its element and a
    // growing vector would move them.
    std::vector<Console> consoles(kConsoles);
    std::vector<std::thread> threads;
    auto end = std::chrono::steady_clock::now() + kRunFor;
    std::atomic<int> finished{0};
    for (Console& console : consoles) {
        threads.emplace_back([&] { console.run(server.port(), files.path(), end, &finished); });
    }
    for (std::thread& thread : threads) thread.join();

    std::set<std::string> all;
    for (const Console& console : consoles) {
        // Consoles only collect their failures; they are reported here, on the test's own thread,
        // after the joins.
        for (const std::string& failure : console.failures) ADD_FAILURE() << failure;
        EXPECT_EQ(console.submitted.size(), static_cast<size_t>(kJobsEach));
        all.insert(console.submitted.begin(), console.submitted.end());
    }
    ASSERT_EQ(all.size(), static_cast<size_t>(kConsoles * kJobsEach)) << "every id is new";
    for (const Console& console : consoles) {
        EXPECT_EQ(console.doubled_lists, 0);
        // Comparing sets finds lost or foreign ids but not repeated ones; the size check on the
        // multiset below finds those.
        EXPECT_EQ(std::set<std::string>(console.last_list.begin(), console.last_list.end()), all)
            << "the last list holds every job once";
        EXPECT_EQ(console.last_list.size(), all.size());
    }
}

}  // namespace
