# Included by CTest before the tests of a native tree run (TEST_INCLUDE_FILES
# of the top folder): every test and every program it starts exits with
# AV_SANITIZER_EXITCODE after a sanitizer report, a status that no program
# of the kit uses. Tests that expect a failing status can then tell a report
# from the program's own failure. The options are added after any that the
# caller set, so that these win.
set(AV_SANITIZER_EXITCODE 86)
foreach(var ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS)
  if("$ENV{${var}}" STREQUAL "")
    set(ENV{${var}} "exitcode=${AV_SANITIZER_EXITCODE}")
  else()
    set(ENV{${var}} "$ENV{${var}}:exitcode=${AV_SANITIZER_EXITCODE}")
  endif()
endforeach()
set(ENV{UBSAN_OPTIONS} "$ENV{UBSAN_OPTIONS}:print_stacktrace=1")
set(ENV{AV_SANITIZER_EXITCODE} "${AV_SANITIZER_EXITCODE}")
