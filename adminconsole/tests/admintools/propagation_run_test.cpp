// A propagation run without a display, against fake hosts: the report's
// exact lines for hosts reachable or connected, the credentials fallback,
// the error policies with Retry, a stop between steps, the source's
// reconnection, the message capture, and the offered property sets.
#include "admintools/propagation_run.h"

#include <gtest/gtest.h>
#include <wx/arrstr.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "organizer/node_properties.h"

namespace {

std::string Dashes(int count) {
    return std::string(static_cast<size_t>(count), '-') + "\n";
}

// A host whose every step is scripted.
struct FakeHost : PropagationHost {
    explicit FakeHost(const char* hostName, bool isConnected = false)
        : name(hostName), connected(isConnected) {
        stored.user = "admin";
        stored.password = "saved-pw";
    }
    CString name;
    bool connected;
    PropagationCredentials stored;
    std::set<std::string> acceptedUsers{"admin"};
    bool nodeFileOk = true, componentsOk = true, propertiesOk = true;
    std::deque<bool> saves{true};  // the last one repeats
    bool promptConnects = false;
    std::vector<std::string> calls;
    std::string failText = "the host did not answer";

    CString Name() const override { return name; }
    bool IsConnected() const override { return connected; }
    void HideConnectionProgress() override {}
    BOOL GetNodeFromServer() override { return Step("node", nodeFileOk); }
    BOOL GetCredentials(PropagationCredentials& out) override {
        out = stored;
        return TRUE;
    }
    BOOL Connect(const PropagationCredentials& credentials) override {
        connected = acceptedUsers.count(credentials.user.utf8_string()) != 0;
        return Step("connect " + credentials.user.utf8_string(), connected);
    }
    BOOL ConnectByPrompt() override {
        connected = promptConnects;
        calls.emplace_back("prompt");
        return connected ? TRUE : FALSE;
    }
    BOOL GetComponents() override { return Step("components", componentsOk); }
    BOOL GetProperties() override { return Step("properties", propertiesOk); }
    BOOL SetProperties(PropagationHost& source, int kinds, wxArrayString& log) override {
        bool ok = saves.front();
        if (saves.size() > 1) saves.pop_front();
        log.Add(PropagationLogLine(name, "saving rules."));
        if (!ok) log.Add(PropagationLogLine(name, "error in saving rules."));
        return Step("save", ok);
    }
    void DeleteProperties() override { calls.emplace_back("delete"); }
    void Disconnect() override {
        connected = false;
        calls.emplace_back("disconnect");
    }
    BOOL Step(const std::string& call, bool ok) {
        calls.push_back(call);
        if (!ok) err_add_text_error(failText.c_str());
        return ok ? TRUE : FALSE;
    }
};

struct FakePage : PropagationPage {
    std::string log;
    std::deque<int> answers;  // the Prompt box's
    std::vector<std::string> asked;
    int stopAtCheck = -1;  // the cancellation point that stops the run
    int checks = 0;
    bool reconnects = true;
    FakeHost* source = nullptr;
    std::string reconnectError;
    std::vector<int> captureWhileAsked;

    void Append(const CString& text, bool mark) override {
        std::string added = text.utf8_string();
        if (added.empty() || added.back() != '\n') added += '\n';
        log += (mark ? "--> " : "") + added;
    }
    bool StopRequested() override { return ++checks == stopAtCheck; }
    BOOL ReconnectSource() override {
        if (!reconnects) {
            if (!reconnectError.empty()) err_add_text_error(reconnectError.c_str());
            return FALSE;
        }
        source->connected = true;
        return TRUE;
    }
    int AskOnError(const CString& message) override {
        asked.push_back(message.utf8_string());
        captureWhileAsked.push_back(g_consoleGlobals.captureMessages);
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class PropagationRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitConsoleGlobals();
        err_clear_error_stack();
        page_.source = &source_;
        choices_.kinds = MANAGE_RULES;
        choices_.policy = kPolicySkip;
    }
    void TearDown() override { InitConsoleGlobals(); }
    std::string Run(std::vector<PropagationHost*> targets) {
        stopped_ = 0;
        RunPropagation(source_, targets, choices_, page_, stopped_);
        EXPECT_EQ(stopped_, 1);
        EXPECT_EQ(g_consoleGlobals.captureMessages, 0);
        return page_.log;
    }
    // The report's lines after the source's header and dash line.
    std::string Body(const std::string& log) {
        std::string header = PropagationHeader(source_.Name()).utf8_string();
        EXPECT_EQ(log.rfind(header, 0), 0u) << log;
        return log.substr(header.size());
    }
    static std::string HostHeader(const std::string& name) {
        std::string line = "Host [" + name + "]:\n";
        return line + Dashes(static_cast<int>(line.size()) * 2);
    }
    static std::string Closing(bool ended, bool disconnectSource) {
        std::string text = Dashes(90);
        if (ended) text += "--> End of hosts propagation list.\n";
        if (disconnectSource) text += "--> Disconnecting selected host [abc].\n";
        text += ended ? "--> Propagation process successfully ended.\n"
                      : "--> Propagation process was aborted by user.\n";
        return text + Dashes(90) + Dashes(90);
    }

