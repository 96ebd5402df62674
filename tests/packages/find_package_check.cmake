# cmake -DBUILD=... -DSCICOS=... -DLIBDIR=... -DSIMULATOR=... -P find_package_check.cmake
# Installs the Runtime and Development components of the build tree BUILD
# into a prefix in a folder of its own (mktemp, so that two runs of the
# tests side by side never share it), and builds and runs the consumer project there
# as on a machine without Scilab's headers: the folder SCICOS, where this
# build found them, is hidden from every find_path. The installed package
# may name no folder of the build machine.
cmake_minimum_required(VERSION 3.20)
get_filename_component(consumer_source ${CMAKE_CURRENT_LIST_DIR}/consumer ABSOLUTE)
execute_process(COMMAND mktemp -d -t pexu-find-package-XXXXXX RESULT_VARIABLE status
  OUTPUT_VARIABLE SCRATCH OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mktemp -d failed (${status})")
endif()
set(prefix ${SCRATCH}/prefix)

# fail(TEXT): the folder goes, then the test fails with TEXT.
function(fail text)
  file(REMOVE_RECURSE ${SCRATCH})
  message(FATAL_ERROR "${text}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    fail("failed (${status}): ${ARGN}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

foreach(component Runtime Development)
  run(${CMAKE_COMMAND} --install ${BUILD} --component ${component} --prefix ${prefix})
endforeach()

file(GLOB_RECURSE targets_files ${prefix}/*/pexuTargets*.cmake)
if(NOT targets_files)
  fail("no pexuTargets.cmake under ${prefix}")
endif()
foreach(file IN LISTS targets_files)
  file(READ ${file} text)
  string(FIND "${text}" "${SCICOS}" at)
  if(NOT at EQUAL -1)
    fail("${file} names the build machine's ${SCICOS}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${consumer_source} -B ${SCRATCH}/consumer -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_IGNORE_PATH=${SCICOS})
string(FIND "${run_output}" "building with PEXU_NO_SCICOS" at)
if(at EQUAL -1)
  fail("the consumer still found scicos_block4.h:\n${run_output}")
endif()
run(${CMAKE_COMMAND} --build ${SCRATCH}/consumer)
set(ENV{PEXU_PORT_LIBRARY} ${prefix}/${LIBDIR}/${SIMULATOR})
run(${SCRATCH}/consumer/loopback_client)
message(STATUS "${run_output}")
file(REMOVE_RECURSE ${SCRATCH})
