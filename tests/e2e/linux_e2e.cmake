# End-to-end tests of the Linux build: the real `velmora`, copied into
# temporary folders, against a private bus with a mock logind.
# Included by tests/CMakeLists.txt.

add_executable(velmora_test_sleeper ${CMAKE_CURRENT_LIST_DIR}/sleeper.cc)

set(VELMORA_E2E_SUITES
  WithFlagsTest      # today's logind: SuspendWithFlags/HibernateWithFlags
  OldLogindTest      # a logind without them: Suspend/Hibernate
  RefusingLogindTest # a logind that says no
  NoBusTest          # no system bus at all
  SystemLogTest      # one line in the system log per run
  RefusingLogindLogTest
  NoBusLogTest
  HelpTest)          # --help and --version
foreach(suite IN LISTS VELMORA_E2E_SUITES)
  # Debian's python3: python3-dbusmock and python3-dbus live there.
  add_test(NAME linux_e2e.${suite}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/linux_e2e_test.py
            ${suite})
  set_tests_properties(linux_e2e.${suite} PROPERTIES
    ENVIRONMENT
      "VELMORA_BIN=$<TARGET_FILE:velmora>;VELMORA_SLEEPER=$<TARGET_FILE:velmora_test_sleeper>"
    TIMEOUT 300)
endforeach()

# velmora-idle, the idle gate of velmora.service, against the same mock
# logind, followed by velmora when the gate lets the run through.
foreach(suite IN ITEMS LogindTest NoLogindTest NoBusTest)
  add_test(NAME idle_e2e.${suite}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/idle_e2e_test.py
            ${suite})
  set_tests_properties(idle_e2e.${suite} PROPERTIES
    ENVIRONMENT
      "VELMORA_BIN=$<TARGET_FILE:velmora>;VELMORA_IDLE_BIN=$<TARGET_FILE:velmora-idle>"
    TIMEOUT 300)
endforeach()

# velmora as velmora.service runs it: a user of its own with CAP_SYS_PTRACE
# only (setpriv; skipped unless run as root).
add_test(NAME linux_service.ServiceIdentityTest
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/linux_service_test.py
          ServiceIdentityTest)
set_tests_properties(linux_service.ServiceIdentityTest PROPERTIES
  ENVIRONMENT
    "VELMORA_BIN=$<TARGET_FILE:velmora>;VELMORA_SLEEPER=$<TARGET_FILE:velmora_test_sleeper>"
  TIMEOUT 300)
