// A host for the pages' save steps: files are names in a set, every call
// is recorded as "<op> <path>", and any call can be made to fail by its
// record (or a run by its number). Runs of the password database tool
// leave both work files, as the real tool's -write_to_temp does.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "organizer/host_calls.h"

class FakeHostCalls : public HostCalls {
  public:
    std::set<std::string> files;
    std::map<std::string, std::string> contents;  // what GetFile copies out
    std::vector<std::string> calls;
    std::set<std::string> failing;  // records of calls that fail
    int failRun = 0;                // this run (from 1) fails
    bool runLeavesLog = false;      // a failed run leaves its remote log
    std::string workFile, engineWorkFile;
    std::string localRoot;  // the console's root, with "/"
    std::string hostRoot = "/opt/vx/";
    std::string binariesDirectory = "/opt/vx/zephlane/bin";
    bool administrator = true;
    int runs = 0;
    std::vector<std::string> valuesAtRun;  // the value files present at each run

    int FileExist(const std::string& remote, int* exists) override {
        if (!Record("exist " + remote)) return 0;
        *exists = files.count(remote) ? 1 : 0;
        return 1;
    }
    int GetFile(const std::string& remote, const std::string& local) override {
        if (!Record("get " + remote)) return 0;
        FILE* out = fopen(local.c_str(), "wb");
        if (out == nullptr) return 0;
        const std::string& bytes = contents[remote];
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
        return 1;
    }
    int PutFile(const std::string& local, const std::string& remote) override {
        if (!Record("put " + remote)) return 0;
        files.insert(remote);
        return 1;
    }
    int DeleteFile(const std::string& remote) override {
        if (!Record("delete " + remote)) return 0;
        files.erase(remote);
        return 1;
    }
    int RenameFile(const std::string& from, const std::string& to) override {
        if (!Record("rename " + from + " " + to)) return 0;
        files.erase(from);
        files.insert(to);
        return 1;
    }
    int MakePrivateDirectory(const std::string& directory) override {
        if (!Record("mkdir " + directory) || files.count(directory)) return 0;
        files.insert(directory);
        return 1;
    }
    int RemoveDirectory(const std::string& directory) override {
        if (!Record("rmdir " + directory)) return 0;
        for (auto it = files.begin(); it != files.end();)
            it = it->rfind(directory, 0) == 0 ? files.erase(it) : std::next(it);
        return 1;
    }
    int Execute(const std::string& image, const std::string& parameters,
                const std::string& remoteLog, const std::string& localLog) override {
        ++runs;
        std::string present;
        for (const std::string& file : files)
            if (file.find("_save_") != std::string::npos && file.find("/v") != std::string::npos)
                present += file + ";";
        valuesAtRun.push_back(present);
        if (!Record("run " + image + " " + parameters) || runs == failRun) {
            err_set_error(ERR_GEN_PARAMS, "execute", "run");
            if (runLeavesLog) {
                files.insert(remoteLog);
                contents[remoteLog] = "ERROR: the tool's reason\n";
            }
            return 0;
        }
        files.insert(workFile);
        files.insert(engineWorkFile);
        return 1;
    }
    int GetRegistryValue(const std::string& keyAndName, std::string& value) override {
        if (!Record("registry " + keyAndName)) return 0;
        value = binariesDirectory;
        return 1;
    }
    bool IsAdministrator() override { return administrator; }
    BOOL MapPath(const CString& consoleName, CString& hostName, CString& root) override {
        std::string name(consoleName.utf8_str().data());
        if (!Record("map " + name)) return FALSE;
        if (root.empty()) root = CString::FromUTF8(hostRoot.c_str());
        if (name.rfind(localRoot, 0) == 0) name = name.substr(localRoot.size());
        hostName = root + CString::FromUTF8(name.c_str());
        return TRUE;
    }

    // Records of the calls that began with the prefix.
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }

  private:
    bool Record(const std::string& call) {
        calls.push_back(call);
        if (!failing.count(call)) return true;
        err_set_error(ERR_GEN_PARAMS, "fake host", call.c_str());
        return false;
    }
};
