// What the distribution stand-ins start, played for their tests; the name
// it is started under chooses the part.
//   jobengine: reads "Remote node" of job.cf in its working directory; a
//     node starting with "fail" ends with Exit Code 1, "silent" leaves no
//     exit_info, "slow" waits two minutes (until it is aborted) before
//     Exit Code 3, "gated" waits (two minutes at most) until a file
//     "release" is in its working directory, then Exit Code 3, any other
//     Exit Code 3 at once. Its work reports 4 files to transfer in its
//     job.cf ("Source FilesToReplicate"), transferred ("Total Transfered
//     files") once it succeeds. Appends its
//     VX_JOB_WORKING_DIR to "engine.log" in the directory. A run passes the
//     job engine's break points of a distribution's edge: before and after
//     the pre commands, then its work (the waits and ends above), before
//     the post commands and before its completion; at each that core_bp.cf
//     of its directory lists it stops (Exit Code 5 naming the point) and a
//     later run goes on from there. "points.log" gets "<point> <time>" for
//     each stop and "end <time>" at the end.
//   restorer (argument: the reloader parameter file, quoted): copies the file to
//     "reloader_saw.cf" in its working directory; a target directory
//     ending in "broken" ends with Exit Code 2 "nothing recorded there",
//     "mute" leaves no exit file, any other Exit Code 1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string value_of(const std::string& text, const std::string& key) {
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    std::string value = text.substr(at, text.find('\n', at) - at);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << "\n" << in.rdbuf();
    return text.str();
}

void write_exit(const std::string& path, int code, const std::string& message) {
    std::ofstream out(path);
    out << "[Exit Info]\nExit Code=" << code << "\n";
    if (!message.empty()) out << "Exit Message=" << message << "\n";
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether core_bp.cf lists the break point (its multi-line value: a mark
// line, the names, the mark again; lines may end in CR LF).
bool break_point_set(const std::string& name) {
    std::string text = read("core_bp.cf");
    size_t at = text.find("\nSprd Break Points=");
    if (at == std::string::npos) return false;
    std::istringstream lines(text.substr(at + 19));
    auto next = [&lines](std::string* line) {
        if (!std::getline(lines, *line)) return false;
        if (!line->empty() && line->back() == '\r') line->pop_back();
        return true;
    };
    std::string mark;
    next(&mark);
    for (std::string line; next(&line) && line != mark;)
        if (line == name) return true;
    return false;
}

// Sets key=value in the section of the cf text in job.cf (lines end in
// CR LF, the text at 0xFF), replaced whole as the job engine does.
void set_job_value(const std::string& section, const std::string& key, const std::string& value) {
    std::string text = read("job.cf").substr(1);
    size_t at = text.find("\n" + key + "=");
    if (at != std::string::npos) {
        at += key.size() + 2;
        text.replace(at, text.find_first_of("\r\n", at) - at, value);
    } else if ((at = text.find("[" + section + "]")) != std::string::npos) {
        at = text.find('\n', at);
        text.insert(at == std::string::npos ? text.size() : at + 1, key + "=" + value + "\r\n");
    } else {
        at = text.find('\xFF');
        text.insert(at == std::string::npos ? text.size() : at,
                    "[" + section + "]\r\n" + key + "=" + value + "\r\n");
    }
    std::ofstream("job.cf.new", std::ios::binary) << text;
    rename("job.cf.new", "job.cf");
}

void report_files(int transferred) {
    set_job_value("Statistics", "Source FilesToReplicate", "4");
    set_job_value("Run Time Information", "Total Transfered files", std::to_string(transferred));
}

void note(const std::string& what) {
    std::ofstream("points.log", std::ios::app) << what << " " << time(nullptr) << "\n";
}

int engine() {
    const char* dir = getenv("VX_JOB_WORKING_DIR");
    std::ofstream("engine.log", std::ios::app) << (dir != nullptr ? dir : "") << "\n";
    std::string node = value_of(read("job.cf"), "Remote node");
    if (node.rfind("silent", 0) == 0) return 0;
    // The steps of a run; "step" keeps where a run stopped.
    static const char* const kSteps[] = {"brk_b4_pre_cmd", "brk_after_pre_cmd", "work",
                                         "brk_b4_post_cmd", "brk_core_finished"};
    int step = std::atoi(read("step").c_str() + 1);
    for (; step < 5; ++step) {
        std::ofstream("step") << step << "\n";
        std::string name = kSteps[step];
        if (name != "work") {
            if (!break_point_set(name)) continue;
            note(name);
            std::ofstream("exit_info") << "[Exit Info]\nExit Code=5\nExit Message=" << name
                                       << "\nExit Parameter=" << time(nullptr) << "\n";
            return 0;
        }
        report_files(0);
        if (node.rfind("slow", 0) == 0) sleep(120);
        if (node.rfind("gated", 0) == 0) {
            for (int waited = 0; waited < 1200 && access("release", F_OK) != 0; ++waited)
                usleep(100000);
        }
        if (node.rfind("fail", 0) == 0) {
            write_exit("exit_info", 1, "node " + node + " unreachable");
            return 0;
        }
        report_files(4);
    }
    note("end");
    write_exit("exit_info", 3, "done");
    return 0;
}

int restorer(std::string parameters_file) {
    // The file's name comes quoted, as the rollback programs pass it.
    if (parameters_file.size() >= 2 && parameters_file.front() == '"' &&
        parameters_file.back() == '"') {
        parameters_file = parameters_file.substr(1, parameters_file.size() - 2);
    }
    std::string parameters = read(parameters_file);
    std::ofstream("reloader_saw.cf") << parameters.substr(1);
    std::string target = value_of(parameters, "Job Target Directory");
    if (ends_with(target, "mute")) return 0;
    if (ends_with(target, "broken"))
        write_exit("reloader_exit.info", 2, "nothing recorded there");
    else
        write_exit("reloader_exit.info", 1, "rolled back");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    if (name == "restorer") return argc > 1 ? restorer(argv[1]) : 2;
    return engine();
}
