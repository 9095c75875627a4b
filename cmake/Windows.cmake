# The Windows build: the Win32 provider, Velmora.exe with its resources and
# the release package (its tests: tests/windows/WindowsTests.cmake). Included
# from src/CMakeLists.txt when cross-compiling with one of the MinGW-w64
# toolchains.

set(VELMORA_WINDOWS_DIST_DIR ${PROJECT_SOURCE_DIR}/dist/windows)

# --- The provider -----------------------------------------------------------

add_library(velmora_win32_platform STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/win32_platform.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/win32_diagnostics.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/event_log_reader.cc)
# No import library for shlwapi or powrprof: the provider takes both from the
# system folder at run time, so a DLL of either name planted beside the
# program is never loaded (and a direct call to either fails to link).
target_link_libraries(velmora_win32_platform
  PUBLIC velmora_core
  PRIVATE velmora_warnings)
# Windows 6.0 (Vista) is the oldest system Velmora runs on: declaring it keeps
# newer functions out of reach of the headers.
target_compile_definitions(velmora_win32_platform PRIVATE
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0600 WINVER=0x0600)

# --- Velmora.exe ------------------------------------------------------------

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VELMORA_ICON ${CMAKE_CURRENT_BINARY_DIR}/velmora.ico)
add_custom_command(
  OUTPUT ${VELMORA_ICON}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_icon.py
          ${VELMORA_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icon.py
  COMMENT "Drawing the application icon"
  VERBATIM)

set(VELMORA_RC ${VELMORA_WINDOWS_DIST_DIR}/velmora.rc)
set_source_files_properties(${VELMORA_RC} PROPERTIES
  OBJECT_DEPENDS "${VELMORA_ICON};${VELMORA_WINDOWS_DIST_DIR}/Velmora.exe.manifest")

add_executable(Velmora WIN32
  ${CMAKE_CURRENT_SOURCE_DIR}/app/main_windows.cc
  ${VELMORA_RC}
  ${VELMORA_ICON})
set_target_properties(Velmora PROPERTIES OUTPUT_NAME Velmora)
# windres looks for the files the .rc names in its include directories.
target_include_directories(Velmora PRIVATE
  ${VELMORA_WINDOWS_DIST_DIR} ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(Velmora PRIVATE
  velmora_win32_platform velmora_core velmora_warnings)
# The wide-character GUI start-up (wWinMain), no console, and a header that
# declares Windows 6.0 as the oldest system version and subsystem version.
target_link_options(Velmora PRIVATE
  -municode -mwindows
  -Wl,--subsystem,windows:6.0
  -Wl,--major-os-version,6 -Wl,--minor-os-version,0
  -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0)

# --- The release package (cpack -G ZIP) -------------------------------------

install(TARGETS Velmora RUNTIME DESTINATION . COMPONENT velmora)
install(FILES
    ${VELMORA_WINDOWS_DIST_DIR}/Velmora.ini
    ${VELMORA_WINDOWS_DIST_DIR}/README.txt
    ${VELMORA_WINDOWS_DIST_DIR}/Velmora.xml
    ${VELMORA_WINDOWS_DIST_DIR}/Velmora-system.xml
  DESTINATION . COMPONENT velmora)
include(${PROJECT_SOURCE_DIR}/cmake/WindowsNotices.cmake)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VELMORA_WINDOWS_ARCH win32)
else()
  set(VELMORA_WINDOWS_ARCH win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_FILE_NAME
  "Velmora-${PROJECT_VERSION}-${VELMORA_WINDOWS_ARCH}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
# Only our own component: the bundled PCRE2 brings install rules of its own
# (headers, static library) that do not belong in the package.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};velmora;/")
include(${PROJECT_SOURCE_DIR}/cmake/ReproduciblePackage.cmake)
include(CPack)
