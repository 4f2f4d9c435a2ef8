// The C API's job families against what they are built on, all against the
// client library's scripted server on loopback:
// - walking 1,000 replication jobs at the full level against reading the
//   same two texts per job into configuration handles (goal: 1.5 times);
// - a cached walk over 1,000 unchanged jobs against a converted walk
//   (at most 10 per cent of it);
// - a get by API constant against the configuration getter on the same
//   handle (1.2 times);
// - merging a submit line of 60 qualifiers against parsing it (3 times);
// - "submit -silent" through jobctl_do_command against nodelink_submit of
//   the same rendered definition (1.3 times);
// - qmt_get_job_basic_info against the same query, walk and read written
//   by hand (1.1 times);
// - "show -query=full" of 1,000 jobs into a file against walking them and
//   calling the printers directly (1.2 times);
// - a list of 1,000 like jobs as one XML document in a buffer against
//   rendering each job's fields as XML alone (1.2 times, one allocation);
// - a performance answer of 10,000 samples against splitting the same text
//   into a string list (1.5 times).
//
//   build/bench/jobctl_jobs_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "jobctl_command_table.h"
#include "jobctl_definition.h"
#include "jobctl_print.h"
#include "plantables.h"
#include "query_fixture.h"

namespace {

constexpr int kJobs = 1000;

nltest::FakeHub::Options unrecorded() {
    nltest::FakeHub::Options options;
    options.record = false;
    return options;
}

struct Env {
    Env() : dir("jobctl-jobs") {
        setenv("VX_REGISTRY_DIR", (dir.path() + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (dir.path() + "/run").c_str(), 1);
        root = dir.path() + "/root";
        for (const char* sub : {"/config/SSL", "/temp", "/console/preferences"})
            std::filesystem::create_directories(root + sub);
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        vxtest::write_file(root + "/console/preferences/preferences.cf",
                           "[Location]\nDefaults location=0\nTemplate location=0\n");
        vxtest::write_file(root + "/console/preferences/defaults.cf", "[ID]\n");
        nodelink_init();
        sink = std::fopen("/dev/null", "we");
        for (int i = 0; i < kJobs; ++i)
            jobs.push_back(
                jctest::replication_job(std::to_string(1000 + i), "job" + std::to_string(i)));
        jctest::serve_jobs(hub, &jobs);
        hub.on(1, 130, [](const nltest::Request&, nltest::Answer& a) {
            a.success().code(200).s(300, "77");
        });
        jobctl_allocate_session(&session, 2);
        jobctl_set_credentials(session, "127.0.0.1", "u", "p", nullptr, nullptr, 0, hub.port(), 0);
        jobctl_connect(session);
    }
    ~Env() {
        jobctl_disconnect(session);
        jobctl_free_session(&session);
        std::fclose(sink);
    }

    vxbench::ScratchDir dir;
    std::string root;
    FILE* sink = nullptr;
    nltest::FakeHub hub{unrecorded()};
    std::vector<jctest::FakeJob> jobs;
    session_handle session = nullptr;
};

Env& env() {
    static Env instance;
    return instance;
}

// A list of every job at the level, fetched once.
job_list* fetched_list(int level, query_definition** definition) {
    *definition = nullptr;
    job_list* list = nullptr;
    jobctl_init_query_defenition(0, 1, nullptr, nullptr, "", "", definition);
    if (!jobctl_get_jobs_list(*definition, level, &list, env().session)) return nullptr;
    return list;
}

int walk(job_list* list) {
    jobctl_restart_query_context(list);
    int walked = 0;
    int type = 0;
    int at_end = 0;
    while (jobctl_read_next_job_info(list, &type, &at_end) && !at_end) ++walked;
    return walked;
}

void BM_WalkFullLevel(benchmark::State& state) {
    query_definition* definition = nullptr;
    job_list* list = fetched_list(QMT_QUERY_FULL, &definition);
    if (list == nullptr) state.SkipWithError(err_get_error_msg());
    for (auto _ : state)
        if (list != nullptr && walk(list) != kJobs) state.SkipWithError("short walk");
    jobctl_free_job_list(list);
    jobctl_free_query_definition(definition);
}
BENCHMARK(BM_WalkFullLevel);

// A replication job file handle and a scheduler record handle.
struct JobHandles {
    conf_handle* job = nullptr;
    conf_handle* sched = nullptr;
    JobHandles() {
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_allocate_handle(&sched);
        conf_set_table(sched, get_query_fields_table(), get_Num_QueryFields());
    }
    ~JobHandles() {
        conf_free_handle(&job);
        conf_free_handle(&sched);
    }
};

void BM_ReadTextsIntoHandles(benchmark::State& state) {
    JobHandles handles;
    conf_handle* job = handles.job;
    conf_handle* sched = handles.sched;
    std::vector<std::string> job_texts;
    std::vector<std::string> sched_texts;
    for (const jctest::FakeJob& fake : env().jobs) {
        job_texts.push_back(fake.job_text + "\xFF");
        sched_texts.push_back(fake.sched_text + "\xFF");
    }
    for (auto _ : state)
        for (int i = 0; i < kJobs; ++i) {
            conf_read_buffer_to_handle(job, job_texts[static_cast<size_t>(i)].c_str());
            conf_read_buffer_to_handle(sched, sched_texts[static_cast<size_t>(i)].c_str());
        }
}
BENCHMARK(BM_ReadTextsIntoHandles);

// The walk over a refreshed answer in which no job changed.
void unchanged_walk(benchmark::State& state, bool cached) {
    query_definition* definition = nullptr;
    job_list* list = fetched_list(QMT_QUERY_FULL, &definition);
    for (jctest::FakeJob& job : env().jobs) job.vx_change = job.sched_change = 0;
    if (list == nullptr || !jobctl_update_jobs_list(&list))
        state.SkipWithError(err_get_error_msg());
    if (list != nullptr) jobctl_set_cached_query_context(list, cached ? 1 : 0);
    for (auto _ : state) benchmark::DoNotOptimize(list != nullptr ? walk(list) : 0);
    for (jctest::FakeJob& job : env().jobs) job.vx_change = job.sched_change = 3;
    jobctl_free_job_list(list);
    jobctl_free_query_definition(definition);
}

void BM_CachedWalkUnchanged(benchmark::State& state) {
    unchanged_walk(state, true);
}
BENCHMARK(BM_CachedWalkUnchanged);

void BM_ConvertedWalkUnchanged(benchmark::State& state) {
    unchanged_walk(state, false);
}
BENCHMARK(BM_ConvertedWalkUnchanged);

// A handle of the first job.
struct OneHandle {
    query_definition* definition = nullptr;
    job_list* list = nullptr;
    job_info* handle = nullptr;
    OneHandle() {
        list = fetched_list(QMT_QUERY_FULL, &definition);
        int type = 0;
        int at_end = 0;
        if (list != nullptr && jobctl_read_next_job_info(list, &type, &at_end) && !at_end)
            handle = list->current;
    }
    ~OneHandle() {
        jobctl_free_job_list(list);
        jobctl_free_query_definition(definition);
    }
};

constexpr int kDescription = 2166;

void BM_GetByApiConstant(benchmark::State& state) {
    OneHandle one;
    char* value = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            jobctl_get_string_value_by_api_const(one.handle, kDescription, &value));
}
BENCHMARK(BM_GetByApiConstant);

void BM_ConfGetter(benchmark::State& state) {
    OneHandle one;
    char* value = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            conf_get_string_field_by_const(one.handle->api_converted_cf, kDescription, &value));
}
BENCHMARK(BM_ConfGetter);

