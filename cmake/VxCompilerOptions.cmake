# Compiler and linker settings shared by every target of the project.

add_compile_options(-Wall -Wextra -Wno-unused-parameter -fno-strict-aliasing)
# clang (the fuzz build) warns of unused constants by default; g++ only when
# asked, so both builds refuse the same code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wunused-const-variable=1>)
endif()
if(VX_WERROR)
  add_compile_options(-Werror)
endif()

# Libraries export only what their public headers mark as exported.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(VX_SANITIZE)
  # No vptr check: it looks at a vtable through a pipe it opens, so in a
  # server the tests run out of descriptors on purpose, any virtual call
  # whose type fell out of the sanitizer's small cache is reported as a
  # bad object and ends the server.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VX_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # An undefined-behaviour report ends the run, as a memory error does.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# A test that needs an X server asks for one of the CTest resource
# x_display, one slot each: scripts/test starts a virtual X server a
# parallel slot and names them in its resource file. A test program sets
# DISPLAY from it (testing/gui/x_display.cpp); a script runs under
# VX_WITH_X_DISPLAY. Without a resource file (ctest by hand under
# xvfb-run) both wait for their turn on the one server of DISPLAY.
set(VX_X_DISPLAY_PROPERTIES RESOURCE_GROUPS x_display:1)
set(VX_WITH_X_DISPLAY ${PROJECT_SOURCE_DIR}/testing/gui/with-x-display)

# vx_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# Builds one GoogleTest program and registers its cases with CTest. Label
# gui marks tests that need an X server (scripts/test starts one a parallel job).
function(vx_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # zlib comes in through baselib, after it: see baselib/CMakeLists.txt.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(gui_properties)
  if("gui" IN_LIST ARG_LABELS)
    # Keyboard focus and injected input belong to the whole X server: each
    # widget test has one to itself, handed out as the CTest resource
    # x_display (testing/gui/x_display.cpp), while the other tests go on
    # beside them. The toolkit's libraries keep caches for the life of the
    # process, which the leak check would report at exit.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/gui/x_display.cpp)
    set(gui_properties ${VX_X_DISPLAY_PROPERTIES} ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-gui.supp:print_suppressions=0")
  endif()
  # A list of labels would not pass through the discovery as one value:
  # the first goes with it, and the whole list is set on the discovered
  # tests afterwards.
  list(GET ARG_LABELS 0 first_label)
  gtest_discover_tests(${name} PROPERTIES LABELS "${first_label}" ${gui_properties}
                       DISCOVERY_TIMEOUT 60)
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
         "foreach(test IN LISTS ${name}_TESTS)\n"
         "  set_tests_properties(\${test} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()

# vx_add_bench(<name> SOURCES ... LIBS ...)
# Builds one Google Benchmark program into build/bench (run by hand:
# build/bench/<name> --benchmark_min_time=1). Benchmarks share
# testing/bench/bench_support.h.
function(vx_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vx_bench_support benchmark::benchmark
                        benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# vx_add_configure_paths_check()
# Registers the check that the project configures, to the same object
# files, from a checkout below folders named tests, fuzz and bench: a
# library's source list is filtered on paths relative to its own folder,
# never on absolute ones (cmake/check-configure-paths.sh; configures twice,
# builds nothing).
function(vx_add_configure_paths_check)
  set(options -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
              -DVX_TESTS=ON -DVX_BENCH=${VX_BENCH})
  if(CMAKE_GENERATOR STREQUAL "Ninja")
    list(APPEND options -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM})
  endif()
  add_test(NAME configure_paths_test
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/check-configure-paths.sh ${CMAKE_COMMAND}
                   ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/configure-paths-check ${options})
  set_tests_properties(configure_paths_test PROPERTIES LABELS integration TIMEOUT 300)
endfunction()

# A fuzzer's CTest run tries a fixed number of inputs from a fixed seed, so
# a fast and a slow machine try the same inputs and give the same answer;
# longer runs with fresh seeds are made by hand (docs/architecture.md).
set(VX_FUZZ_SEED 1 CACHE STRING "Seed of the fuzzers' bounded CTest runs")
set(VX_FUZZ_RUNS_SCALE 1 CACHE STRING "Factor on every fuzzer's number of runs (longer runs by hand)")

# Time is only the backstop: one input that takes longer than
# VX_FUZZ_INPUT_SECONDS is reported as a hang (libFuzzer saves it as
# timeout-*), and CTest gives up on a run after VX_FUZZ_TIMEOUT_SECONDS. Each
# target's number of runs is chosen so that its run ends well inside that
# bound on a loaded machine.
set(VX_FUZZ_TIMEOUT_SECONDS 900 CACHE STRING "Longest a fuzzer's bounded CTest run may take, in seconds")
set(VX_FUZZ_INPUT_SECONDS 30 CACHE STRING "Longest a single input may run in a fuzzer's CTest run")

include(VxFuzzRuns)

# vx_add_fuzzer(<name> SOURCES ... LIBS ...)
# Builds one libFuzzer target and registers a bounded run with CTest (label
# fuzz), of the number of inputs cmake/VxFuzzRuns.cmake gives it. The
# inputs in fuzz/corpus/<name>/ beside the caller's CMakeLists.txt (known
# cases, past findings) are tried first; the run never writes there.
# Harnesses share testing/fuzz/fuzz_harness.h (scratch folders, drained sockets).
function(vx_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(runs ${VX_FUZZ_DEFAULT_RUNS})
  if(DEFINED VX_FUZZ_RUNS_${name})
    set(runs ${VX_FUZZ_RUNS_${name}})
  endif()
  math(EXPR runs "${runs} * ${VX_FUZZ_RUNS_SCALE}")
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vx_fuzz_support)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  if(NOT IS_DIRECTORY ${seeds})
    set(seeds "")
  endif()
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-fuzzer.sh $<TARGET_FILE:${name}> "${seeds}"
                   -seed=${VX_FUZZ_SEED} -runs=${runs} -timeout=${VX_FUZZ_INPUT_SECONDS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${VX_FUZZ_TIMEOUT_SECONDS})
  set_property(GLOBAL APPEND PROPERTY VX_FUZZERS ${name})
endfunction()
