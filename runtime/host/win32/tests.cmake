# How the Windows programs are tested: under Wine (included by tests/).
square_find_test_tool(WINE wine "wine wine64")
if(NOT WINE)
    square_skipped_test(square_cases_wine wine "wine wine64")
    return()
endif()
# The Windows programs run under Wine, in a Wine prefix of the build tree made once, with
# one persistent Wine server for all the tests, started and stopped by fixtures. Every
# Wine start is made under setarch -R: with its loader's heap at a random place, about one
# start in 6,000 fails before the program runs. The server keeps no pipe of ctest's, and
# Wine's background services are started once by a first program with no pipes.
set(WINE_ENV "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine_prefix
    COMMAND sh -c "setarch -R wineboot --init >/dev/null 2>&1; wineserver --wait")
set_tests_properties(wine_prefix PROPERTIES ENVIRONMENT "${WINE_ENV}" TIMEOUT 300
    FIXTURES_SETUP wine_prefix)
add_test(NAME wine_server_start
    COMMAND sh -c "setarch -R wineserver -p </dev/null >/dev/null 2>&1 && setarch -R wine cmd /c exit </dev/null >/dev/null 2>&1")
set_tests_properties(wine_server_start PROPERTIES ENVIRONMENT "${WINE_ENV}" TIMEOUT 120
    FIXTURES_SETUP wine FIXTURES_REQUIRED wine_prefix)
add_test(NAME wine_server_stop COMMAND wineserver -k)
set_tests_properties(wine_server_stop PROPERTIES ENVIRONMENT "${WINE_ENV}" FIXTURES_CLEANUP wine)

set(WINE_PROGRAMS "SQUARE=$<TARGET_FILE:square>;SQUARE_INJECT=$<TARGET_FILE:square_inject>;BREAK_LAUNCHER=$<TARGET_FILE:break_launcher>")
function(add_wine_test name timeout) # then the test modules or classes
    add_test(NAME ${name}
        COMMAND Python3::Interpreter -m unittest -v ${ARGN}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${WINE_ENV};${WINE_PROGRAMS};SQUARE_WRAPPER=setarch -R ${WINE}"
        TIMEOUT ${timeout} FIXTURES_REQUIRED wine)
endfunction()
add_wine_test(square_cases_wine 900 test_square.SharedCases)
add_wine_test(square_windows_faults 1200 test_windows.KernelRequests)
add_wine_test(square_windows_real_faults 600
    test_windows.KeyboardBreak test_windows.OddFiles test_windows.FullDisk
    test_windows.Permissions)
# The break from a terminal needs one: tmux's.
square_find_test_tool(TMUX tmux tmux)
if(TMUX)
    add_wine_test(square_windows_console_break 300 test_windows.ConsoleBreak)
else()
    square_skipped_test(square_windows_console_break tmux tmux)
endif()
