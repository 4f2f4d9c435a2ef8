// Detail buffers as the connection server answers a job's get-job request:
// the job file's fields and the scheduler's query fields of the job in one
// cf text, written through a handle bound to both key tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "plantables.h"

namespace detail_fixture {

// Every setter writes one field by its numeric key and returns the buffer, so calls chain. A
// refused write is a non-fatal expectation that prints the key, and the chain goes on with the
// remaining fields.
class DetailBuffer {
  public:
    DetailBuffer() {
        EXPECT_TRUE(conf_allocate_handle(&handle_));
        // Both tables must be bound before the first setter runs, since a field is found by its
        // number in them.
        EXPECT_TRUE(conf_set_table(handle_, keytables_get_job_cf_table(),
                                   keytables_get_job_cf_keys_number()));
        EXPECT_TRUE(conf_set_table(handle_, get_query_fields_table(), get_Num_QueryFields()));
    }
    ~DetailBuffer() { conf_free_handle(&handle_); }
    // The buffer owns its handle; a copy would hold the same pointer and both destructors would
    // free it.
    DetailBuffer(const DetailBuffer&) = delete;
    DetailBuffer& operator=(const DetailBuffer&) = delete;

    DetailBuffer& Int(int32_t key, int32_t value) {
        EXPECT_TRUE(conf_set_int_field_by_const(handle_, key, value)) << key;
        return *this;
    }
    DetailBuffer& Bool(int32_t key, bool value) {
        EXPECT_TRUE(conf_set_bool_field_by_const(handle_, key, value ? 1 : 0)) << key;
        return *this;
    }
    DetailBuffer& Text(int32_t key, const std::string& value) {
        EXPECT_TRUE(conf_set_string_field_by_const(handle_, key, value.c_str())) << key;
        return *this;
    }
    DetailBuffer& Lines(int32_t key, const std::vector<std::string>& values) {
        // The call takes a null-terminated pointer array, so {"a", "b"} becomes three pointers,
        // the last null, and an empty vector becomes just the null. The pointers borrow the
        // strings in `values`, which outlive the call.
        std::vector<char*> list;
        for (const std::string& value : values) list.push_back(const_cast<char*>(value.c_str()));
        list.push_back(nullptr);
        EXPECT_TRUE(conf_set_ml_string_field_by_const(handle_, key, list.data(), nullptr)) << key;
        return *this;
    }
    // Taken by value because the call wants a non-const array. The count is passed along, so a
    // zero among the values ends nothing.
    DetailBuffer& Numbers(int32_t key, std::vector<int32_t> values) {
        EXPECT_TRUE(conf_set_ml_int_field_by_const(handle_, key, values.data(),
                                                   static_cast<int32_t>(values.size()), nullptr))
            << key;
        return *this;
    }
    // Takes decimal text, so a count beyond the int32_t range can be set. The temporary number is
    // freed even when an expectation fails, as those do not return.
    DetailBuffer& Large(int32_t key, const char* decimal) {
        cvbn* count = cvbn_allocate_handle();
        EXPECT_TRUE(cvbn_fromasc(count, decimal));
        EXPECT_TRUE(conf_set_big_int_field_by_const(handle_, key, count)) << key;
        cvbn_free_handle(count);
        return *this;
    }
    // The cf text, as the server sends it.
    std::string Text() const {
        char* buffer = nullptr;
        int length = 0;
        EXPECT_TRUE(conf_write_buffer(handle_, &buffer, &length));
        // A null buffer gives an empty string, because building a std::string from null is
        // undefined. The text is copied here, before the buffer is freed.
        std::string text(buffer != nullptr ? buffer : "", buffer != nullptr ? length : 0);
        conf_free_buffer(&buffer);
        return text;
    }

  private:
    conf_handle* handle_ = nullptr;
};

// Keys the fixtures set.
enum Key : int32_t {
    // The enum is unscoped, so its names convert by themselves to the int32_t key of the setters.
    kIsUpload = 51,
    kRemoteNode = 54,
    kTargetDir = 55,
    kLogic = 60,
    kUseExpressTransfer = 107,
    kUnicastEngine = 108,
    kPreLocalCommand = 201,
    kPreRemoteParameter = 204,
    kPostLocalCommand = 251,
    kPostRemoteParameter = 254,
    kRemoteOs = 362,
    kStreamStates = 365,
    kFilesPerStream = 367,
    kCopiedFilesPerStream = 368,
    kFailedFilesPerStream = 369,
    kTransferredFiles = 371,
    kFailedFiles = 375,
    kStage = 402,
    kTransferSubStage = 403,
    kName = 502,
    kDescription = 503,
    kSourceFilesToReplicate = 552,
    kBytesTransferred = 704,
    kExistingReports = 801,
    kTransferReports = 802,
    kActualStreams = 1063,
    kAccumulatedDeleted = 1064,
    kRecordMessage = 1162,
    kRecordStartTime = 1163,
    kRecordEndTime = 1164,
    kRecordFileIndex = 1165,
    kRecordFileTotal = 1166,
    kSchedulerState = 10103,
    kNextSchedule = 10503,
    kRetries = 10504,
    kExitMessage = 10706,
    kApplicationType = 10708,
};

}  // namespace detail_fixture
