// A module that holds nothing but a version record with known texts.
extern "C" int versioned_module_anchor() {
    return 1;
}
