# The release: this build's Linux program, the Windows and MS-DOS programs built from the same
# sources by their own toolchains, and the artefacts made of the three in SQUARE_DIST_DIR.
include(ExternalProject)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(SQUARE_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Where the release artefacts go")
set(SQUARE_MAINTAINER "The square developers <square@example.org>" CACHE STRING
    "The maintainer named by the Debian package")

set(DEBIAN_ARCHITECTURES x86_64=amd64 aarch64=arm64 riscv64=riscv64 i686=i386)
foreach(pair IN LISTS DEBIAN_ARCHITECTURES)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 processor)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL processor)
        list(GET pair 1 SQUARE_DEBIAN_ARCHITECTURE)
    endif()
endforeach()
if(NOT SQUARE_DEBIAN_ARCHITECTURE)
    message(FATAL_ERROR "release: no Debian architecture for ${CMAKE_SYSTEM_PROCESSOR}")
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
add_host_program(dos dos-m16.cmake MinSizeRel square.com)
# The Linux program for the other processors with a folder of stubs, for their packages.
add_host_program(linux-aarch64 aarch64-linux.cmake Release square)
add_host_program(linux-riscv64 riscv64-linux.cmake Release square)
add_host_program(linux-i686 i686-linux.cmake Release square)

add_custom_target(dist ALL
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/make_dist.py
        --version ${PROJECT_VERSION}
        --linux ${SQUARE_DEBIAN_ARCHITECTURE}=$<TARGET_FILE:square>=${CMAKE_STRIP}
        --linux arm64=${CMAKE_BINARY_DIR}/linux-aarch64/square=aarch64-linux-gnu-strip
        --linux riscv64=${CMAKE_BINARY_DIR}/linux-riscv64/square=riscv64-linux-gnu-strip
        --linux i386=${CMAKE_BINARY_DIR}/linux-i686/square=i686-linux-gnu-strip
        --windows ${CMAKE_BINARY_DIR}/windows/square.exe
        --dos ${CMAKE_BINARY_DIR}/dos/square.com
        --man ${CMAKE_BINARY_DIR}/square.1
        --maintainer ${SQUARE_MAINTAINER}
        --out ${SQUARE_DIST_DIR}
    DEPENDS square windows dos linux-aarch64 linux-riscv64 linux-i686
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Release artefacts in ${SQUARE_DIST_DIR}"
    VERBATIM)

# The artefacts checked: lintian, an install and removal by dpkg, the archives' contents, and
# a second and third build from other directories that must give the same bytes.
enable_testing()
include(${PROJECT_SOURCE_DIR}/cmake/test_tools.cmake)
square_find_test_tool(LINTIAN lintian lintian)
add_test(NAME release_artefacts
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_release
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/release)
set_tests_properties(release_artefacts PROPERTIES
    ENVIRONMENT "DIST=${SQUARE_DIST_DIR};VERSION=${PROJECT_VERSION};LINTIAN=${LINTIAN}"
    TIMEOUT 300)
add_test(NAME release_reproducible
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/release/reproducible.py
        ${PROJECT_SOURCE_DIR})
set_tests_properties(release_reproducible PROPERTIES TIMEOUT 1200)
