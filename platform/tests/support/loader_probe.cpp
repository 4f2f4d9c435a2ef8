// A library the loader tests load: one export.
extern "C" __attribute__((visibility("default"))) int loader_probe_value() {
    return 42;
}
