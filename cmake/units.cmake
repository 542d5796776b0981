# Helpers shared by the CMakeLists of the project.

# av_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s])
# Builds one GoogleTest program and registers it with CTest; cross-built
# programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
function(av_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  # The ThreadSanitizer tree has only the tests of the threaded units.
  if(AV_TSAN)
    if(NOT T_NAME IN_LIST AV_TSAN_TESTS)
      return()
    endif()
    list(APPEND T_LABELS tsan)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} testsupport gmock gtest_main)
  if(WIN32)
    target_link_options(${T_NAME} PRIVATE -mconsole)
  endif()
  # Each program runs in a working folder of its own (files such as
  # assert.html must not collide between programs running in parallel);
  # the folder's fixtures/ are copied there.
  set(wd ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.wd)
  file(MAKE_DIRECTORY ${wd})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
    file(COPY ${CMAKE_CURRENT_SOURCE_DIR}/fixtures DESTINATION ${wd})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no WORKING_DIRECTORY ${wd})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(AV_FUZZ)
    list(APPEND T_LABELS clang)
  endif()
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# av_glob_tests(LIBS lib ...): every test_*.cpp of the current source folder
# becomes a test program of its own (so CTest runs them in parallel).
# WIN32_ONLY names test programs (test_x) that need Windows itself and are
# left out of the native build.
function(av_glob_tests)
  cmake_parse_arguments(G "" "" "LIBS;WIN32_ONLY" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    if(AV_NATIVE AND base IN_LIST G_WIN32_ONLY)
      continue()
    endif()
    av_add_test(NAME ${folder}_${base} SOURCES ${src} LIBS ${G_LIBS})
  endforeach()
endfunction()

# av_host_tool(NAME name SOURCES a.cpp ... [FLAGS flag ...]): builds a small
# program for the build machine itself (code generators, art, the archive
# tool and the stand-in root server), with the host's C++ compiler, also in
# the cross build, so that the tree needs nothing built elsewhere. The
# program is ${AV_HOST_BIN}/name; depend on it through the target host_name.
# It sees the build's cipher key, like the program.
find_program(AV_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
set(AV_HOST_BIN ${CMAKE_BINARY_DIR}/host)
function(av_host_tool)
  cmake_parse_arguments(H "" "NAME" "SOURCES;FLAGS" ${ARGN})
  if(NOT AV_HOST_CXX)
    message(FATAL_ERROR "no host C++ compiler found for ${H_NAME}")
  endif()
  set(srcs)
  set(scanned)
  foreach(s ${H_SOURCES})
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND srcs ${abs})
    list(APPEND scanned CXX ${abs})
  endforeach()
  file(MAKE_DIRECTORY ${AV_HOST_BIN})
  add_custom_command(OUTPUT ${AV_HOST_BIN}/${H_NAME}
    COMMAND ${AV_HOST_CXX} -std=c++17 -O2 -I${CMAKE_SOURCE_DIR} "-DAV_CIPHER_KEY=\"${AV_CIPHER_KEY}\""
            ${H_FLAGS} -o ${AV_HOST_BIN}/${H_NAME} ${srcs}
    DEPENDS ${srcs}
    IMPLICIT_DEPENDS ${scanned}
    COMMENT "Building host tool ${H_NAME}"
    VERBATIM)
  add_custom_target(host_${H_NAME} DEPENDS ${AV_HOST_BIN}/${H_NAME})
endfunction()
