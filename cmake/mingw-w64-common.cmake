# Shared by the two mingw-w64 toolchain files, which set PEXU_MINGW_TRIPLET.
#
# The -posix compilers: the default win32 thread model cannot build
# GoogleTest. Programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR,
# so ctest and gtest_discover_tests work as on the host.
set(CMAKE_SYSTEM_NAME Windows)
if(PEXU_MINGW_TRIPLET MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

set(CMAKE_C_COMPILER ${PEXU_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PEXU_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PEXU_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${PEXU_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${PEXU_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${PEXU_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's block record is plain C and the same on every platform: take it
# from the build machine's Scilab headers (Debian's scilab-include), which the
# root-path rules above would otherwise hide.
if(NOT SCICOS_INCLUDE_DIR AND EXISTS /usr/include/scilab/scicos_block4.h)
  set(SCICOS_INCLUDE_DIR /usr/include/scilab CACHE PATH "Folder holding scicos_block4.h")
endif()

# A missing runtime DLL makes a program exit silently with code 53 under
# Wine: link the C++ runtime, libgcc and winpthread into every binary.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

find_program(PEXU_WINE wine)
if(PEXU_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PEXU_WINE})
endif()
