# How the MS-DOS programs are tested: in headless DOSBox (included by tests/).
square_find_test_tool(DOSBOX dosbox dosbox)
if(NOT DOSBOX)
    square_skipped_test(square_cases_dosbox dosbox dosbox)
    return()
endif()
add_test(NAME square_cases_dosbox
    COMMAND Python3::Interpreter -m unittest -v test_dos
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e)
set_tests_properties(square_cases_dosbox PROPERTIES
    ENVIRONMENT "DOS_BUILD=${CMAKE_BINARY_DIR};DOSBOX=${DOSBOX}" TIMEOUT 600)
