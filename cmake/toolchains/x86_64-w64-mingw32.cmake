# Cross-compiling the 64-bit Windows build (the one the tests run under
# wine64, which cannot run 32-bit programs on this kind of host).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VELMORA_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