// "submit" with 60 qualifiers.
std::string submit_line() {
    std::string line =
        "submit -silent -satellite=target -user=u -password=p -source_directory=/s "
        "-target_directory=/t -name=nightly -description=\"night run\" -logic=mirror "
        "-tree_recurse -all_files -compare_after_transfer -overwrite_after_completion "
        "-file_time_tolerance=2 -max_retries=3 -base_interval=10 -retry_factor=2 "
        "-max_interval=60 -report_style=summary -transfer_streams=4 -connect_timeout=30 "
        "-send_timeout=30 -receive_timeout=30 -compression=normal -bandwidth_style=none "
        "-file_replace_option=source_file_newer -ignore_hidden -links=link -dir_links=link "
        "-abort_on_transfer_error -abort_on_delete_error -continue_on_empty_source "
        "-priority=5 -max_archived_instances=3 -run_option=immediate -depth_limit=20 "
        "-differential_transfer -differential_min_size=1024 -use_snapshot_compression "
        "-copy_dir_permissions_on_creation -follow_links -ssl -port=2838 -wan_port=2839 "
        "-purge_on_success=7 -purge_on_error=7 -purge_on_abort=7 -post_command_timeout=60 "
        "-pre_command_timeout=60 -pre_controller_command=/bin/true "
        "-post_controller_command=/bin/true -exclude=(*.tmp,*.bak) -minimal_purge_age=1 "
        "-max_transfer_age=30 -use_max_transfer_age -reduce_controller_snapshot_resources=1 "
        "-reduce_satellite_snapshot_resources=1 -ignore_attribute_changes";
    return line;
}

