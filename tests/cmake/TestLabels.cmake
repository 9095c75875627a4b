# The labels every test carries, exactly one each, which the test presets
# and scripts/test.sh --quick select by:
#   unit    one piece of the code, in process, on the fake platform or on
#           this machine's files and processes; quick, and safe to run
#           side by side
#   e2e     a built program run whole (a private bus, Wine, the package's
#           files), one at a time: each run sees every process
#   system  the lab's guest (tests/system)
include_guard(GLOBAL)

set(VELMORA_TEST_LABELS unit e2e system)

# The properties a test of `label` is registered with, into `out`: its
# label and, for a unit test, one slot of the machine's processors, so that
# the unit preset runs as many at once as the machine has (below).
function(velmora_test_properties label out)
  if(NOT label IN_LIST VELMORA_TEST_LABELS)
    message(FATAL_ERROR
      "A test's label must be one of ${VELMORA_TEST_LABELS}, not '${label}'")
  endif()
  set(properties LABELS ${label})
  if(label STREQUAL "unit")
    list(APPEND properties RESOURCE_GROUPS cpus:1)
  endif()
  set(${out} ${properties} PARENT_SCOPE)
endfunction()

# CMake 3.25's test presets cannot say "one job per processor" ("jobs": 0
# runs one test at a time), so the unit preset allows many jobs and hands
# CTest this file, which offers one "cpus" slot per logical processor of the
# machine that configured the build; each unit test takes one.
cmake_host_system_information(RESULT _velmora_cpus
  QUERY NUMBER_OF_LOGICAL_CORES)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/ctest-cpus.json CONTENT
  "{\"version\": {\"major\": 1, \"minor\": 0},
 \"local\": [{\"cpus\": [{\"id\": \"machine\", \"slots\": ${_velmora_cpus}}]}]}
")
