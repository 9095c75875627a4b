# velmora_add_python_suite: registers the tests a Python test file holds,
# one CTest test each, found in the file rather than listed here.
#
#   velmora_add_python_suite(
#     FILE <file>              the suite
#     NAME_PREFIX <prefix>     each test is <prefix><name>
#     LABEL <unit|e2e|system>  the one label of every test of the suite
#                              (tests/cmake/TestLabels.cmake)
#     [CASES]                  the file is a case runner: its tests are its
#                              functions case_NAME; otherwise its
#                              unittest.TestCase classes with tests
#     [COMMAND <args>...]      runs one test as <args>... <name>; by default
#                              Debian's /usr/bin/python3 <file> <name>, which
#                              python3-dbus and python3-dbusmock serve and
#                              whose unittest.main runs the class <name>
#     [ENVIRONMENT <VAR=value>...]
#     [PROPERTIES <property> <value>...])  TIMEOUT, FIXTURES_*, RESOURCE_LOCK
#
# The names are read from the file at configure time (tests/cmake/
# list_suites.py, which imports nothing), and a change to the file configures
# again: a new TestCase class, or a new case, runs in CTest without an edit
# here.

set(VELMORA_LIST_SUITES ${CMAKE_CURRENT_LIST_DIR}/list_suites.py)
include(${CMAKE_CURRENT_LIST_DIR}/TestLabels.cmake)

function(velmora_add_python_suite)
  cmake_parse_arguments(PARSE_ARGV 0 arg "CASES" "FILE;NAME_PREFIX;LABEL"
    "COMMAND;ENVIRONMENT;PROPERTIES")
  if(NOT arg_FILE OR NOT arg_NAME_PREFIX)
    message(FATAL_ERROR "velmora_add_python_suite: FILE and NAME_PREFIX are required")
  endif()
  velmora_test_properties("${arg_LABEL}" label_properties)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(kind classes)
  if(arg_CASES)
    set(kind cases)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${arg_FILE} ${VELMORA_LIST_SUITES})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${VELMORA_LIST_SUITES} ${kind} ${arg_FILE}
    OUTPUT_VARIABLE names
    ERROR_VARIABLE problem
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${arg_FILE}: ${problem}")
  endif()
  if(names STREQUAL "")
    message(FATAL_ERROR "${arg_FILE} holds no ${kind} to run")
  endif()
  set(command ${arg_COMMAND})
  if(NOT command)
    set(command /usr/bin/python3 ${arg_FILE})
  endif()
  foreach(name IN LISTS names)
    set(test ${arg_NAME_PREFIX}${name})
    add_test(NAME ${test} COMMAND ${command} ${name})
    set_tests_properties(${test} PROPERTIES ${label_properties})
    if(arg_ENVIRONMENT)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    if(arg_PROPERTIES)
      set_tests_properties(${test} PROPERTIES ${arg_PROPERTIES})
    endif()
  endforeach()
endfunction()
