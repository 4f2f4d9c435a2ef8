// A job's filter between its old, new and editor forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"

namespace {

using Texts = std::vector<std::string>;

Texts texts_of(char* const* list) {
    Texts out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

class Job {
  public:
    explicit Job(const char* text) {
        conf_allocate_handle(&handle_);
        conf_set_table(handle_, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        EXPECT_EQ(conf_read_buffer_to_handle(handle_, text), 1) << err_get_error_msg();
    }
    ~Job() { conf_free_handle(&handle_); }
    operator conf_handle*() const { return handle_; }
    std::string text(int32_t constant) const {
        char* value = nullptr;
        conf_get_string_field_by_const(handle_, constant, &value);
        return value ? value : "";
    }
    int32_t number(int32_t constant) const {
        int32_t value = -1;
        conf_get_int_field_by_const(handle_, constant, &value);
        return value;
    }
    int32_t flag(int32_t constant) const {
        int32_t value = -1;
        conf_get_bool_field_by_const(handle_, constant, &value);
        return value;
    }
    Texts list(int32_t constant) const {
        char** value = nullptr;
        conf_get_ml_string_field_by_const(handle_, constant, &value);
        return texts_of(value);
    }
    void set_list(int32_t constant, Texts items) {
        std::vector<char*> pointers;
        for (std::string& item : items) pointers.push_back(item.data());
        pointers.push_back(nullptr);
        conf_set_ml_string_field_by_const(handle_, constant, pointers.data(), nullptr);
    }

  private:
    conf_handle* handle_ = nullptr;
};

constexpr const char* kOldDownload =
    "[Replication]\nIsUpload=FALSE\nTarget dir=/t\nSource dir=C:\\s\nFile specs=sub/*.c\n"
    "Recursive=TRUE\n"
    "All Files=TRUE\n";

TEST(FilterForms, EachDirectionLeavesAFilterAlreadyInItsForm) {
    Job old_job(kOldDownload);
    old_job.set_list(171, {"kept"});
    old_job.set_list(172, {""});
    int gentle = -1;
    char** gentle_list = nullptr;
    ASSERT_EQ(convert_new_to_old_filter(old_job, &gentle, &gentle_list), 1);
    EXPECT_EQ(old_job.text(53), "sub/*.c");
    EXPECT_EQ(old_job.list(171), Texts{"kept"});
    EXPECT_EQ(gentle, 0);

    Job new_job("[Replication]\nFile specs=left\n");
    conf_set_int_field_by_const(new_job, 175, 1);
    ASSERT_EQ(convert_old_to_new_filter(new_job), 1);
    EXPECT_EQ(new_job.text(53), "left");
    EXPECT_EQ(new_job.number(175), 1);
}

TEST(FilterForms, OldToNewAndBack) {
    Job job(kOldDownload);
    job.set_list(62, {"*.tmp"});
    ASSERT_EQ(convert_old_to_new_filter(job), 1) << err_get_error_msg();
    EXPECT_EQ(job.number(175), 1);
    EXPECT_EQ(job.text(53), "");
    EXPECT_EQ(job.flag(58), 0);
    EXPECT_EQ(job.flag(56), 0);
    EXPECT_EQ(job.list(62), Texts{});
    EXPECT_EQ(job.list(171), (Texts{"", ""})) << "all files, recursively";
    EXPECT_EQ(job.list(172), (Texts{"*", "*/"}));
    EXPECT_EQ(job.list(173), (Texts{"*.tmp", "*.tmp/"}));

    int gentle = -1;
    char** gentle_list = nullptr;
    ASSERT_EQ(convert_new_to_old_filter(job, &gentle, &gentle_list), 1) << err_get_error_msg();
    ml_free(gentle_list);
    EXPECT_EQ(job.number(175), 0);
    EXPECT_EQ(job.text(53), "*");
    EXPECT_EQ(job.flag(56), 1);
    EXPECT_EQ(job.flag(58), 0) << "\"All Files\" is never written back";
    EXPECT_EQ(job.list(62), Texts{"*.tmp"});
    for (int32_t constant : {171, 172, 173, 174}) EXPECT_EQ(job.list(constant), Texts{});
}

TEST(FilterForms, SeparatorFollowsTheControllerSide) {
    const struct {
        int upload;
        Texts non_recursive, recursive;
    } cases[] = {
        // A download's controller side is its target "/t": "/" separates.
        {0, {"sub/", "sub/", "sub/"}, {"*.c", "", "*/"}},
        // An upload's is its source "C:\s", a Linux folder of that name:
        // "/" separates there too.
        {1, {"sub/", "sub/", "sub/"}, {"*.c", "", "*/"}},
    };
    for (const auto& c : cases) {
        Job job(kOldDownload);
        conf_set_bool_field_by_const(job, 51, c.upload);
        conf_set_bool_field_by_const(job, 58, 0);
        ASSERT_EQ(convert_old_to_new_filter(job), 1) << err_get_error_msg();
        EXPECT_EQ(job.list(171), c.non_recursive) << c.upload;
        EXPECT_EQ(job.list(172), c.recursive) << c.upload;
    }
}

// A job kept on a NAS share has no controller folder; its "\" are still
// bytes of the names excluded.
TEST(FilterForms, BackslashesStayBytesOfTheNames) {
    Job job("[Replication]\nIsUpload=TRUE\nSource dir=\nTarget dir=/t\nAll Files=TRUE\n");
    job.set_list(62, {"a\\b"});
    job.set_list(63, {"k\\l"});
    ASSERT_EQ(convert_old_to_new_filter(job), 1) << err_get_error_msg();
    EXPECT_EQ(job.list(173), (Texts{"a\\b", "a\\b/", "", ""}));
    EXPECT_EQ(job.list(174), (Texts{"", "", "k\\l", "k\\l/"}));
}

TEST(FilterForms, NewToOldWithoutIncludesKeepsTheOldIncludeKeys) {
    Job job("[Replication]\nIsUpload=FALSE\nTarget dir=/t\nFile specs=x\nRecursive=TRUE\n");
    conf_set_int_field_by_const(job, 175, 1);
    job.set_list(173, {"*.o", "*.o/"});
    job.set_list(174, {"", ""});
    int gentle = 0;
    char** gentle_list = nullptr;
    ASSERT_EQ(convert_new_to_old_filter(job, &gentle, &gentle_list), 1) << err_get_error_msg();
    ml_free(gentle_list);
    EXPECT_EQ(job.text(53), "x");
    EXPECT_EQ(job.flag(56), 1);
    EXPECT_EQ(job.list(62), Texts{"*.o"});
}

struct Record {
    std::string non_recursive, recursive;
    int files, dirs;
    bool operator==(const Record&) const = default;
};

std::vector<Record> records_of(api_filter_spec* const* list) {
    std::vector<Record> out;
    for (; *list != nullptr; ++list)
        out.push_back({(*list)->non_recursive, (*list)->recursive, (*list)->files, (*list)->dirs});
    return out;
}

TEST(ApiFilter, BasicSpecificationsBecomeRecordsAndBack) {
    const struct {
        Texts non_recursive, recursive;
        std::vector<Record> records;
    } cases[] = {
        {{"dir", "dir\\"}, {"", ""}, {{"dir", "", 1, 1}}},
        {{"a\\"}, {"b/"}, {{"a\\", "b", 0, 1}}},
        {{"x", "y", "x"}, {"", "", ""}, {{"x", "", 1, 0}, {"y", "", 1, 0}}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        Texts first = c.non_recursive, second = c.recursive;
        std::vector<char*> nr, r;
        for (auto& t : first) nr.push_back(t.data());
        for (auto& t : second) r.push_back(t.data());
        nr.push_back(nullptr);
        r.push_back(nullptr);
        api_filter_spec** list = nullptr;
        ASSERT_EQ(basic_filter_to_api_filter(nr.data(), r.data(), &list), 1);
        EXPECT_EQ(records_of(list), c.records);
        free_api_filter_list(&list);
        EXPECT_EQ(list, nullptr);
    }
    api_filter_spec** none = nullptr;
    free_api_filter_list(&none);  // a NULL list is ignored
    free_api_filter_list(nullptr);
}

TEST(ApiFilter, RecordsBecomeOneSpecificationPerFlag) {
    char dir[] = "dir\\\\", empty[] = "", base[] = "base", sub[] = "sub\\";
    api_filter_spec both{dir, empty, 1, 1};
    api_filter_spec nested{base, sub, 1, 1};
    api_filter_spec* list[] = {&both, &nested, nullptr};
    char** non_recursive = nullptr;
    char** recursive = nullptr;
    ASSERT_EQ(api_filter_to_basic_filter(list, &non_recursive, &recursive, '\\'), 1);
    EXPECT_EQ(texts_of(non_recursive), (Texts{"dir", "dir\\", "base", "base"}));
    EXPECT_EQ(texts_of(recursive), (Texts{"", "", "sub", "sub\\"}));
    ml_free(non_recursive);
    ml_free(recursive);
    EXPECT_EQ(api_filter_to_basic_filter(nullptr, &non_recursive, &recursive, '\\'), 0);
}

}  // namespace
