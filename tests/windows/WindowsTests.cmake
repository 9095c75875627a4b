# Tests of the Windows build, included from tests/CMakeLists.txt.
#
# Every build: the executable is checked without running it (PE header,
# imports, resources), and the release zip is built and inspected.
# 32-bit build: the Windows Installer package is made and its tables read,
# and the release signed.
# 64-bit build: Velmora.exe runs under wine64 end to end, and the Win32
# provider's own tests run there too; the package made from the 32-bit
# build's zip is installed, repaired, upgraded and uninstalled under Wine's
# msiexec with the 64-bit build of its custom actions.

set(VELMORA_WINDOWS_TEST_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# A stand-in for a running program, for the runs under Wine; also a plain
# console program without resources that the executable checks must reject.
add_executable(velmora_sleeper ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/sleeper.c)
target_link_options(velmora_sleeper PRIVATE -municode)
target_link_libraries(velmora_sleeper PRIVATE user32)

# What an attacker would drop beside Velmora.exe under a system DLL's name.
# Built for 32-bit too: the system-test lab runs that build under 32-bit
# Wine (tests/system).
add_library(velmora_planted_dll SHARED
  ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/planted_dll.c)
set_target_properties(velmora_planted_dll PROPERTIES
  PREFIX "" OUTPUT_NAME planted)
target_link_options(velmora_planted_dll PRIVATE -static-libgcc)

# --- The executable, without running it -------------------------------------

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_velmora_machine i386)
else()
  set(_velmora_machine amd64)
endif()

# The checks read the PE file with Debian's python3-pefile, which only
# Debian's own interpreter is sure to see.
find_program(VELMORA_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH
  REQUIRED)

add_test(NAME windows.exe_checks
  COMMAND ${VELMORA_SYSTEM_PYTHON3} ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_exe.py
          --machine ${_velmora_machine} --objdump ${CMAKE_OBJDUMP}
          $<TARGET_FILE:Velmora>)
# The checks must fail for a program without those properties, and only
# where it lacks them (it is a 32- or 64-bit PE like Velmora.exe).
add_test(NAME windows.exe_checks_reject_console_program
  COMMAND ${VELMORA_SYSTEM_PYTHON3} ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_exe.py
          --machine ${_velmora_machine} --objdump ${CMAKE_OBJDUMP}
          --expect-failures subsystem,version,imports,manifest,versioninfo,icon
          $<TARGET_FILE:velmora_sleeper>)

# Each check catches its fault in an otherwise good copy of Velmora.exe.
add_test(NAME windows.exe_checks_catch_faults
  COMMAND ${VELMORA_SYSTEM_PYTHON3}
          ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_exe_test.py
          --machine ${_velmora_machine} --objdump ${CMAKE_OBJDUMP}
          $<TARGET_FILE:Velmora>)

# The companion: a console program with a manifest and a version block of its
# own.
add_test(NAME windows.check_exe_checks
  COMMAND ${VELMORA_SYSTEM_PYTHON3} ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_exe.py
          --machine ${_velmora_machine} --objdump ${CMAKE_OBJDUMP}
          --program velmora-check.exe $<TARGET_FILE:velmora-check>)
add_test(NAME windows.check_exe_checks_catch_faults
  COMMAND ${VELMORA_SYSTEM_PYTHON3}
          ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_exe_test.py
          --machine ${_velmora_machine} --objdump ${CMAKE_OBJDUMP}
          --program velmora-check.exe $<TARGET_FILE:velmora-check>)

# The MSI's custom actions: the entry points the package names, exported
# by their plain names, and imports of system DLLs only; a DLL without them
# (the planted one) must fail the same checks.
add_test(NAME windows.setup_dll_checks
  COMMAND ${VELMORA_SYSTEM_PYTHON3}
          ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_setup_dll.py
          --machine ${_velmora_machine}
          --wxs ${PROJECT_SOURCE_DIR}/dist/windows/Velmora.wxs
          $<TARGET_FILE:velmora_setup>)
add_test(NAME windows.setup_dll_checks_reject_other_dll
  COMMAND ${VELMORA_SYSTEM_PYTHON3}
          ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_setup_dll.py
          --machine ${_velmora_machine}
          --wxs ${PROJECT_SOURCE_DIR}/dist/windows/Velmora.wxs
          $<TARGET_FILE:velmora_planted_dll>)
