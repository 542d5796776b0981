# The texts that the program translates, as the scanner of
# tests/setup/xlatscan lists them: the translation coverage test reads the
# list, and cdcheck carries it. Rules name where a text is translated: calls
# of XLAT and of helpers handing their argument to it, tables of texts (page
# titles, test captions, echo errors, language names), texts chosen into a
# variable before they are translated (a format, the processor's name), and
# a function whose returned texts are translated.
file(GLOB_RECURSE AV_XLAT_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/setup/*.cpp ${CMAKE_SOURCE_DIR}/setup/*.h
     ${CMAKE_SOURCE_DIR}/o/*.cpp ${CMAKE_SOURCE_DIR}/o/*.h)
set(AV_XLAT_RULES
  call:XLAT call:installError@setup/Install.cpp call:refuse@setup/Uninstall.cpp
  call:refuseDest@setup/Install.cpp call:addLeftover@setup/Uninstall.cpp
  call:badWord@setup/unattended.cpp call:badFile@setup/unattended.cpp
  init:PageInfo init:testStatusTitle init:icmpErrors init:langNames@o/xlat.cpp
  init:format@setup/Install.cpp init:cpu@setup/sysinfo.cpp call:setBeginCaptions@setup/diag.cpp
  body:icmpStatusText)
# The scanner itself is built once, by the first folder that includes this.
if(NOT TARGET host_xlatscan)
  av_host_tool(NAME xlatscan SOURCES ${CMAKE_SOURCE_DIR}/tests/setup/xlatscan/xlatscan.cpp)
endif()
set(AV_XLATSCAN ${AV_HOST_BIN}/xlatscan)
