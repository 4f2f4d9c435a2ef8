// The query family: the dispatcher and its handlers.
#pragma once

#include <string>

#include "baselib.h"
#include "connection/thread_data.h"

namespace connhub {

// Codes of the query family's answers.
enum QueryAnswer : int16_t {
    API_ANSWER_QUERY = 201,
    API_ANSWER_INQUIRE_TEMP = 172,
    API_REQUEST_INQUIRE_FILE = 171,
    API_ANSWER_INQUIRE_DATA = 209,
};

// Handlers take the state, the request (after the sub-code) and the
// answer; the container retrieval also names a directory to delete.
using QueryHandler = int (*)(thread_data* state, cvm_message* request, cvm_message* answer,
                             std::string* temp_dir);

int inquire(thread_data* state, cvm_message* request, cvm_message* answer, std::string* temp_dir);
int handle_list_request(thread_data* state, cvm_message* request, cvm_message* answer,
                        std::string* temp_dir);
int handle_controller_time_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                   std::string* temp_dir);

// Trees, drives, satellites, hosts, the scheduler and preview lists.
int handle_local_files_list(thread_data* state, cvm_message* request, cvm_message* answer,
                            std::string* temp_dir);
int handle_satellite_files_list(thread_data* state, cvm_message* request, cvm_message* answer,
                                std::string* temp_dir);
int handle_sat_version_request(thread_data* state, cvm_message* request, cvm_message* answer,
                               std::string* temp_dir);
int handle_sat_info_request(thread_data* state, cvm_message* request, cvm_message* answer,
                            std::string* temp_dir);
int handle_get_confirm_request(thread_data* state, cvm_message* request, cvm_message* answer,
                               std::string* temp_dir);
int handle_get_confirm_mc_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                  std::string* temp_dir);
int build_hosts_list(thread_data* state, cvm_message* request, cvm_message* answer,
                     std::string* temp_dir);
int build_local_drives_list(thread_data* state, cvm_message* request, cvm_message* answer,
                            std::string* temp_dir);
int build_satellite_drives_list(thread_data* state, cvm_message* request, cvm_message* answer,
                                std::string* temp_dir);
int handle_exist_container(thread_data* state, cvm_message* request, cvm_message* answer,
                           std::string* temp_dir);
int handle_sched_connected(thread_data* state, cvm_message* request, cvm_message* answer,
                           std::string* temp_dir);

// Stored objects, containers, job details, job directories and reports.
int handle_object_list_request(thread_data* state, cvm_message* request, cvm_message* answer,
                               std::string* temp_dir);
int handle_retrieve_object_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                   std::string* temp_dir);
int handle_retrieve_container_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                      std::string* temp_dir);
int handle_job_details_request(thread_data* state, cvm_message* request, cvm_message* answer,
                               std::string* temp_dir);
// Performance data (performance.cpp).
int handle_get_perform_objs_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                    std::string* error);
int handle_get_perform_cnts_insts_request(thread_data* state, cvm_message* request,
                                          cvm_message* answer, std::string* error);
int handle_get_perform_logs_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                    std::string* error);
int handle_query_perform_data_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                      std::string* error);
// Host management settings (host_manage.cpp).
int handle_get_manage_request(thread_data* state, cvm_message* request, cvm_message* answer,
                              std::string* error);
int handle_set_manage_request(thread_data* state, cvm_message* request, cvm_message* answer,
                              std::string* error);
int handle_get_iis_metabase_file(thread_data* state, cvm_message* request, cvm_message* answer,
                                 std::string* temp_dir);
int handle_is_allowing_iis_metabase(thread_data* state, cvm_message* request, cvm_message* answer,
                                    std::string* temp_dir);
int handle_sprd_job_details_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                    std::string* temp_dir);
int handle_get_remote_job_dir_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                      std::string* temp_dir);
int handle_job_dirname_request(thread_data* state, cvm_message* request, cvm_message* answer,
                               std::string* temp_dir);
int handle_report_request(thread_data* state, cvm_message* request, cvm_message* answer,
                          std::string* temp_dir);

// Runs an inquire script: one answer line per script line.
bool get_inquire_data_in_buffer(const std::string& script, std::string* data);
// The answer line of one script line; false when the line gets none.
bool inquire_line(const std::string& line, std::string* answer);

}  // namespace connhub