    FakeHost source_{"abc", true};
    FakePage page_;
    PropagationChoices choices_;
    int stopped_ = 0;
};

TEST(PropagationLines, HeaderAndHostLinesHaveTheirLengths) {
    std::string header = PropagationHeader("abc").utf8_string();
    std::string first = header.substr(0, header.find('\n') + 1);
    EXPECT_EQ(first.size(), 54u);
    EXPECT_EQ(header.substr(first.size()), Dashes(81));
    EXPECT_EQ(std::string("Host [abc]:\n").size(), 12u);

    EXPECT_EQ(OfferedPropagationSets(false), 0x18);
    EXPECT_EQ(OfferedPropagationSets(true), 0x1DE);
    EXPECT_EQ(PropagationSetText(MANAGE_CONTAINER_COMMON), "Containers");
}

TEST_F(PropagationRunTest, ReachableAndConnectedHostsLogEveryStep) {
    source_.connected = false;
    FakeHost first("web1"), second("web2", true);
    std::string log = Body(Run({&first, &second}));
    EXPECT_EQ(log, "--> Selected host [abc] is disconnected.Reconnecting...\n" +
                       HostHeader("web1") +
                       "--> Retrieving host [web1] settings\n"
                       "--> Retrieving host [web1] credentials\n"
                       "--> Connecting to host [web1]\n"
                       "--> Saving host [web1] new properties:\n"
                       " + web1:  saving rules.\n"
                       "\n"
                       "--> Disconnecting host [web1].\n"
                       "--> Host [web1] propagation was successfully ended.\n" +
                       HostHeader("web2") +
                       "--> Retrieving host [web2] current properties.\n"
                       "--> Saving host [web2] new properties:\n"
                       " + web2:  saving rules.\n"
                       "\n"
                       "--> Host [web2] propagation was successfully ended.\n" +
                       Closing(true, true));
    EXPECT_FALSE(first.connected);
    EXPECT_TRUE(second.connected);
    EXPECT_FALSE(source_.connected);
}

TEST_F(PropagationRunTest, MissingCredentialsSkipOrPromptWithoutAskingForCredentials) {
    FakeHost bare("bare"), next("next", true);
    bare.stored.password.clear();
    std::string missing =
        "--> Host [bare] has missing credentials.\n"
        "--> Host [bare] has missing credentials.\nAlternate credentials were not supplied.\n";
    std::string log = Body(Run({&bare, &next}));
    EXPECT_NE(log.find(missing + "\nUser chose to skip on error - skipping to next host...\n" +
                       HostHeader("next")),
              std::string::npos)
        << log;
    EXPECT_EQ(log.substr(log.size() - Closing(true, false).size()), Closing(true, false));

    page_.log.clear();
    choices_.policy = kPolicyPrompt;
    page_.answers = {IDIGNORE};
    log = Body(Run({&bare, &next}));
    EXPECT_NE(log.find(missing + "\nUser chose to prompt for further handling on error.\n"),
              std::string::npos)
        << log;
    ASSERT_EQ(page_.asked.size(), 1u);
    EXPECT_EQ(page_.asked[0],
              "Host [bare] has missing credentials.\nAlternate credentials were not supplied.\n");
    // The box is shown with the capture off; the operator was not asked
    // for credentials.
    EXPECT_EQ(page_.captureWhileAsked, std::vector<int>{0});
    EXPECT_EQ(std::count(bare.calls.begin(), bare.calls.end(), "prompt"), 0);
}

TEST_F(PropagationRunTest, AlternateCredentialsAreTriedInTurnThenThePrompt) {
    choices_.alternate1 = {"alt1", "pw1", "", 0, 0, 2837};
    choices_.alternate2 = {"alt2", "pw2", "", 0, 0, 2837};
    FakeHost host("h");
    host.acceptedUsers = {"alt2"};
    std::string log = Body(Run({&host}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"node", "connect admin", "connect alt1",
                                                    "connect alt2", "components", "properties",
                                                    "save", "delete", "disconnect"}));
    EXPECT_NE(log.find("--> Connecting to host [h] using 1st alternate credentials\n--> Error in "
                       "connecting to host [h] using saved and 1st alternate credentials.\nthe "
                       "host did not answer\n--> Connecting to host [h] using 2nd alternate "
                       "credentials\n"),
              std::string::npos)
        << log;