# Passes on the checks' own failure lines only, never on a crash.
set_tests_properties(windows.setup_dll_checks_reject_other_dll PROPERTIES
  PASS_REGULAR_EXPRESSION "FAIL: exports .*\nFAIL: does not import msi.dll")

add_test(NAME windows.zip_package
  COMMAND Python3::Interpreter ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_package.py
          --cpack ${CMAKE_CPACK_COMMAND}
          --build-dir ${CMAKE_BINARY_DIR}
          --work ${CMAKE_CURRENT_BINARY_DIR}/package-test
          --exe $<TARGET_FILE:Velmora>
          --license ${PROJECT_SOURCE_DIR}/LICENSE
          --pcre2-licence ${VELMORA_PCRE2_SOURCE_DIR}/LICENCE)

# The notices keep what the linked code asks for, and only that.
add_test(NAME windows.make_notices
  COMMAND Python3::Interpreter
          ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/make_notices_test.py)

# Reading the built files is an end-to-end check; the checkers' own tests
# are unit tests.
velmora_test_properties(e2e _velmora_e2e)
velmora_test_properties(unit _velmora_unit)
set_tests_properties(windows.exe_checks windows.check_exe_checks
  windows.setup_dll_checks windows.setup_dll_checks_reject_other_dll
  windows.zip_package PROPERTIES ${_velmora_e2e})
set_tests_properties(windows.exe_checks_reject_console_program
  windows.exe_checks_catch_faults windows.check_exe_checks_catch_faults
  windows.make_notices PROPERTIES ${_velmora_unit})

# --- The Windows Installer package (32-bit build) ---------------------------

find_program(VELMORA_WINE64 NAMES wine64
  PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
  NO_CMAKE_FIND_ROOT_PATH)
find_program(VELMORA_WINESERVER NAMES wineserver
  PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
  NO_CMAKE_FIND_ROOT_PATH)

# The package is made from the shipped 32-bit build's zip, with the 32-bit
# custom action DLL. Its tables are checked, and the zip is left for the run
# under Wine's msiexec, which the 64-bit build makes (below).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_velmora_msi_work ${CMAKE_CURRENT_BINARY_DIR}/msi-test)
  add_test(NAME windows.msi_package
    COMMAND Python3::Interpreter ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_msi.py
            --cpack ${CMAKE_CPACK_COMMAND}
            --build-dir ${CMAKE_BINARY_DIR}
            --work ${_velmora_msi_work}
            --version ${PROJECT_VERSION}
            --previous-version 0.0.1
            --setup-dll $<TARGET_FILE:velmora_setup>)
  set_tests_properties(windows.msi_package PROPERTIES
    FIXTURES_SETUP velmora_msi TIMEOUT 300 ${_velmora_e2e})
  # The release signed with a throwaway certificate, and checked.
  add_test(NAME windows.signing
    COMMAND Python3::Interpreter
            ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/signing_test.py
            --zip ${_velmora_msi_work}/Velmora-${PROJECT_VERSION}-win32.zip
            --version ${PROJECT_VERSION}
            --setup-dll $<TARGET_FILE:velmora_setup>)
  set_tests_properties(windows.signing PROPERTIES
    FIXTURES_REQUIRED velmora_msi TIMEOUT 300 ${_velmora_e2e})
endif()

# --- Under Wine -------------------------------------------------------------

# wine64 runs 64-bit programs only; 32-bit Wine does not run on this kind of
# host.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()

if(NOT VELMORA_WINE64 OR NOT VELMORA_WINESERVER)
  message(WARNING "wine64 not found: the tests under Wine are left out")
  return()
endif()

# One Wine prefix for every run, and the programs each run may use.
set(_velmora_wine_work ${CMAKE_CURRENT_BINARY_DIR}/wine-test)
set(_velmora_wine_e2e
  Python3::Interpreter ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/wine_e2e.py
  --wine ${VELMORA_WINE64} --wineserver ${VELMORA_WINESERVER}
  --work ${_velmora_wine_work}
  --exe $<TARGET_FILE:Velmora>
  --check $<TARGET_FILE:velmora-check>
  --sleeper $<TARGET_FILE:velmora_sleeper>
  --planted-dll $<TARGET_FILE:velmora_planted_dll>
  --example-ini ${PROJECT_SOURCE_DIR}/dist/windows/Velmora.ini)

