# What a Windows build takes from the build machine that a cross build cannot
# find by itself: GoogleTest built with the cross compiler, and CLI11's
# headers. Included by the top level before the tool and the tests.

# ---- GoogleTest for the target ------------------------------------------------

# Debian ships GoogleTest for the build machine only, and its sources: build
# those with the cross compiler, under the names find_package would give.
if(PEXU_BUILD_TESTS AND NOT TARGET GTest::gtest)
  set(PEXU_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest)")
  if(NOT EXISTS ${PEXU_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${PEXU_GTEST_SOURCE_DIR}: install googletest")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${PEXU_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# ---- CLI11 for the target -----------------------------------------------------

# CLI11 is headers only, the same for every target, but Debian installs it
# into the build machine's /usr/include, which a cross build must not search
# as a whole. Offer just its CLI/ folder, under the package name the tool's
# find_package(CLI11) asks for.
set(PEXU_CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11 headers (Debian's libcli11-dev)")
if(EXISTS ${PEXU_CLI11_HEADERS}/CLI.hpp AND NOT CLI11_DIR)
  set(cli11_root ${CMAKE_BINARY_DIR}/cli11)
  file(MAKE_DIRECTORY ${cli11_root}/include)
  file(CREATE_LINK ${PEXU_CLI11_HEADERS} ${cli11_root}/include/CLI SYMBOLIC)
  file(WRITE ${cli11_root}/CLI11Config.cmake
    "if(NOT TARGET CLI11::CLI11)\n"
    "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
    "  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cli11_root}/include)\n"
    "endif()\n")
  set(CLI11_DIR ${cli11_root} CACHE PATH "CLI11 package for the cross build" FORCE)
endif()
