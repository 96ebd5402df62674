# What this build ships, written for the scripts (package.sh, the suites) as
# ${CMAKE_BINARY_DIR}/pexu_shipped.sh, a file bash sources: the version, the
# file names of PEXU_SHIPPED_BINARIES as built here, the toolbox's lib
# folder for this platform, a line on each file for the Windows archives'
# README, and the names of the packages. Included by install.cmake once
# PEXU_SHIPPED_BINARIES is complete.

# The toolbox reads its version from its DESCRIPTION; the packages carry
# the project's. One of them changed alone would ship two versions.
file(STRINGS ${PROJECT_SOURCE_DIR}/toolbox/DESCRIPTION pexu_toolbox_version REGEX "^Version:")
string(REGEX REPLACE "^Version: *" "" pexu_toolbox_version "${pexu_toolbox_version}")
if(NOT pexu_toolbox_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CMakeLists.txt says version ${PROJECT_VERSION}, "
                      "toolbox/DESCRIPTION '${pexu_toolbox_version}': make them the same")
endif()

# What each shipped file is, for a person reading the archive's lib folder.
set(pexu_ship_note_libpexu "the blocks' computational functions and the bus functions")
set(pexu_ship_note_libpexucall
  "the bench commands of $<TARGET_FILE_NAME:pexu> and the console functions (pexu_scan, pexu_read, ..., pexu_check) for Scilab's call()")
set(pexu_ship_note_libpexusim "the simulated bus (pexu_use_simulated_bus() binds it)")
set(pexu_ship_note_libpexuport "the hardware backend: the parallel port through the kernel's ppdev")
set(pexu_ship_note_libpexurec "records every port access (pexu_record(), pexu --record)")
set(pexu_ship_note_pexu "the command-line tool (run it from this folder)")

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(pexu_ship_platform windows-x64)
  else()
    set(pexu_ship_platform windows-x86)
  endif()
else()
  set(pexu_ship_platform linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

# One bash word: single-quoted, a quote inside closed and reopened.
function(pexu_ship_quote text out)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

# The libraries first, the tool last, as a person reads the folder.
set(pexu_ship_order ${PEXU_SHIPPED_BINARIES})
list(REMOVE_ITEM pexu_ship_order pexu)
list(APPEND pexu_ship_order pexu)
set(pexu_ship_files "")
set(pexu_ship_notes "")
foreach(binary IN LISTS pexu_ship_order)
  get_target_property(binary_type ${binary} TYPE)
  get_target_property(binary_soversion ${binary} SOVERSION)
  # A versioned library ships as the name the toolbox links and its SONAME
  # (programs ask for that); everything else as built.
  # (SOVERSION 0 is a version: no truth test.)
  set(name "$<TARGET_FILE_NAME:${binary}>")
  set(names "${name}")
  if(NOT WIN32 AND binary_type STREQUAL "SHARED_LIBRARY" AND NOT binary_soversion MATCHES "NOTFOUND$")
    set(name "$<TARGET_LINKER_FILE_NAME:${binary}>")
    set(names "${name} $<TARGET_SONAME_FILE_NAME:${binary}>")
  endif()
  string(APPEND pexu_ship_files " ${names}")
  if(NOT DEFINED pexu_ship_note_${binary})
    message(FATAL_ERROR "cmake/ship_list.cmake: say in pexu_ship_note_${binary} what ${binary} is")
  endif()
  pexu_ship_quote("${name}|${pexu_ship_note_${binary}}" note)
  string(APPEND pexu_ship_notes "\n    ${note}")
endforeach()

set(pexu_ship_archive pexu_${PROJECT_VERSION}.bin)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/pexu_shipped.sh CONTENT
"# What this build ships: written by CMake (cmake/ship_list.cmake). Sourced by
# the scripts; do not edit.
PEXU_VERSION=${PROJECT_VERSION}
# The toolbox's folder for this platform's binaries: lib/PEXU_PLATFORM.
PEXU_PLATFORM=${pexu_ship_platform}
# The files of lib/PEXU_PLATFORM (installed: the tool in bin/, the others
# in the library folder), and what each is (FILE|WHAT).
PEXU_TOOL=$<TARGET_FILE_NAME:pexu>
PEXU_SHIPPED_FILES=(${pexu_ship_files} )
PEXU_SHIPPED_NOTES=(${pexu_ship_notes}
)
# The ATOMS archives, and the Debian package (NAME_VERSION_ARCH.deb).
PEXU_ARCHIVE_LINUX=${pexu_ship_archive}.x86_64.linux.tar.gz
PEXU_ARCHIVE_WIN64=${pexu_ship_archive}.x64.windows.zip
PEXU_ARCHIVE_WIN32=${pexu_ship_archive}.x86.windows.scilab-6.1-to-2023.zip
PEXU_DEB_NAME=${CPACK_PACKAGE_NAME}
")
