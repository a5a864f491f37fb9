# Finding the tools a test suite runs (strace, valgrind, Wine, DOSBox, ...).
#
# A suite whose tool is missing must not pass quietly. Under CI (CI=true in the environment)
# the configure stops with one line naming the tool and its package. Elsewhere the suite is
# still registered, as a test that reports itself skipped, so that ctest lists it among the
# tests that did not run at the end of every run.

set(SQUARE_SKIPPED_CODE 77)

# Sets `var` to the full path of `program`, or to a false value after saying what is missing.
function(square_find_test_tool var program package)
    # A tool found by an earlier configure may have been removed since: look again.
    if(${var} AND NOT EXISTS "${${var}}")
        unset(${var} CACHE)
    endif()
    find_program(${var} ${program})
    if(${var})
        return()
    endif()
    if("$ENV{CI}" MATCHES "^(1|[Tt][Rr][Uu][Ee]|[Yy][Ee][Ss])$")
        message(FATAL_ERROR "square: CI: the tests need `${program}` (Debian package "
            "${package}), which is not installed")
    endif()
    message(WARNING "square: `${program}` (package ${package}) not found: the tests that need "
        "it are skipped")
endfunction()

# Registers `name` as a test that only says it was skipped, and why.
function(square_skipped_test name program package)
    add_test(NAME ${name}
        COMMAND sh -c "echo 'skipped: needs ${program} (package ${package})'; exit ${SQUARE_SKIPPED_CODE}")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${SQUARE_SKIPPED_CODE})
endfunction()
