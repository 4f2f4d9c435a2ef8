// Sending one file: naming, the replace and confirmation policy, creating
// the target, the data and the finishing steps.
#pragma once

#include <string>

namespace zl {

int send_file();
int send_file_in_one_packet();
void sf_set_data_needed(int flag);
int sf_get_data_needed();
void sf_set_link_mode(int mode);
int sf_get_link_mode();
int sf_is_small_file();
// The probe mode of the current run: 0 none, 2 scan, 3 file.
int sf_probe_mode();
// 1 when the file being finished changed while its data was sent.
int sf_source_changed();
// The partial copy's name of a target, beside it.
std::string sf_partial_copy_of(const std::string& target);
// The tag of the partial copies of the job this run sends for (the job
// engine gives it in VANTORIX_PARTIAL_TAG), or "" for a run outside a job.
std::string sf_partial_tag();
void sf_set_source_changed(int flag);
// Ends the current file as one whose source changed while it was sent: its
// copy leaves the target's name, and the file fails.
void sf_end_changed_file();
// The window of small files sent in one packet ahead of their answers
// (command side only): opened while the master loop runs; closing it
// finishes the files still in flight.
void sf_open_window(int open);
// The number of small files sent whose answers are still to be read.
int sf_in_flight();
// Reads the answers of the small files in flight and finishes them.
void sf_finish_in_flight();

}  // namespace zl
