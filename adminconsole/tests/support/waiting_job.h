// A job of the road's user that the test stage runs until the test lets it
// go on (a "go" file in its working folder): the administration wizards'
// road tests change its files while it runs.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "api_server.h"
#include "baselib.h"
#include "controller_road.h"
#include "plantables.h"

namespace consoletest {

// Submits the job through `api` as the road's user: its id, or empty (and
// the test failed) when it could not be submitted.
inline std::string SubmitWaitingJob(hubtest::ControllerRoad& road, sa_session* api) {
    std::string dir = road.sched_root.sched_root() + "/tmp/submit";
    mkdir(dir.c_str(), 0755);
    const passwd* account = getpwnam(road.user.name().c_str());
    if (account == nullptr || chown(dir.c_str(), account->pw_uid, account->pw_gid) != 0) {
        ADD_FAILURE() << "the submit folder cannot be given to " << road.user.name();
        return "";
    }
    vxtest::JobSpec spec;
    spec.user = road.user.name();
    spec.password = hubtest::TestUser::kPassword;
    spec.application = VX_TEST_STAGE;
    spec.parameters = "wait-go 3";
    std::string text = vxtest::job_file_text(spec);
    char id[32] = "";
    if (!sa_submit(api, text.c_str(), static_cast<int32_t>(text.size()), dir.c_str(), id,
                   sizeof id, 0)) {
        ADD_FAILURE() << err_get_error_msg();
        return "";
    }
    return id;
}

}  // namespace consoletest
