# End-to-end tests of the Linux build: the real `velmora`, `velmora-idle` and
# `velmora-check`, copied into temporary folders, against a private bus with
# a mock logind. Included by tests/CMakeLists.txt when the Linux provider is
# part of the build.

# A stand-in for a running program, started from chosen paths.
add_executable(velmora_test_sleeper ${CMAKE_CURRENT_LIST_DIR}/sleeper.cc)

# Every suite is told where each program of the build is; each uses the
# ones it runs.
set(e2e_environment
  VELMORA_BIN=$<TARGET_FILE:velmora>
  VELMORA_CHECK_BIN=$<TARGET_FILE:velmora-check>
  VELMORA_IDLE_BIN=$<TARGET_FILE:velmora-idle>
  VELMORA_SLEEPER=$<TARGET_FILE:velmora_test_sleeper>)

# velmora against logind with and without the *WithFlags methods, a logind
# that says no, no bus at all; its line in the system log; --help and
# --version.
velmora_add_python_suite(
  FILE ${CMAKE_CURRENT_LIST_DIR}/linux_e2e_test.py
  NAME_PREFIX linux_e2e.
  LABEL e2e
  ENVIRONMENT ${e2e_environment}
  PROPERTIES TIMEOUT 300)

# velmora-idle, the idle gate of velmora.service, against the same mock
# logind, followed by velmora when the gate lets the run through.
velmora_add_python_suite(
  FILE ${CMAKE_CURRENT_LIST_DIR}/idle_e2e_test.py
  NAME_PREFIX idle_e2e.
  LABEL e2e
  ENVIRONMENT ${e2e_environment}
  PROPERTIES TIMEOUT 300)

# --- Reliability: hostile files and process churn through the real binary ---
velmora_add_python_suite(
  FILE ${CMAKE_CURRENT_LIST_DIR}/linux_hostile_test.py
  NAME_PREFIX linux_hostile.
  LABEL e2e
  ENVIRONMENT ${e2e_environment}
  PROPERTIES TIMEOUT 600)
# --- end Reliability ---

# velmora-check beside velmora, reusing this harness (its sleeper and mock
# logind), with a mock systemd for the schedule, and velmora-idle to show
# that the report's gate decides as the gate does.
velmora_add_python_suite(
  FILE ${CMAKE_CURRENT_LIST_DIR}/check_e2e_test.py
  NAME_PREFIX check_e2e.
  LABEL e2e
  ENVIRONMENT ${e2e_environment}
  PROPERTIES TIMEOUT 300)

velmora_add_python_suite(
  FILE ${CMAKE_CURRENT_LIST_DIR}/check_schedule_e2e_test.py
  NAME_PREFIX check_schedule_e2e.
  LABEL e2e
  ENVIRONMENT ${e2e_environment}
  PROPERTIES TIMEOUT 300)

# velmora as velmora.service runs it: a user of its own with CAP_SYS_PTRACE
# only (setpriv; skipped unless run as root).
velmora_add_python_suite(
  FILE ${CMAKE_CURRENT_LIST_DIR}/linux_service_test.py
  NAME_PREFIX linux_service.
  LABEL e2e
  ENVIRONMENT ${e2e_environment}
  PROPERTIES TIMEOUT 300)