    // Nothing stored, no set works: under Prompt the operator connects.
    page_.log.clear();
    choices_.policy = kPolicyPrompt;
    choices_.alternate2 = {};
    FakeHost prompted("p");
    prompted.stored = {};
    prompted.acceptedUsers.clear();
    prompted.promptConnects = true;
    log = Body(Run({&prompted}));
    EXPECT_NE(log.find("2nd alternate credentials were not supplied.\n--> Trying to connect by "
                       "using user prompt...\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("--> Host [p] propagation was successfully ended.\n"), std::string::npos);
    EXPECT_TRUE(page_.asked.empty());
}

TEST_F(PropagationRunTest, RetryProcessesTheHostAgainAndAbortEndsTheRun) {
    choices_.policy = kPolicyPrompt;
    page_.answers = {IDRETRY, IDABORT};
    FakeHost host("h"), never("never");
    host.saves = {false, false};
    std::string log = Body(Run({&host, &never}));
    // Header, failed save, header again, failed save, abort.
    size_t first = log.find(HostHeader("h"));
    size_t again = log.find(HostHeader("h"), first + 1);
    ASSERT_NE(again, std::string::npos) << log;
    EXPECT_NE(log.find("--> h:  error in saving rules.\n--> Error in saving host [h] "
                       "properties.\nthe host did not answer\nUser chose to prompt"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("never"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - Closing(false, false).size()), Closing(false, false));
    EXPECT_FALSE(host.connected);

    // A retried save that then succeeds ends the host well.
    page_.log.clear();
    page_.answers = {IDRETRY};
    FakeHost flaky("f");
    flaky.saves = {false, true};
    log = Body(Run({&flaky}));
    EXPECT_EQ(log.substr(log.size() - Closing(true, false).size()), Closing(true, false));
}

TEST_F(PropagationRunTest, TheAbortPolicyStopsAtTheFirstFailure) {
    choices_.policy = kPolicyAbort;
    FakeHost broken("b"), never("never");
    broken.componentsOk = false;
    std::string log = Body(Run({&broken, &never}));
    EXPECT_NE(log.find("--> Error in retrieving host [b] components.\nthe host did not answer\n"
                       "User chose to abort on error - aborting...\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(broken.calls.back(), "disconnect");
    EXPECT_EQ(log.find("never"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - Closing(false, false).size()), Closing(false, false));
}

TEST_F(PropagationRunTest, AStopBetweenStepsDisconnectsAndEndsWithoutTheEndLine) {
    FakeHost host("h"), never("never");
    // Checks: before the host, after the connect, after the connection.
    page_.stopAtCheck = 3;
    std::string log = Body(Run({&host, &never}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"node", "connect admin", "disconnect"}));
    EXPECT_EQ(log.find("never"), std::string::npos);
    EXPECT_EQ(log.find("End of hosts propagation list"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - Closing(false, false).size()), Closing(false, false));
}

TEST_F(PropagationRunTest, TheSourcesReconnectionFailedOrCancelledEndsTheRun) {
    source_.connected = false;
    page_.reconnects = false;
    page_.reconnectError = "no route to abc";
    FakeHost host("h");
    EXPECT_EQ(Body(Run({&host})),
              "--> Selected host [abc] is disconnected.Reconnecting...\n"
              "--> Error in connecting to selected host [abc].\nno route to abc\n");
    EXPECT_TRUE(host.calls.empty());

    page_.log.clear();
    page_.reconnectError.clear();
    err_clear_error_stack();
    EXPECT_EQ(Body(Run({&host})),
              "--> Selected host [abc] is disconnected.Reconnecting...\n"
              "--> Connecting to selected host [abc] was canceled by user.\n");
}

TEST_F(PropagationRunTest, ACapturedMessageIsTheErrorDetail) {
    // What a page's box would have said while the capture was on.
    struct Capturing : FakeHost {
        using FakeHost::FakeHost;
        BOOL GetProperties() override {
            g_consoleGlobals.lastMessage = "Rules file is locked.";
            return FALSE;
        }
    } locked("locked", true);
    std::string log = Body(Run({&locked}));
    EXPECT_NE(log.find("--> Error in retrieving host [locked] properties.\nRules file is locked.\n"
                       "User chose to skip"),
              std::string::npos)
        << log;
    EXPECT_TRUE(g_consoleGlobals.lastMessage.empty());
}

}  // namespace
