// A directory scanner that misbehaves, for the failure paths of continuous
// update. It is installed as "dirwatch" in a test's common directory and
// reads what to do from "fake_scanner_mode" in the job directory (the
// directory of its parameter file):
//   silent  never answers a request; ends on scanner_exit.info
//   die     writes its exit message into the parameter file and ends
//   sweep   asks for a full synchronization, then waits for scanner_exit.info
// Whatever the mode, it ends after a minute at most.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string param = argv[1];
    std::string dir = param.substr(0, param.find_last_of('/'));
    std::ifstream mode_file(dir + "/fake_scanner_mode");
    std::string mode;
    std::getline(mode_file, mode);
    if (mode == "die") {
        std::ofstream(param, std::ios::trunc)
            << "[Scanner Params]\nExit Code=7\nMulti Line Exit Message=EOL\nthe fake scanner "
               "died\nEOL\n";
        return 7;
    }
    if (mode == "sweep") std::ofstream(dir + "/scanner_force_sweep.info");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!exists(dir + "/scanner_exit.info") && exists(dir) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
