# The 64-bit Windows program (x86-64), with Debian's mingw-w64.
set(SQUARE_WINDOWS_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
