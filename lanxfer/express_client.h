// The express engine's client: moves the files of one stream list between
// "Source Root" and "Target Root" through a client session to the
// satellite's connection server, as its parameter file (express.cf) says,
// and keeps the stream's result file, ack list and nack list for the job
// engine that watches it.
#pragma once

namespace lanxfer {

// The client's run from its environment (VXE_CONFIG_FILE names the
// parameter file); the process exit code: 0 success, 1 no parameter
// file, 2 the transfer failed.
int run_client();

}  // namespace lanxfer