void parse(const std::string& line) {
    cli_init();
    cli_set_parse_mode(1);
    cli_set_command_table(command_table(), VERB_COUNT);
    if (!cli_dcl_parse(line.c_str())) std::abort();
}

void BM_MergeSubmitLine(benchmark::State& state) {
    // The definition (the loaded template) is made once; each line merges
    // into it again.
    const std::string line = submit_line();
    conf_handle* definition = new_job_definition();
    for (auto _ : state) {
        parse(line);
        if (!integrate_command_line_arguments_with_template_settings(
                definition, get_convert_mask_by_version(nullptr, 0), 0))
            state.SkipWithError(err_get_error_msg());
        cli_clean_up();
    }
    conf_free_handle(&definition);
}
BENCHMARK(BM_MergeSubmitLine);

void BM_ParseSubmitLine(benchmark::State& state) {
    const std::string line = submit_line();
    for (auto _ : state) {
        parse(line);
        cli_clean_up();
    }
}
BENCHMARK(BM_ParseSubmitLine);

void BM_SubmitThroughTheInterpreter(benchmark::State& state) {
    const std::string line = submit_line();
    char result[JOBCTL_RESULT_TEXT_SIZE];
    for (auto _ : state)
        if (jobctl_do_command(line.c_str(), env().session, result) != QMT_API_SUCCESS)
            state.SkipWithError(err_get_error_msg());
}
BENCHMARK(BM_SubmitThroughTheInterpreter);

void BM_NodelinkSubmit(benchmark::State& state) {
    // The definition the interpreter renders for the same line.
    parse(submit_line());
    conf_handle* definition = new_job_definition();
    char* text = nullptr;
    int length = 0;
    bool ok = integrate_command_line_arguments_with_template_settings(
                  definition, get_convert_mask_by_version(nullptr, 0), 0) &&
              conf_write_buffer(definition, &text, &length);
    cli_clean_up();
    if (!ok) state.SkipWithError(err_get_error_msg());
    nodelink_session* session = env().session;
    char id[NODELINK_JOB_ID_SIZE];
    for (auto _ : state)
        if (ok && !nodelink_submit(session, text, length, id, nullptr))
            state.SkipWithError(err_get_error_msg());
    conf_free_buffer(&text);
    conf_free_handle(&definition);
}
BENCHMARK(BM_NodelinkSubmit);

// One job by id: the scripted server answers with one job.
struct OneJobServed {
    std::vector<jctest::FakeJob> one{jctest::replication_job("1000", "job0")};
    nltest::FakeHub hub{unrecorded()};
    session_handle session = nullptr;
    OneJobServed() {
        jctest::serve_jobs(hub, &one);
        jobctl_allocate_session(&session, 2);
        jobctl_set_credentials(session, "127.0.0.1", "u", "p", nullptr, nullptr, 0, hub.port(), 0);
        jobctl_connect(session);
    }
    ~OneJobServed() {
        jobctl_disconnect(session);
        jobctl_free_session(&session);
    }
};

void BM_QmtGetJobBasicInfo(benchmark::State& state) {
    env();
    OneJobServed served;
    job_basic_info record{};
    for (auto _ : state)
        if (qmt_get_job_basic_info(nullptr, &record, "1000", served.session) != QMT_API_SUCCESS)
            state.SkipWithError(err_get_error_msg());
}
BENCHMARK(BM_QmtGetJobBasicInfo);

void BM_BasicInfoByHand(benchmark::State& state) {
    env();
    OneJobServed served;
    job_basic_info record{};
    for (auto _ : state) {
        query_definition* definition = nullptr;
        job_list* list = nullptr;
        int type = 0;
        int at_end = 0;
        bool ok = jobctl_init_query_defenition(0, 0x121, nullptr, "1000", "", "", &definition) &&
                  jobctl_get_jobs_list(definition, QMT_QUERY_BASIC, &list, served.session) &&
                  jobctl_read_next_job_info(list, &type, &at_end) && !at_end &&
                  jobctl_read_basic_info(list, &record);
        if (!ok) state.SkipWithError(err_get_error_msg());
        jobctl_free_job_list(list);
        jobctl_free_query_definition(definition);
    }
}
BENCHMARK(BM_BasicInfoByHand);

void BM_ShowFullIntoAFile(benchmark::State& state) {
    std::string line = "show -noinformation -query=full -output=" + env().dir.path() + "/show.txt";
    for (auto _ : state)
        if (jobctl_do_command_ex(line.c_str(), env().session) != QMT_API_SUCCESS)
            state.SkipWithError(err_get_error_msg());
    jobctl_set_output_stream(stdout);
}
BENCHMARK(BM_ShowFullIntoAFile);

