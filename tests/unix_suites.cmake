# The suites of the Unix hosts (linux, libc), whose programs run here, natively or under the
# processor's emulator.

# The unit tests need GoogleTest, built with the C++ library of the program's own C library; a
# build over another C library (musl) runs the end-to-end suites alone.
option(SQUARE_UNIT_TESTS "Build the unit tests (GoogleTest)" ON)
if(SQUARE_UNIT_TESTS AND CMAKE_CROSSCOMPILING)
    # GoogleTest built from its sources for the target, as Debian ships them.
    set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set_target_properties(gtest gtest_main gmock gmock_main PROPERTIES
        COMPILE_WARNING_AS_ERROR OFF)
elseif(SQUARE_UNIT_TESTS)
    find_package(GTest REQUIRED)
endif()

# A build for another processor runs its tests under the emulator: CMake puts it in front of
# every test program it builds; the Python tests (which run the host's own Python) are told of
# it. A build for another processor that this machine runs (i686 on x86-64) needs none.
if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 EMULATOR_PROGRAM)
    square_find_test_tool(EMULATOR_FOUND ${EMULATOR_PROGRAM} qemu-user)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " EMULATOR)
    set(EMULATED "SQUARE_WRAPPER=${EMULATOR}")
else()
    set(EMULATED "")
endif()

