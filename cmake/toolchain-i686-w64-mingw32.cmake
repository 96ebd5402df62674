# Cross-build for Windows with Debian's mingw-w64 (i686) and run the
# resulting programs under Wine.
set(PEXU_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
