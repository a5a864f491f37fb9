# The 32-bit Windows program (i686), with Debian's mingw-w64.
set(SQUARE_WINDOWS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
