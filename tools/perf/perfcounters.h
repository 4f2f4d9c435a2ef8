// Performance counters of this host, read from /proc and addressed by
// counter paths of the form "\Object(Instance)\Counter" (or
// "\Object\Counter" for objects without instances). The objects are
// Processor, Memory, PhysicalDisk, Network Interface, Process and System.
// Counters that are rates ("/sec", "% ... Time") need two collections:
// the first one gives no value yet, as with the performance data helper
// this layer stands in for.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxperf {

// What a path or a value lookup came to.
enum class Status {
    kOk,
    kBadCounterName,  // the path cannot be parsed
    kNoCounterName,   // an empty path
    kNoObject,        // no such object
    kNoCounter,       // the object has no such counter
    kNoInstance,      // the object has no such instance now
    kInvalidData,     // no value (yet): a rate before its second collection
};

// The text that reports a status when a counter is added, or sampled.
const char* adding_text(Status status);
const char* sampling_text(Status status);

// The objects, an object's counters and its instances now (empty for an
// object without instances). False for an unknown object.
std::vector<std::string> objects();
bool counters(const std::string& object, std::vector<std::string>* names);
bool instances(const std::string& object, std::vector<std::string>* names);

// A parsed counter path.
struct CounterPath {
    std::string object;
    std::string instance;  // empty when the path names none
    std::string counter;
};
Status parse_path(const std::string& path, CounterPath* parsed);

// A set of counters collected together.
class Query {
  public:
    Query();
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Adds a counter; kOk or why it cannot be sampled on this host.
    Status add(const std::string& path);
    void remove(const std::string& path);
    // The explanation and the display scale of an added counter.
    std::string explain(const std::string& path) const;
    int32_t default_scale(const std::string& path) const;
    // Reads /proc once for every counter added.
    bool collect();
    // The counter's value from the last collection (and the one before,
    // for rates).
    Status value(const std::string& path, double* value) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vxperf
