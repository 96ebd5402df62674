# cmake -DBUILD=... -DSCICOS=... -DSCRATCH=... -DLIBDIR=... -DSIMULATOR=... -P find_package_check.cmake
# Installs the Runtime and Development components of the build tree BUILD
# into a prefix of SCRATCH, and builds and runs the consumer project there
# as on a machine without Scilab's headers: the folder SCICOS, where this
# build found them, is hidden from every find_path. The installed package
# may name no folder of the build machine.
cmake_minimum_required(VERSION 3.20)
get_filename_component(consumer_source ${CMAKE_CURRENT_LIST_DIR}/consumer ABSOLUTE)
file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

foreach(component Runtime Development)
  run(${CMAKE_COMMAND} --install ${BUILD} --component ${component} --prefix ${prefix})
endforeach()

file(GLOB_RECURSE targets_files ${prefix}/*/pexuTargets*.cmake)
if(NOT targets_files)
  message(FATAL_ERROR "no pexuTargets.cmake under ${prefix}")
endif()
foreach(file IN LISTS targets_files)
  file(READ ${file} text)
  string(FIND "${text}" "${SCICOS}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file} names the build machine's ${SCICOS}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${consumer_source} -B ${SCRATCH}/consumer -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_IGNORE_PATH=${SCICOS})
string(FIND "${run_output}" "building with PEXU_NO_SCICOS" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the consumer still found scicos_block4.h:\n${run_output}")
endif()
run(${CMAKE_COMMAND} --build ${SCRATCH}/consumer)
set(ENV{PEXU_PORT_LIBRARY} ${prefix}/${LIBDIR}/${SIMULATOR})
run(${SCRATCH}/consumer/loopback_client)
message(STATUS "${run_output}")
file(REMOVE_RECURSE ${SCRATCH})
