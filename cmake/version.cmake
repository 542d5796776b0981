# The version resource of every binary that the kit ships: product name,
# version, company and a description of the file, all from here.
set(AV_PRODUCT_NAME "Aerovale Demo2")
set(AV_COMPANY "Quorvex Entertainment")
set(AV_VERSION "10.51.0.0")
string(REPLACE "." "," AV_VERSION_COMMAS "${AV_VERSION}")

# av_version_rc(NAME name FILE file DESCRIPTION text [DLL] OUT var): writes
# the resource script of one binary and returns its path in var.
function(av_version_rc)
  cmake_parse_arguments(V "DLL" "NAME;FILE;DESCRIPTION;OUT" "" ${ARGN})
  set(AV_VERSION_NAME ${V_NAME})
  set(AV_VERSION_FILE ${V_FILE})
  set(AV_VERSION_DESCRIPTION ${V_DESCRIPTION})
  if(V_DLL)
    set(AV_VERSION_FILETYPE VFT_DLL)
  else()
    set(AV_VERSION_FILETYPE VFT_APP)
  endif()
  set(rc ${CMAKE_BINARY_DIR}/version/${V_NAME}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  set(${V_OUT} ${rc} PARENT_SCOPE)
endfunction()

# av_version_resource(TARGET target DESCRIPTION text): gives an executable
# of the Windows build its version resource.
function(av_version_resource)
  cmake_parse_arguments(V "" "TARGET;DESCRIPTION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  av_version_rc(NAME ${V_TARGET} FILE ${V_TARGET}.exe DESCRIPTION ${V_DESCRIPTION} OUT rc)
  target_sources(${V_TARGET} PRIVATE ${rc})
  # Every binary that carries one is listed for the test of the resources.
  set_property(GLOBAL APPEND PROPERTY AV_VERSIONED_BINARIES $<TARGET_FILE:${V_TARGET}>)
endfunction()
