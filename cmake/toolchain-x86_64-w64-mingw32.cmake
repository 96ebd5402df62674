# Cross-build for Windows with Debian's mingw-w64 (x86_64) and run the
# resulting programs under Wine.
set(PEXU_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
