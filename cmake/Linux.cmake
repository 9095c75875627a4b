# The Linux provider, the `velmora` executable, its installation into one
# self-contained folder and its Debian package. Included by src/CMakeLists.txt
# on Linux.

find_package(PkgConfig REQUIRED)
# sd-bus, for the conversations with systemd-logind (Debian:
# libsystemd-dev). Only its header is used at build time: sd_bus_library.cc
# loads libsystemd.so.0 when a conversation actually starts.
pkg_check_modules(SYSTEMD REQUIRED libsystemd)

set(VELMORA_LINUX_PROVIDER ${PROJECT_SOURCE_DIR}/src/platform/linux)
add_library(velmora_linux_platform STATIC
  ${VELMORA_LINUX_PROVIDER}/linux_errors.cc
  ${VELMORA_LINUX_PROVIDER}/linux_formats.cc
  ${VELMORA_LINUX_PROVIDER}/linux_handles.cc
  ${VELMORA_LINUX_PROVIDER}/linux_platform.cc
  ${VELMORA_LINUX_PROVIDER}/logind_client.cc
  ${VELMORA_LINUX_PROVIDER}/procfs.cc
  ${VELMORA_LINUX_PROVIDER}/sd_bus_library.cc)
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

# Components: the default one is the folder itself (the programs and the
# units); "folder" adds the example Velmora.ini to a plain `cmake --install`;
# "deb" (never part of a plain install) holds what only the package puts
# outside the folder: the configuration under /etc with a link to it in
# the folder, velmora-check on PATH, the manual pages and the Debian
# documents.
set(VELMORA_DIST_LINUX ${PROJECT_SOURCE_DIR}/dist/linux)
install(TARGETS velmora RUNTIME DESTINATION .)
install(FILES ${VELMORA_DIST_LINUX}/Velmora.ini DESTINATION . COMPONENT folder)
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

# Manual pages, from their scdoc sources at build time.
find_program(VELMORA_SCDOC scdoc REQUIRED)
set(VELMORA_MAN_PAGES)
foreach(page IN ITEMS velmora.8 velmora-check.1)
  set(source ${VELMORA_DIST_LINUX}/man/${page}.scd)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "'${VELMORA_SCDOC}' < '${source}' | gzip -9n > '${output}'"
    DEPENDS ${source}
    VERBATIM)
  list(APPEND VELMORA_MAN_PAGES ${output})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${output} DESTINATION /usr/share/man/man${section}
          COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()
set(VELMORA_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${VELMORA_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND sh -c "gzip -9n < '${VELMORA_DIST_LINUX}/changelog' > '${VELMORA_CHANGELOG}'"
  DEPENDS ${VELMORA_DIST_LINUX}/changelog
  VERBATIM)
add_custom_target(velmora_package_documents ALL
  DEPENDS ${VELMORA_MAN_PAGES} ${VELMORA_CHANGELOG})

install(FILES ${VELMORA_DIST_LINUX}/Velmora.ini DESTINATION /etc/velmora
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${VELMORA_DIST_LINUX}/copyright ${VELMORA_CHANGELOG}
        DESTINATION /usr/share/doc/velmora COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${VELMORA_DIST_LINUX}/lintian-overrides
        DESTINATION /usr/share/lintian/overrides RENAME velmora
        COMPONENT deb EXCLUDE_FROM_ALL)
# Velmora finds its configuration beside its real executable, and
# velmora-check resolves its own link the same way, so both links work.
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}/usr/bin\")
  file(CREATE_LINK \"/etc/velmora/Velmora.ini\"
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Velmora.ini\" SYMBOLIC)
  file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/velmora-check\"
       \"\$ENV{DESTDIR}/usr/bin/velmora-check\" SYMBOLIC)
" COMPONENT deb EXCLUDE_FROM_ALL)

# --- Debian package (cpack -G DEB) ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora developers <developers@velmora.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "sleep unless a listed program is running")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmora puts the computer to sleep, or into hibernation, unless one of the
programs listed in /etc/velmora/Velmora.ini is running. The shipped
systemd timer runs it only once logind reports the machine idle for a set
time. velmora-check explains what Velmora would do and why.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_STRIP_FILES ON)
# Finds libc6, libpcre2-16-0 and the rest from the linked libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs and units, and the package's own files; not "folder".
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
# The programs load libsystemd0 only when they speak to logind (dlopen),
# which shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsystemd0")
# The user's filters survive upgrades; removing the package disables the
# units if they were linked.
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/velmora/Velmora.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian/conffiles ${VELMORA_DIST_LINUX}/preinst
    ${VELMORA_DIST_LINUX}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(${PROJECT_SOURCE_DIR}/cmake/ReproduciblePackage.cmake)
include(CPack)

# `velmora --version` on Linux.
target_compile_definitions(velmora PRIVATE VELMORA_VERSION="${PROJECT_VERSION}")
