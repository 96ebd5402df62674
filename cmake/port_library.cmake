# pexu_exports_only(TARGET MAP): on Linux, TARGET exports just what MAP (a
# version script) lists; everything else, the standard library's template
# code a build type leaves out of line included, stays inside.
function(pexu_exports_only target map)
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()

# pexu_port_library_exports(TARGET MAP): a port-access library exports just
# what MAP lists on Linux, and plain Inp32/Out32 names for its __stdcall
# functions on 32-bit Windows, as the core looks them up.
function(pexu_port_library_exports target map)
  pexu_exports_only(${target} ${map})
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
endfunction()
