# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE): the time
# every entry of the package carries. A SOURCE_DATE_EPOCH given by the
# caller wins; otherwise the time of the last commit; outside a git
# checkout, a fixed time (1980-01-01, the earliest a zip entry can hold).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(_velmora_epoch 315532800)
  execute_process(
    COMMAND git -C "${CPACK_VELMORA_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE _velmora_commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _velmora_git
    ERROR_QUIET)
  if(_velmora_git EQUAL 0 AND _velmora_commit_time MATCHES "^[0-9]+$")
    set(_velmora_epoch "${_velmora_commit_time}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${_velmora_epoch}")
endif()
