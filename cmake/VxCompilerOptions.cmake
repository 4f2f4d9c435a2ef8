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
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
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

# vx_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# Builds one GoogleTest program and registers its cases with CTest.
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
  gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()

# A fixed seed makes the fuzzers' test runs give the same answer on every
# machine; longer runs with fresh seeds are made by hand (docs/architecture.md).
set(VX_FUZZ_SEED 1 CACHE STRING "Seed of the fuzzers' bounded CTest runs")

# vx_add_fuzzer(<name> SOURCES ... LIBS ... [RUNS n])
# Builds one libFuzzer target and registers a bounded run with CTest (label fuzz).
function(vx_add_fuzzer name)
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 200000)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_test(NAME ${name} COMMAND ${name} -seed=${VX_FUZZ_SEED} -runs=${ARG_RUNS} -max_total_time=60)
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
  set_property(GLOBAL APPEND PROPERTY VX_FUZZERS ${name})
endfunction()
