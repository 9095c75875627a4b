# The Windows release package (its tests: tests/windows/WindowsTests.cmake).
# The provider and Velmora.exe are declared beside their sources
# (src/platform/win32, src/app). Included from src/CMakeLists.txt when
# cross-compiling with one of the MinGW-w64 toolchains, after Velmora.exe.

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