# The provider's own tests, with GoogleTest built from the source Debian
# ships (libgtest-dev) by the same cross compiler.
set(VELMORA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest source tree, built for the Windows tests")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VELMORA_GTEST_SOURCE_DIR}
  ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
add_executable(win32_platform_test
  ${PROJECT_SOURCE_DIR}/tests/platform/win32/win32_platform_test.cc)
target_link_libraries(win32_platform_test PRIVATE
  velmora_win32_platform velmora_core velmora_warnings GTest::gtest_main)

# One prefix for the whole run, created first and taken down last.
add_test(NAME windows.wine.setup COMMAND ${_velmora_wine_e2e} setup)
add_test(NAME windows.wine.cleanup COMMAND ${_velmora_wine_e2e} cleanup)
set_tests_properties(windows.wine.setup PROPERTIES
  FIXTURES_SETUP velmora_wine TIMEOUT 300 ${_velmora_e2e})
set_tests_properties(windows.wine.cleanup PROPERTIES
  FIXTURES_CLEANUP velmora_wine TIMEOUT 120 ${_velmora_e2e})

add_test(NAME windows.wine.win32_platform
  COMMAND ${_velmora_wine_e2e} program $<TARGET_FILE:win32_platform_test>)
# The provider's unit tests, though under Wine: e2e, with the other runs
# that need the prefix.
set_tests_properties(windows.wine.win32_platform PROPERTIES
  FIXTURES_REQUIRED velmora_wine RESOURCE_LOCK velmora_wine TIMEOUT 300
  ${_velmora_e2e})

# The cases share the prefix, and a program one case starts is visible to
# every other: they take turns.
velmora_add_python_suite(
  FILE ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/wine_e2e.py CASES
  NAME_PREFIX windows.wine.
  LABEL e2e
  COMMAND ${_velmora_wine_e2e} case
  PROPERTIES
    FIXTURES_REQUIRED velmora_wine RESOURCE_LOCK velmora_wine TIMEOUT 300)

# The package under Wine's msiexec: made from the 32-bit build's release zip
# (left by its windows.msi_package test; scripts/test.d/30-windows.sh builds
# and tests win32 first) with this build's 64-bit custom action DLL, since
# wine64 runs no 32-bit code. A prefix of its own.
set(VELMORA_WIN32_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/win32 CACHE PATH
  "The 32-bit build whose release zip the MSI test under Wine installs")
add_test(NAME windows.msi_wine
  COMMAND Python3::Interpreter
          ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/msi_wine_test.py
          --wine ${VELMORA_WINE64} --wineserver ${VELMORA_WINESERVER}
          --work ${CMAKE_CURRENT_BINARY_DIR}/msi-wine
          --zip ${VELMORA_WIN32_BUILD_DIR}/tests/msi-test/Velmora-${PROJECT_VERSION}-win32.zip
          --version ${PROJECT_VERSION} --previous-version 0.0.1
          --setup-dll $<TARGET_FILE:velmora_setup>)
set_tests_properties(windows.msi_wine PROPERTIES TIMEOUT 900 ${_velmora_e2e})

# velmora-check.exe beside Velmora.exe, in the same prefix and folders.
velmora_add_python_suite(
  FILE ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_wine_test.py CASES
  NAME_PREFIX windows.wine.check_
  LABEL e2e
  COMMAND
    Python3::Interpreter ${VELMORA_WINDOWS_TEST_SOURCE_DIR}/check_wine_test.py
    --wine ${VELMORA_WINE64} --wineserver ${VELMORA_WINESERVER}
    --work ${_velmora_wine_work}
    --exe $<TARGET_FILE:Velmora>
    --check $<TARGET_FILE:velmora-check>
    --sleeper $<TARGET_FILE:velmora_sleeper>
  PROPERTIES
    FIXTURES_REQUIRED velmora_wine RESOURCE_LOCK velmora_wine TIMEOUT 300)
