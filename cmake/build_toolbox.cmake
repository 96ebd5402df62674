# Copies the toolbox's sources into DEST and runs its builder.sce there.
#   cmake -DSOURCE=toolbox -DDEST=dir "-DSCILAB=xvfb-run|-a|scilab-adv-cli" -DHELP=ON|OFF
#         -DLICENSE=LICENSE -DRANGES=src/pexu_setting_ranges.h -P build_toolbox.cmake
# HELP says whether SCILAB can build the help; then the help jar must exist.
# RANGES is libpexu's table of setting ranges, which the macro build turns
# into the dialogs' pexu_setting_ranges.sci.
# etc/development_library_dir points a toolbox in the source tree at the
# tree's build folder: a built toolbox, which every package copies, leaves
# it out and finds libpexu in its lib/<platform> or PEXU_LIBRARY_DIR.
file(REMOVE_RECURSE ${DEST})
file(COPY ${SOURCE}/ DESTINATION ${DEST}
  PATTERN CMakeLists.txt EXCLUDE
  PATTERN .gitignore EXCLUDE
  PATTERN development_library_dir EXCLUDE
  PATTERN loader.sce EXCLUDE
  PATTERN unloader.sce EXCLUDE
  PATTERN cleaner.sce EXCLUDE
  PATTERN lib EXCLUDE
  PATTERN names EXCLUDE
  PATTERN *.bin EXCLUDE
  PATTERN loader_pal.sce EXCLUDE
  PATTERN pexu_setting_ranges.sci EXCLUDE
  PATTERN jar EXCLUDE
  PATTERN h5 EXCLUDE
  PATTERN master_help.xml EXCLUDE
  PATTERN *.html EXCLUDE
  PATTERN *.bak EXCLUDE
  PATTERN scilab_en_US_help EXCLUDE)
file(COPY ${LICENSE} DESTINATION ${DEST})

string(REPLACE "|" ";" scilab "${SCILAB}")
set(ENV{PEXU_SETTING_RANGES_HEADER} ${RANGES})
# exit(0) after the builder, which an error in it never reaches: Scilab
# 2024.1 ends a session that defined a block holding a diagram (PEXU_RT)
# with status 255 otherwise.
execute_process(COMMAND ${scilab} -nb -quit -e "exec('${DEST}/builder.sce', -1); exit(0);"
  WORKING_DIRECTORY ${DEST}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE result)
set(wanted ${DEST}/loader.sce ${DEST}/macros/lib ${DEST}/macros/loader_pal.sce
  ${DEST}/macros/internals/lib ${DEST}/macros/internals/pexu_setting_ranges.sci)
if(HELP)
  list(APPEND wanted ${DEST}/jar/scilab_en_US_help.jar)
endif()
foreach(file ${wanted})
  if(NOT EXISTS ${file})
    set(result "${result}; no ${file}")
  endif()
endforeach()
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "builder.sce failed (${result}):\n${output}")
endif()
