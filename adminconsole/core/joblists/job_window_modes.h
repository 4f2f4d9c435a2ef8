// What a job window thread does: the modes the job lists, the details
// windows and the definition windows pass to the thread they start. A
// distribution's form of 129 to 136 is the value plus 13; of 153 and 154 it
// is 155 and 156. 132, 145 and 152 have no name.
#pragma once

enum JobWindowMode : int {
    JOB_VIEW = 129,
    JOB_CONTAINER = 130,
    JOB_TEMPLATE = 131,
    JOB_RESUBMIT = 133,
    JOB_RESUBMIT_REGULAR = 134,
    JOB_SUBMIT_INSTANCE = 135,
    JOB_REGULAR = 136,
    JOB_WIZARD = 137,
    JOB_DETAIL = 138,
    JOB_REPORT = 139,
    JOB_REPORT_EXECUTIVE_SUMMARY = 140,
    JOB_DISTRIBUTION_PROP = 141,
    DISTRIBUTION_VIEW = 142,
    DISTRIBUTION_CONTAINER = 143,
    DISTRIBUTION_TEMPLATE = 144,
    DISTRIBUTION_RESUBMIT = 146,
    DISTRIBUTION_RESUBMIT_REGULAR = 147,
    DISTRIBUTION_SUBMIT_INSTANCE = 148,
    DISTRIBUTION_REGULAR = 149,
    DISTRIBUTION_DEFAULT = 150,
    DISTRIBUTION_DETAIL = 151,
    ROLLBACK_JOB_VIEW = 153,
    ROLLBACK_JOB_SUBMIT = 154,
    ROLLBACK_DISTRIBUTION_VIEW = 155,
    ROLLBACK_DISTRIBUTION_SUBMIT = 156,
};
