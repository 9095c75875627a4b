# The Linux provider, the `velmora` executable, its installation into one
# self-contained folder and its Debian package. Included by src/CMakeLists.txt
# on Linux.

find_package(PkgConfig REQUIRED)
# sd-bus, for the sleep request to systemd-logind (Debian: libsystemd-dev).
# Only its header is used at build time: logind_client.cc loads
# libsystemd.so.0 when a request is actually made.
pkg_check_modules(SYSTEMD REQUIRED libsystemd)

set(VELMORA_LINUX_PROVIDER ${PROJECT_SOURCE_DIR}/src/platform/linux)
add_library(velmora_linux_platform STATIC
  ${VELMORA_LINUX_PROVIDER}/linux_formats.cc
  ${VELMORA_LINUX_PROVIDER}/linux_platform.cc
  ${VELMORA_LINUX_PROVIDER}/logind_client.cc
  ${VELMORA_LINUX_PROVIDER}/procfs.cc)
target_include_directories(velmora_linux_platform PRIVATE
  ${SYSTEMD_INCLUDE_DIRS})
target_compile_options(velmora_linux_platform PRIVATE ${SYSTEMD_CFLAGS_OTHER})
target_link_libraries(velmora_linux_platform
  PUBLIC velmora_core
  PRIVATE ${CMAKE_DL_LIBS})

add_executable(velmora ${PROJECT_SOURCE_DIR}/src/app/main_linux.cc)
target_link_libraries(velmora PRIVATE velmora_linux_platform velmora_core)
# Most of a short run was the dynamic loader's work on libstdc++ (2 MB of
# symbols to bind for the few the program uses) and libpcre2-16; linked in,
# only libc is loaded. PCRE2 comes from Debian's static archive, when it is
# installed, placed ahead of the shared library that velmora_core brings, which
# --as-needed then drops. velmora-check keeps the shared libraries. Not in the
# instrumented builds, whose runtimes expect the shared libraries.
find_library(VELMORA_PCRE2_16_ARCHIVE NAMES libpcre2-16.a
  HINTS ${PCRE2_16_LIBRARY_DIRS})
if(NOT VELMORA_SANITIZE AND NOT VELMORA_FUZZ)
  target_link_options(velmora PRIVATE
    -static-libstdc++ -static-libgcc -Wl,--as-needed)
  if(VELMORA_PCRE2_16_ARCHIVE)
    target_link_libraries(velmora PRIVATE ${VELMORA_PCRE2_16_ARCHIVE})
  endif()
endif()
# scripts/run.sh runs it from the top of the build folder.
set_target_properties(velmora PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# --- Installation: everything in one folder, Velmora.ini beside the binary ---
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/opt/velmora" CACHE PATH
      "Folder that receives velmora and Velmora.ini" FORCE)
endif()

set(VELMORA_DIST_LINUX ${PROJECT_SOURCE_DIR}/dist/linux)
install(TARGETS velmora RUNTIME DESTINATION .)
install(FILES ${VELMORA_DIST_LINUX}/Velmora.ini DESTINATION .)
install(FILES ${VELMORA_DIST_LINUX}/velmora.timer DESTINATION systemd)
# The service names the binary by its installed path, which is known only at
# install time (`cmake --install --prefix` and CPack's staging both change it).
install(CODE "
  set(VELMORA_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${VELMORA_DIST_LINUX}/velmora.service.in\"
                 \"${CMAKE_BINARY_DIR}/systemd/velmora.service\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/systemd/velmora.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/systemd\")
")

# --- Debian package (cpack -G DEB) ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# Finds libc6, libpcre2-16-0 and libsystemd0 from the linked libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsystemd0")  # dlopen'ed: shlibdeps misses it
# The user's filters survive upgrades; removing the package disables the
# units if they were linked.
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles
     "${CMAKE_INSTALL_PREFIX}/Velmora.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian/conffiles ${VELMORA_DIST_LINUX}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
