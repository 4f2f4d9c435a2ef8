// A trivial pybind11 module: the yardstick of property_bench.py.
#include <pybind11/pybind11.h>

namespace {

struct Probe {
    long count = 0;
};

}  // namespace

PYBIND11_MODULE(comgate_bench_probe, module) {
    pybind11::class_<Probe>(module, "Probe")
        .def(pybind11::init<>())
        .def_property_readonly("count", [](const Probe& probe) { return probe.count; });
}
