// Overflows a signed int on purpose: built with the fuzz targets' flags, the
// report has to end the process.
#include <climits>
#include <cstdio>

int main(int argc, char**) {
    volatile int value = INT_MAX - 1 + argc;
    int overflowed = value + 1;
    std::printf("%d\n", overflowed);
    return 0;
}
