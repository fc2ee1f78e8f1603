# Run at build time after a test program is linked: lists its cases and writes one CTest test
# per suite (the program with a filter on that suite), so that a process starts Qt and the
# sanitizers once for all cases of a suite. A failing case is still named in the suite's output.
#
# In: TEST_EXECUTABLE, TEST_PREFIX, OUT_FILE, TEST_ENV, TEST_TIMEOUT.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _err
  RESULT_VARIABLE _rc
  TIMEOUT 300)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_rc}):\n${_err}")
endif()

# A suite line starts in the first column and ends in '.', maybe with a comment after it.
string(REPLACE ";" "," _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_content "")
set(_count 0)
# Qt's own event dispatcher (QT_NO_GLIB): threads that start GLib's keep data in dynamic
# thread-local blocks that the leak checker of the test build fails to walk at exit.
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    set(_name "${TEST_PREFIX}.${_suite}")
    string(APPEND _content
      "add_test([==[${_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES ENVIRONMENT [==[${TEST_ENV};QT_NO_GLIB=1]==] TIMEOUT ${TEST_TIMEOUT})\n")
    math(EXPR _count "${_count} + 1")
  endif()
endforeach()
if(_count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite")
endif()

# Rewritten only when it changed, so that CTest's record of test costs stays meaningful.
set(_old "")
if(EXISTS "${OUT_FILE}")
  file(READ "${OUT_FILE}" _old)
endif()
if(NOT _old STREQUAL _content)
  file(WRITE "${OUT_FILE}" "${_content}")
endif()
