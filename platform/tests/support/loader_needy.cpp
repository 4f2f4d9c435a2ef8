// A library that needs an export nobody provides, as a library built
// against a newer foundation would.
extern "C" int loader_probe_absent();
extern "C" __attribute__((visibility("default"))) int loader_needy_value() {
    return loader_probe_absent() + 1;
}
