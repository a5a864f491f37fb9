# The release: this build's Linux program, the Windows (64-bit and 32-bit) and MS-DOS programs
# built from the same sources by their own toolchains, and the artefacts made of them in
# SQUARE_DIST_DIR.
include(ExternalProject)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(SQUARE_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Where the release artefacts go")
set(SQUARE_MAINTAINER "The square developers <square@example.org>" CACHE STRING
    "The maintainer named by the Debian package")

# Every Linux processor of cmake/processors.txt has a package. This build's own processor takes
# the first row that names it; every other row is built by its toolchain file.
square_processor_row(PROCESSOR ${CMAKE_SYSTEM_PROCESSOR} THIS)
set(SQUARE_DEBIAN_ARCHITECTURE ${THIS_DEBIAN})
if(NOT SQUARE_DEBIAN_ARCHITECTURE)
    message(FATAL_ERROR "release: cmake/processors.txt has no row for ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# One build of the program for each other host, in a folder of this build tree.
function(add_host_program name toolchain build_type program)
    ExternalProject_Add(${name}
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${CMAKE_BINARY_DIR}/${name}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
            -DCMAKE_BUILD_TYPE=${build_type}
            -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/${name}/${program})
endfunction()
add_host_program(windows mingw-w64.cmake Release square.exe)
add_host_program(windows-i686 mingw-w64-i686.cmake Release square.exe)
add_host_program(dos dos-m16.cmake MinSizeRel square.com)
# The Linux program of every other row.
set(OTHER_LINUX_ARGUMENTS "")
set(OTHER_LINUX_TARGETS "")
foreach(architecture IN LISTS SQUARE_PROCESSORS)
    if(architecture STREQUAL SQUARE_DEBIAN_ARCHITECTURE)
        continue()
    endif()
    square_processor_row(DEBIAN ${architecture} ROW)
    add_host_program(linux-${architecture} ${ROW_PRESET}-linux.cmake Release square)
    list(APPEND OTHER_LINUX_ARGUMENTS
        --linux ${architecture}=${CMAKE_BINARY_DIR}/linux-${architecture}/square=${ROW_TRIPLE}-strip)
    list(APPEND OTHER_LINUX_TARGETS linux-${architecture})
endforeach()

# The RPMs are laid out by rpmbuild (Debian's package rpm).
find_program(RPMBUILD rpmbuild REQUIRED)
add_custom_target(dist ALL
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/make_dist.py
        --version ${SQUARE_VERSION} --date ${SQUARE_VERSION_DATE}
        --linux ${SQUARE_DEBIAN_ARCHITECTURE}=$<TARGET_FILE:square>=${CMAKE_STRIP}
        ${OTHER_LINUX_ARGUMENTS}
        --windows x86_64=${CMAKE_BINARY_DIR}/windows/square.exe
        --windows i686=${CMAKE_BINARY_DIR}/windows-i686/square.exe
        --dos ${CMAKE_BINARY_DIR}/dos/square.com
        --man ${CMAKE_BINARY_DIR}/square.1
        --maintainer ${SQUARE_MAINTAINER}
        --out ${SQUARE_DIST_DIR}
    DEPENDS square windows windows-i686 dos ${OTHER_LINUX_TARGETS}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Release artefacts in ${SQUARE_DIST_DIR}"
    VERBATIM)

# The artefacts checked: lintian and rpmlint, an install and removal by dpkg and by rpm, the
# archives' contents and programs run alone, and a second and third build from other
# directories that must give the same bytes.
enable_testing()
include(${PROJECT_SOURCE_DIR}/cmake/test_tools.cmake)
square_find_test_tool(LINTIAN lintian lintian)
square_find_test_tool(RPMLINT rpmlint rpmlint)
# The archives' programs of the other processors run under their emulators.
square_find_test_tool(QEMU_USER qemu-aarch64 qemu-user)
if(NOT LINTIAN)
    square_skipped_test(release_artefacts lintian lintian)
elseif(NOT RPMLINT)
    square_skipped_test(release_artefacts rpmlint rpmlint)
elseif(NOT QEMU_USER)
    square_skipped_test(release_artefacts qemu-aarch64 qemu-user)
else()
    add_test(NAME release_artefacts
        COMMAND ${Python3_EXECUTABLE} -m unittest -v test_release
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/release)
    set_tests_properties(release_artefacts PROPERTIES
        ENVIRONMENT "DIST=${SQUARE_DIST_DIR};VERSION=${SQUARE_VERSION};LINTIAN=${LINTIAN};RPMLINT=${RPMLINT}"
        TIMEOUT 300)
endif()
add_test(NAME toolchains_configure_with_the_default_generator
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/release/toolchains.sh ${CMAKE_COMMAND}
        ${PROJECT_SOURCE_DIR})
set_tests_properties(toolchains_configure_with_the_default_generator PROPERTIES TIMEOUT 300)
add_test(NAME release_reproducible
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/release/reproducible.py
        ${PROJECT_SOURCE_DIR})
set_tests_properties(release_reproducible PROPERTIES TIMEOUT 1200)
