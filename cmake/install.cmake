# cmake --install: libpexu with its header, the port libraries beside it
# (where libpexu looks for them), the pexu tool, pexu.pc, the CMake package
# pexu (find_package(pexu) gives pexu::pexu), the built toolbox, and the
# licence. CPack makes a Debian package of the same.
include(CMakePackageConfigHelpers)

if(NOT WIN32)
  # One SONAME per incompatible interface; the toolbox links the unversioned
  # name, programs the SONAME.
  set_target_properties(libpexu PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
set_target_properties(libpexu PROPERTIES EXPORT_NAME pexu)

# Two components besides the documents and the toolbox: Runtime, what runs
# (the libraries, the tool; what an archive's lib folder holds), and
# Development, what a program built against libpexu needs besides (the
# header, the import library, pexu.pc, the CMake package).
install(TARGETS libpexu EXPORT pexuTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/src/pexu.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

# ---- What every package ships --------------------------------------------------

# The libraries that travel beside libpexu: the port libraries it loads by
# name from its own folder (POSIX) or the program's (Windows), never linked,
# so no SONAME and no link name (the simulated bus, the hardware backend,
# the recorder); and libpexucall, what Scilab's call() reaches of libpexu,
# which the toolbox links from libpexu's folder. One entry per library: the
# install rules, the archives' lib folders and the .deb all follow this list.
set(PEXU_COMPANION_LIBRARIES libpexucall libpexusim libpexuport libpexurec)

set(PEXU_SHIPPED_BINARIES libpexu pexu)
foreach(library IN LISTS PEXU_COMPANION_LIBRARIES)
  if(TARGET ${library})
    list(APPEND PEXU_SHIPPED_BINARIES ${library})
    install(TARGETS ${library} COMPONENT Runtime
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()
install(TARGETS pexu COMPONENT Runtime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# scripts/package.sh builds this target and stages each archive's lib
# folder with `cmake --install --component Runtime`.
add_custom_target(pexu_binaries)
add_dependencies(pexu_binaries ${PEXU_SHIPPED_BINARIES})

if(NOT WIN32)
  # Every shipped file is linked with the run path it is installed with, so
  # the build tree, `cmake --install`, the .deb and the ATOMS archive carry
  # the same one: entries relative to the file's own folder only. (A run
  # path CMake rewrites at install time keeps an absolute build folder or an
  # empty entry, which the loader takes as the current folder.)
  # libpexucall finds libpexu beside it; the tool finds it beside it (build
  # tree, archive) or in the library folder of its prefix (installed).
  file(RELATIVE_PATH pexu_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(pexu_tool_runpath "$ORIGIN")
  if(NOT pexu_bin_to_lib STREQUAL "")
    list(APPEND pexu_tool_runpath "$ORIGIN/${pexu_bin_to_lib}")
  endif()
  set_target_properties(${PEXU_SHIPPED_BINARIES} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  set_target_properties(libpexucall PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(pexu PROPERTIES INSTALL_RPATH "${pexu_tool_runpath}")

  # The C++ runtime is linked in and its symbols stay inside: a shipped file
  # needs no libstdc++ or libgcc_s of the system's, so it loads into a
  # Scilab that brings an older C++ runtime of its own, and no program sees
  # our copy. (The Windows builds link their runtime statically already.)
  option(PEXU_STATIC_CXX_RUNTIME "Link the C++ runtime statically into the shipped libraries and the tool" ON)
  # The sanitizers' runtimes want the shared C++ runtime.
  set(PEXU_CXX_RUNTIME_INSIDE OFF)
  if(PEXU_STATIC_CXX_RUNTIME AND NOT PEXU_SANITIZE)
    set(PEXU_CXX_RUNTIME_INSIDE ON)
    foreach(binary IN LISTS PEXU_SHIPPED_BINARIES)
      target_link_options(${binary} PRIVATE -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL)
      # A C++ library's copy of the runtime is released when it is unloaded.
      get_target_property(binary_type ${binary} TYPE)
      get_target_property(binary_sources ${binary} SOURCES)
      list(FILTER binary_sources EXCLUDE REGEX "\\.c$")
      if(binary_type STREQUAL "SHARED_LIBRARY" AND binary_sources)
        target_sources(${binary} PRIVATE ${PROJECT_SOURCE_DIR}/platform/cxx_runtime_release.cpp)
      endif()
    endforeach()
  endif()
endif()

# pkg-config. scicos_block4.h, which pexu.h includes for the blocks'
# declarations, comes from Scilab's headers (Debian's scilab-include).
set(PEXU_PC_SCICOS_CFLAGS "")
if(NOT SCICOS_INCLUDE_DIR STREQUAL "/usr/include")
  set(PEXU_PC_SCICOS_CFLAGS " -I${SCICOS_INCLUDE_DIR}")
endif()
# Paths relative to the file's own folder, so a tree installed with
# --prefix or DESTDIR and moved still describes itself.
file(RELATIVE_PATH PEXU_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PEXU_PC_TO_PREFIX "${PEXU_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/pexu.pc.in ${CMAKE_BINARY_DIR}/pexu.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pexu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

# The CMake package.
set(pexu_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/pexu)
install(EXPORT pexuTargets NAMESPACE pexu:: DESTINATION ${pexu_cmake_dir} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pexuConfig.cmake.in
  ${CMAKE_BINARY_DIR}/pexuConfig.cmake INSTALL_DESTINATION ${pexu_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/pexuConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/pexuConfig.cmake ${CMAKE_BINARY_DIR}/pexuConfigVersion.cmake
  DESTINATION ${pexu_cmake_dir} COMPONENT Development)

# The licence, in Debian's machine-readable copyright format where the
# package manager looks for it, and as it is.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE pexu_license_lines)
set(PEXU_LICENSE_TEXT "")
foreach(line IN LISTS pexu_license_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND PEXU_LICENSE_TEXT " ${line}\n")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The documents, where the man page points.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The recording docs/bench-debugging.md replays and decodes.
install(FILES ${PROJECT_SOURCE_DIR}/tests/sigrok/recorder-sample.vcd DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The bus's sigrok decoder, where libsigrokdecode looks: under /usr the
# system's decoders, under a home's .local the user's.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/sigrok/pexu DESTINATION ${CMAKE_INSTALL_DATADIR}/libsigrokdecode/decoders
  PATTERN __pycache__ EXCLUDE)

# The toolbox under the data folder. It finds libpexu in its own
# lib/<platform>, which is made a link to the installed library folder.
if(PEXU_BUILD_TOOLBOX AND NOT WIN32)
  set(pexu_toolbox_install_dir ${CMAKE_INSTALL_DATADIR}/pexu/toolbox)
  install(DIRECTORY ${PEXU_TOOLBOX_DIR}/ DESTINATION ${pexu_toolbox_install_dir})
  set(pexu_toolbox_platform linux-${CMAKE_SYSTEM_PROCESSOR})
  file(RELATIVE_PATH pexu_toolbox_to_lib
    ${CMAKE_INSTALL_FULL_DATADIR}/pexu/toolbox/lib ${CMAKE_INSTALL_FULL_LIBDIR})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pexu_toolbox_install_dir}/lib/${pexu_toolbox_platform}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pexu_toolbox_install_dir}/lib\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${pexu_toolbox_to_lib}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Linking: \${link} -> ${pexu_toolbox_to_lib}\")")
endif()

# ---- CPack: the Debian package -------------------------------------------------

set(CPACK_PACKAGE_NAME libpexu)
set(CPACK_PACKAGE_VENDOR "The libpexu developers")
set(CPACK_PACKAGE_CONTACT "The libpexu developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "libpexu drives small I/O devices on a PC parallel port through a clocked\n"
  "nibble bus. The package holds the library and its header, the simulated\n"
  "bus, the ppdev hardware backend, the recording port library, the pexu\n"
  "command-line tool, pexu.pc, the CMake package pexu, and the Scilab toolbox\n"
  "pexu in /usr/share/pexu/toolbox.\n"
  "License: ${PEXU_LICENSE}.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pexu.h includes scicos_block4.h.
set(CPACK_DEBIAN_PACKAGE_DEPENDS scilab-include)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "scilab-cli, scilab-full-bin")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/prerm)
include(CPack)
