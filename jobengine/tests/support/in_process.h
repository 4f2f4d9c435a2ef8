// In-process tests of the core: a job fixture whose directory is the run's
// job directory, with the process state of the previous test forgotten.
#pragma once

#include <gtest/gtest.h>
#include <keytables.h>

#include "job_fixture.h"
#include "jobengine.h"

namespace jobtest {

class InProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installation names are cached per thread: this test has its own.
        keytables_names_clean();
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_unique_id("job17");
        job_.save();
    }
    void TearDown() override { jobengine_reset_process_state(); }

    // The operations of the transfer stage that stage 0 needs, as doubles.
    static void qualifiers_succeed() {
        jobengine_stage_ops* ops = jobengine_get_stage_ops();
        ops->set_default_qualifiers = [](conf_handle*) { return 1; };
        ops->zlane_interface = [](conf_handle*) { return 1; };
    }

    JobFixture job_;
};

}  // namespace jobtest
