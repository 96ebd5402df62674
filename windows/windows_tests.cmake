# The Windows tests, declared at the end of the top level (see
# windows/CMakeLists.txt) once the simulated bus and the tests' own port
# libraries exist as targets. Everything lands in <build>/bin, where
# LoadLibraryA finds a DLL beside the program, except the stand-ins below.
include(GoogleTest) # again: this runs in the top level's scope, not in tests/
set(pexu_windows_dir ${PROJECT_SOURCE_DIR}/windows)
set(pexu_bin_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
# The stand-ins carry the names of real DLLs (the host's LibScilab.dll, the
# port-access DLL): keep them out of bin, so a copy of bin never puts a fake
# beside a real Scilab. Tests find them as the current folder.
set(pexu_standin_dir ${CMAKE_BINARY_DIR}/standins)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(pexu_default_port_library inpoutx64.dll)
else()
  set(pexu_default_port_library inpout32.dll)
endif()

# ---- Stand-ins for the host's DLL and the port-access DLL ---------------------

add_library(pexu_libscilab_standin SHARED ${pexu_windows_dir}/libscilab_standin.cpp)
set_target_properties(pexu_libscilab_standin PROPERTIES OUTPUT_NAME LibScilab PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${pexu_standin_dir})
target_link_libraries(pexu_libscilab_standin PRIVATE pexu_warnings)

if(NOT TARGET libpexusim)
  message(FATAL_ERROR "The Windows tests need the simulated bus (backends/sim)")
endif()
# The simulated bus under the name a Windows host binds by default. A copy,
# not a second build: the file is the same library, only its name differs.
add_custom_command(OUTPUT ${pexu_standin_dir}/${pexu_default_port_library}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:libpexusim>
          ${pexu_standin_dir}/${pexu_default_port_library}
  DEPENDS libpexusim
  COMMENT "Simulated bus as ${pexu_default_port_library}")
add_custom_target(pexu_default_port_standin ALL
  DEPENDS ${pexu_standin_dir}/${pexu_default_port_library})

# ---- libpexu.dll as a host links it -------------------------------------------

add_executable(pexu_windows_tests ${pexu_windows_dir}/test_windows_dll.cpp)
target_link_libraries(pexu_windows_tests PRIVATE libpexu pexu_warnings GTest::gtest GTest::gtest_main)
target_compile_definitions(pexu_windows_tests PRIVATE
  DEFAULT_PORT_LIBRARY="${pexu_default_port_library}")
add_dependencies(pexu_windows_tests pexu_default_port_standin pexu_libscilab_standin
  pexutestport_complete pexutestport_no_out32 pexutestport_driver_closed)
gtest_discover_tests(pexu_windows_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "windows."
  WORKING_DIRECTORY ${pexu_standin_dir})

# ---- Console lines of a short simulation --------------------------------------

add_executable(pexu_host_console ${pexu_windows_dir}/host_console.cpp)
target_link_libraries(pexu_host_console PRIVATE libpexu pexu_libscilab_standin pexu_warnings)
add_dependencies(pexu_host_console pexu_default_port_standin)

# pexu_run_check(NAME EXPECTED FILES [SETTINGS...]): run the first of the
# "|"-separated FILES in a folder holding just those, and compare its
# standard output with EXPECTED; SETTINGS are further -D settings of
# run_console_check.cmake.
function(pexu_run_check name expected files)
  add_test(NAME windows.${name}
    COMMAND ${CMAKE_COMMAND}
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -DRUN_DIR=${CMAKE_CURRENT_BINARY_DIR}/runs/${name}
            "-DFILES=${files}"
            -DEXPECTED=${pexu_windows_dir}/${expected}
            ${ARGN}
            -P ${pexu_windows_dir}/run_console_check.cmake)
endfunction()

# pexu_console_test(NAME EXPECTED FILE...): the host program beside
# libpexu.dll, the stand-in LibScilab.dll and the FILEs.
function(pexu_console_test name expected)
  string(JOIN "|" files $<TARGET_FILE:pexu_host_console> $<TARGET_FILE:libpexu>
              $<TARGET_FILE:pexu_libscilab_standin> ${ARGN})
  pexu_run_check(console.${name} ${expected} "${files}")
endfunction()
pexu_console_test(bound console_bound.txt ${pexu_standin_dir}/${pexu_default_port_library})
pexu_console_test(missing_port_library console_missing_port_library.txt)

# ---- Outside the host: no LibScilab.dll anywhere ----------------------------

# The allocator is delay-loaded, so a program that uses only the bus and
# settings functions starts without Scilab, and a block there stays inert.
if(NOT TARGET pexu)
  message(FATAL_ERROR "The Windows tests need the pexu tool (tools/pexu)")
endif()
# pexu_tool_test(NAME EXPECTED ARG...): pexu.exe with libpexu.dll and the
# simulated bus named through PEXU_PORT_LIBRARY.
function(pexu_tool_test name expected)
  string(JOIN "|" files $<TARGET_FILE:pexu> $<TARGET_FILE:libpexu> $<TARGET_FILE:libpexusim>)
  string(JOIN "|" arguments ${ARGN})
  pexu_run_check(without_host.pexu_${name} ${expected} "${files}"
    "-DARGS=${arguments}" -DPORT_LIBRARY=$<TARGET_FILE_NAME:libpexusim>)
endfunction()
pexu_tool_test(doctor pexu_doctor.txt doctor)
pexu_tool_test(scan pexu_scan.txt scan)

# The blocks' test of a program without a host, as on Linux; the tests run
# in bin, which holds no LibScilab.dll.
set(pexu_blocks_tests_dir ${PROJECT_SOURCE_DIR}/tests/blocks)
add_executable(pexu_windows_without_host_tests
  ${pexu_blocks_tests_dir}/console_capture.cpp ${pexu_blocks_tests_dir}/test_without_host.cpp)
target_link_libraries(pexu_windows_without_host_tests PRIVATE libpexu pexu_warnings
  GTest::gtest GTest::gtest_main)
gtest_discover_tests(pexu_windows_without_host_tests DISCOVERY_TIMEOUT 60
  TEST_PREFIX "windows.without_host." WORKING_DIRECTORY ${pexu_bin_dir})

# ---- Export and import tables (read on the build machine) ---------------------

add_test(NAME windows.export_table
  COMMAND sh ${pexu_windows_dir}/check_dll_exports.sh ${CMAKE_OBJDUMP} ${CMAKE_NM}
             $<TARGET_FILE:libpexu> $<TARGET_LINKER_FILE:libpexu>
             ${PROJECT_SOURCE_DIR}/src/pexu.h ${pexu_windows_dir}/libpexu_state.def)