void BM_PrintFullByHand(benchmark::State& state) {
    JobHandles handles;
    conf_handle* job = handles.job;
    conf_handle* sched = handles.sched;
    query_definition* definition = nodelink_init_qd();
    nodelink_add_section_to_qd(definition, "general");
    nodelink_add_item_to_qd(definition, 10103, "(x|2015)");
    std::string file = env().dir.path() + "/by_hand.txt";
    for (auto _ : state) {
        FILE* out = std::fopen(file.c_str(), "we");
        jobctl_set_output_stream(out);
        int offset = 0;
        query_context* context = nodelink_init_query(env().session, QMT_QUERY_FULL, definition,
                                                     nullptr, &offset, nullptr);
        char* job_text = nullptr;
        char* sched_text = nullptr;
        int job_length = 0;
        int sched_length = 0;
        int changed = 0;
        char id[NODELINK_JOB_ID_SIZE];
        while (context != nullptr &&
               nodelink_query_next_job(context, &job_text, &job_length, &sched_text, &sched_length,
                                       &changed, id)) {
            conf_read_buffer_to_handle(sched, sched_text);
            conf_read_buffer_to_handle(job, job_text);
            print_job_full_info(job, sched, offset);
            print_job_separator();
        }
        if (context != nullptr) nodelink_close_query(context);
        jobctl_set_output_stream(stdout);
        std::fclose(out);
    }
    nodelink_free_qd(definition);
}
BENCHMARK(BM_PrintFullByHand);

// A list of 1,000 like jobs as one XML document in the list's buffer
// against walking them and rendering each job's fields as XML alone.
void BM_ListIntoXmlBuffer(benchmark::State& state) {
    query_definition* definition = nullptr;
    job_list* list = fetched_list(QMT_QUERY_FULL, &definition);
    if (list == nullptr) state.SkipWithError(err_get_error_msg());
    for (auto _ : state) {
        char* text = nullptr;
        int length = 0;
        if (list != nullptr && !jobctl_get_jobs_list_to_XML_buffer(list, &text, &length))
            state.SkipWithError(err_get_error_msg());
        benchmark::DoNotOptimize(length);
    }
    jobctl_free_job_list(list);
    jobctl_free_query_definition(definition);
}
BENCHMARK(BM_ListIntoXmlBuffer);

void BM_RenderEachJobAlone(benchmark::State& state) {
    query_definition* definition = nullptr;
    job_list* list = fetched_list(QMT_QUERY_FULL, &definition);
    if (list == nullptr) state.SkipWithError(err_get_error_msg());
    for (auto _ : state) {
        if (list == nullptr) break;
        jobctl_restart_query_context(list);
        int type = 0;
        int at_end = 0;
        while (jobctl_read_next_job_info(list, &type, &at_end) && !at_end) {
            conf_handle* cf = list->current->api_converted_cf;
            conf_set_use_write_to_XML(cf, 1);
            char* text = nullptr;
            int length = 0;
            conf_write_buffer(cf, &text, &length);
            conf_free_buffer(&text);
            conf_set_use_write_to_XML(cf, 0);
        }
    }
    jobctl_free_job_list(list);
    jobctl_free_query_definition(definition);
}
BENCHMARK(BM_RenderEachJobAlone);

// A performance answer of 10,000 samples against splitting the same text
// into a string list.
constexpr int kSamples = 10000;

void BM_PerformanceSamples(benchmark::State& state) {
    static bool served = [] {
        env().hub.on(2, 1085, [](const nltest::Request&, nltest::Answer& a) {
            a.success().code(201).code(1089).i(1090, kSamples);
            for (int i = 0; i < kSamples; ++i) a.s(1091, std::to_string(i % 100 + 0.5).c_str());
            a.i(1092, 1).i(1093, 2);
        });
        return true;
    }();
    benchmark::DoNotOptimize(served);
    for (auto _ : state) {
        int lower = 1;
        int upper = 2;
        double* samples = nullptr;
        int count = 0;
        if (!jobctl_query_perform_data(env().session, "\\Processor\\% Time", &lower, &upper,
                                       &samples, &count) ||
            count != kSamples)
            state.SkipWithError(err_get_error_msg());
        jobctl_free_perform_data(samples);
    }
}
BENCHMARK(BM_PerformanceSamples);

void BM_SplitSamplesText(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < kSamples; ++i) text += std::to_string(i % 100 + 0.5) + "\n";
    for (auto _ : state) {
        ml_list list = nullptr;
        size_t start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos;
             start = end + 1, end = text.find('\n', start))
            ml_add_element(&list, text.substr(start, end - start).c_str());
        benchmark::DoNotOptimize(list);
        ml_free(list);
    }
}
BENCHMARK(BM_SplitSamplesText);

}  // namespace