if(SQUARE_UNIT_TESTS)
    add_executable(unit_tests
        fake_os.cpp
        break_gate_test.cpp
        text_channel_test.cpp
        run_control_test.cpp
        integer_text_test.cpp
        posix_errors_test.cpp
        win32_errors_test.cpp
        program_faults_test.cpp
    )
    target_link_libraries(unit_tests PRIVATE square_program square_core square_break_gate
        square_posix_errors square_win32_errors GTest::gtest_main)
    target_include_directories(unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    # The Windows users' README, whose table of errors a test checks.
    target_compile_definitions(unit_tests PRIVATE SQUARE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    include(GoogleTest)
    gtest_discover_tests(unit_tests)
endif()

if(SQUARE_UNIT_TESTS AND TARGET square_linux_stubs)
    add_executable(stub_calls_test stub_calls_test.cpp)
    target_link_libraries(stub_calls_test PRIVATE square_linux_stubs GTest::gtest_main)
    gtest_discover_tests(stub_calls_test)
endif()

if(TARGET entry_probe)
    # The program's own entry runs the static constructors before main.
    add_test(NAME entry_runs_static_constructors COMMAND entry_probe)
endif()

add_executable(frame_probe frame_probe.cpp)
target_link_libraries(frame_probe PRIVATE square_core square_os)
add_test(NAME frame_end_to_end
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_frame
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
set_tests_properties(frame_end_to_end PROPERTIES
    ENVIRONMENT "FRAME_PROBE=$<TARGET_FILE:frame_probe>;${EMULATED}" TIMEOUT 120)

# libFuzzer target (clang++ only); the test runs it for a bounded time from the seeds. The core
# it fuzzes is built once more for it, instrumented for coverage and under the sanitizers, so
# that the fuzzer is guided by the core's own branches and catches their faults.
if(SQUARE_FUZZ)
    set(FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
    add_library(square_core_fuzz STATIC ${SQUARE_CORE_SOURCES}
        ${PROJECT_SOURCE_DIR}/runtime/break_gate.cpp)
    target_include_directories(square_core_fuzz PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(square_core_fuzz PRIVATE ${CORE_FLAGS} ${FUZZ_FLAGS})
    add_executable(read_integer_fuzz fuzz/read_integer_fuzz.cpp fake_os.cpp)
    target_link_libraries(read_integer_fuzz PRIVATE square_core_fuzz)
    target_include_directories(read_integer_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(read_integer_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(read_integer_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    add_test(NAME read_integer_fuzz
        COMMAND sh -c "corpus=$(mktemp -d) && trap 'rm -rf $corpus' EXIT && \"$0\" -max_total_time=${SQUARE_FUZZ_SECONDS} -print_final_stats=1 \"$corpus\" \"$1\""
            $<TARGET_FILE:read_integer_fuzz> ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds)
    set_tests_properties(read_integer_fuzz PROPERTIES TIMEOUT 600)
endif()

# The program as installed, in a staging prefix of the build tree, and the Python test
# modules that run it (extra environment entries after the timeout).
add_test(NAME install_square
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${CMAKE_BINARY_DIR}/stage)
set_tests_properties(install_square PROPERTIES FIXTURES_SETUP installed)
function(add_installed_program_test name module timeout)
    add_test(NAME ${name}
        COMMAND ${Python3_EXECUTABLE} -m unittest -v ${module}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "SQUARE=${CMAKE_BINARY_DIR}/stage/bin/square;${ARGN}" TIMEOUT ${timeout}
        FIXTURES_REQUIRED installed)
endfunction()

add_installed_program_test(square_end_to_end test_square 300 ${EMULATED})
if(CMAKE_CROSSCOMPILING_EMULATOR)
    # The break window through qemu's gdb stub. The suites that set limits, count requests
    # with strace or time breaks run natively only, for now.
    square_find_test_tool(GDB_MULTIARCH gdb-multiarch gdb-multiarch)
    if(GDB_MULTIARCH)
        add_installed_program_test(square_break_window test_break_window 300
            "GDB=${GDB_MULTIARCH}" "SQUARE_EMULATOR=${EMULATOR_PROGRAM}"
            "SQUARE_ARCH=${CMAKE_SYSTEM_PROCESSOR}" "WINDOW=${SQUARE_BREAK_WINDOW}")
    else()
        square_skipped_test(square_break_window gdb-multiarch gdb-multiarch)
    endif()
else()
    # Natively: callers that hand the program odd handles and limits, random breaks, the break
    # window under gdb, the strace fault matrix and valgrind.
    add_installed_program_test(square_hostile_callers test_hostile 300
        "SQUARE_HOSTED=$<BOOL:${SQUARE_HOSTED_START}>")

    # Breaks, stops and continues at random moments of a few thousand runs (the stress script
    # takes --runs for longer ones).
    add_test(NAME square_random_breaks
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/stress/random_breaks.py --runs 3000
            ${CMAKE_BINARY_DIR}/stage/bin/square)
    set_tests_properties(square_random_breaks PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED installed)

    # The release program's break window, instruction by instruction, under gdb. The sanitizer
    # build starts through the hosted library and keeps its own handlers: not that program.
    if(NOT SQUARE_SANITIZE)
        square_find_test_tool(GDB gdb gdb)
        if(GDB)
            add_installed_program_test(square_break_window test_break_window 300 "GDB=${GDB}"
                "SQUARE_ARCH=${CMAKE_SYSTEM_PROCESSOR}" "WINDOW=${SQUARE_BREAK_WINDOW}")
        else()
            square_skipped_test(square_break_window gdb gdb)
        endif()
    endif()

    square_find_test_tool(STRACE strace strace)
    if(STRACE)
        add_installed_program_test(square_fault_matrix test_fault_matrix 900 "STRACE=${STRACE}"
            "SQUARE_HOSTED=$<BOOL:${SQUARE_HOSTED_START}>" "SQUARE_HOST=${SQUARE_HOST}")
    else()
        square_skipped_test(square_fault_matrix strace strace)
    endif()

    # The end-to-end tests of the program once more under valgrind memcheck (not with the
    # sanitizers, which it cannot run beside). The fault matrix runs the program under strace
    # instead.
    option(SQUARE_VALGRIND "Run the end-to-end tests under valgrind too" ON)
    if(SQUARE_VALGRIND AND NOT SQUARE_SANITIZE)
        square_find_test_tool(VALGRIND valgrind valgrind)
        if(VALGRIND)
            add_installed_program_test(square_end_to_end_valgrind test_square 900
                "SQUARE_WRAPPER=${VALGRIND} -q --error-exitcode=99 --leak-check=full --trace-children=yes")
        else()
            square_skipped_test(square_end_to_end_valgrind valgrind valgrind)
        endif()
    endif()
endif()
