// A job's fields as text or XML and a job list as one XML document; every
// document written is parsed back with libxml2.
#include <gmock/gmock.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>

#include "query_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

// The names of the root's element children, or "not well-formed".
std::vector<std::string> parsed(const std::string& text, std::string* root_name = nullptr) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "list.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return {"not well-formed"};
    std::vector<std::string> children;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root_name != nullptr) *root_name = reinterpret_cast<const char*>(root->name);
    for (xmlNodePtr node = root->children; node != nullptr; node = node->next)
        if (node->type == XML_ELEMENT_NODE)
            children.emplace_back(reinterpret_cast<const char*>(node->name));
    xmlFreeDoc(doc);
    return children;
}

class Xml : public QueryTest {
  protected:
    void fetch(int count) {
        for (int i = 0; i < count; ++i)
            jobs_.push_back(replication_job(std::to_string(20 + i), "a<b>&c " + std::to_string(i)));
        serve_jobs(hub_, &jobs_);
        session_ = connect(hub_);
        ASSERT_EQ(qmt_init_query_definition(0, nullptr, nullptr, nullptr, &definition_),
                  QMT_API_SUCCESS);
        ASSERT_EQ(qmt_get_jobs_list(definition_, QMT_QUERY_FULL, &list_, session_), QMT_API_SUCCESS)
            << error();
    }
    std::string list_text() {
        char* text = nullptr;
        int length = 0;
        EXPECT_EQ(jobctl_get_jobs_list_to_XML_buffer(list_, &text, &length), 1) << error();
        return text != nullptr ? std::string(text, static_cast<size_t>(length)) : "";
    }

    nltest::FakeHub hub_;
    std::vector<FakeJob> jobs_;
};

TEST_F(Xml, AListIsOneDocumentWhereverTheWalkStood) {
    fetch(3);
    std::string first = list_text();
    std::string root;
    EXPECT_EQ(parsed(first, &root), std::vector<std::string>(3, "JOB")) << first;
    EXPECT_EQ(root, "Jobs_List_Root");
    EXPECT_EQ(first.rfind("</Jobs_List_Root>\n"), first.size() - 18);
    EXPECT_THAT(first, Not(HasSubstr("<?xml")));
    EXPECT_THAT(first, HasSubstr("a&lt;b&gt;&amp;c 2"));

    // Part-way through a walk, the next document is the same whole list.
    job_info* job = nullptr;
    char* id = nullptr;
    int type = 0;
    int at_end = 0;
    ASSERT_EQ(qmt_get_next_job_info(list_, &job, &id, &type, &at_end), QMT_API_SUCCESS);
    EXPECT_EQ(list_text(), first);

    // A job written alone afterwards is a whole document of its own again.
    char* text = nullptr;
    int length = 0;
    ASSERT_EQ(qmt_get_job_info_to_XML_buffer(list_->current, &text, &length, nullptr, 0),
              QMT_API_SUCCESS);
    std::string alone(text, static_cast<size_t>(length));
    EXPECT_THAT(alone, HasSubstr("<?xml"));
    EXPECT_EQ(parsed(alone, &root).empty(), false);
    EXPECT_EQ(root, "Configuration_XML_Root");

    FILE* stream = tmpfile();
    ASSERT_EQ(qmt_write_jobs_list_to_XML_user_stream(list_, stream), QMT_API_SUCCESS);
    rewind(stream);
    std::string streamed(first.size() + 16, '\0');
    streamed.resize(fread(streamed.data(), 1, streamed.size(), stream));
    fclose(stream);
    EXPECT_EQ(streamed, first);
}

TEST_F(Xml, AnEmptyListHandsOutNothingAndMissingArgumentsAreNamed) {
    fetch(0);
    char marker[] = "kept";
    char* text = marker;
    int length = 4;
    EXPECT_EQ(jobctl_get_jobs_list_to_XML_buffer(list_, &text, &length), 1);
    EXPECT_EQ(text, marker);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(qmt_get_jobs_list_to_XML_buffer(list_, &text, nullptr), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("user: buffer size"));
    EXPECT_EQ(qmt_write_jobs_list_to_XML_user_stream(list_, nullptr), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("user: stream"));
}

TEST_F(Xml, WantedFieldsChooseWhatIsWritten) {
    fetch(1);
    job_info* job = nullptr;
    char* id = nullptr;
    int type = 0;
    int at_end = 0;
    ASSERT_EQ(qmt_get_next_job_info(list_, &job, &id, &type, &at_end), QMT_API_SUCCESS);
    char* text = nullptr;
    int length = 0;
    // 2165 the job's name, 2001 its source; 502 the scheduler's state.
    const int both[] = {502, 2165};
    ASSERT_EQ(jobctl_write_job_details(job, &text, &length, both, 2), 1) << err_get_error_msg();
    std::string chosen(text, static_cast<size_t>(length));
    EXPECT_THAT(chosen, HasSubstr("Replication Name=a<b>&c 0"));
    EXPECT_THAT(chosen, Not(HasSubstr("Source dir")));
    EXPECT_THAT(chosen, HasSubstr("[Job State]\nState=2\n")) << chosen;

    const int first_only[] = {2165, 0, 2001};
    ASSERT_EQ(jobctl_get_job_info_to_XML_buffer(job, &text, &length, first_only, 3), 1);
    std::string xml(text, static_cast<size_t>(length));
    EXPECT_THAT(parsed(xml), Not(::testing::Contains("not well-formed"))) << xml;
    EXPECT_THAT(xml, Not(HasSubstr("Source"))) << "the 0 ends the wanted fields";
    EXPECT_THAT(xml, HasSubstr("a&lt;b&gt;&amp;c 0"));

    // After the XML writing, the plain writing is text again.
    ASSERT_EQ(jobctl_write_job_details(job, &text, &length, nullptr, 0), 1);
    EXPECT_THAT(std::string(text, static_cast<size_t>(length)),
                HasSubstr("Replication Name=a<b>&c 0"));
}

}  // namespace
}  // namespace jctest
