# The Linux provider, the `velmora` executable and its installation (which
# the Debian package in debian/ uses). Included by src/CMakeLists.txt on
# Linux.

find_package(PkgConfig REQUIRED)
# sd-bus, for the conversations with systemd-logind (Debian:
# libsystemd-dev). Only its header is used at build time: sd_bus_library.cc
# loads libsystemd.so.0 when a conversation actually starts.
pkg_check_modules(SYSTEMD REQUIRED libsystemd)

set(VELMORA_LINUX_PROVIDER ${PROJECT_SOURCE_DIR}/src/platform/linux)
add_library(velmora_linux_platform STATIC
  ${VELMORA_LINUX_PROVIDER}/journal_reader.cc
  ${VELMORA_LINUX_PROVIDER}/journal_writer.cc
  ${VELMORA_LINUX_PROVIDER}/linux_errors.cc
  ${VELMORA_LINUX_PROVIDER}/linux_formats.cc
  ${VELMORA_LINUX_PROVIDER}/linux_handles.cc
  ${VELMORA_LINUX_PROVIDER}/linux_platform.cc
  ${VELMORA_LINUX_PROVIDER}/logind_client.cc
  ${VELMORA_LINUX_PROVIDER}/procfs.cc
  ${VELMORA_LINUX_PROVIDER}/program_file.cc
  ${VELMORA_LINUX_PROVIDER}/sd_bus_library.cc
  ${VELMORA_LINUX_PROVIDER}/systemd_client.cc)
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
  # Every function in a section of its own, so that the link drops what
  # velmora never calls (the companion's parts of the core, unused parts of
  # libstdc++): 80 KiB less code, and a run's peak memory about as much
  # smaller, since the kernel maps a program's pages in chunks of many.
  target_compile_options(velmora_core PRIVATE
    -ffunction-sections -fdata-sections)
  target_compile_options(velmora_linux_platform PRIVATE
    -ffunction-sections -fdata-sections)
  target_link_options(velmora PRIVATE -Wl,--gc-sections)
  if(VELMORA_PCRE2_16_ARCHIVE)
    target_link_libraries(velmora PRIVATE ${VELMORA_PCRE2_16_ARCHIVE})
  endif()
endif()
# scripts/run.sh runs it from the top of the build folder.
set_target_properties(velmora PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# --- Installation: where a distribution puts each file ---
# The programs in libexec/velmora, with a link there to the configuration
# under sysconfdir (Velmora reads the Velmora.ini beside its own
# executable), velmora-check on PATH, the units, the service's user and
# its polkit rule where systemd and polkit read them, and the manual pages.
# debian/rules installs this with the prefix /usr.
include(GNUInstallDirs)
set(VELMORA_DIST_LINUX ${PROJECT_SOURCE_DIR}/dist/linux)
# Also where tools/check and tools/idle install their programs.
set(VELMORA_LIBEXEC_DIR ${CMAKE_INSTALL_FULL_LIBEXECDIR}/velmora
    CACHE INTERNAL "Where the programs are installed")
set(VELMORA_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/velmora)
# systemd's own directories (Debian 12: /lib/systemd/system and
# /usr/lib/sysusers.d), whatever the prefix.
pkg_get_variable(_velmora_unit_dir systemd systemdsystemunitdir)
pkg_get_variable(_velmora_sysusers_dir systemd sysusersdir)
if(NOT _velmora_unit_dir)
  set(_velmora_unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
if(NOT _velmora_sysusers_dir)
  set(_velmora_sysusers_dir ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d)
endif()
# journalctl's catalog of message ids (Debian 12: /usr/lib/systemd/catalog).
pkg_get_variable(_velmora_catalog_dir systemd catalogdir)
if(NOT _velmora_catalog_dir)
  set(_velmora_catalog_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/catalog)
endif()
set(VELMORA_CATALOG_DIR ${_velmora_catalog_dir} CACHE PATH
    "Where journalctl reads the catalogs of installed packages")
set(VELMORA_UNIT_DIR ${_velmora_unit_dir} CACHE PATH
    "Where systemd reads the units of installed packages")
set(VELMORA_SYSUSERS_DIR ${_velmora_sysusers_dir} CACHE PATH
    "Where systemd-sysusers reads the users of installed packages")
# polkitd reads rules only from /etc/polkit-1/rules.d and
# /usr/share/polkit-1/rules.d.
set(VELMORA_POLKIT_RULES_DIR ${CMAKE_INSTALL_FULL_DATADIR}/polkit-1/rules.d
    CACHE PATH "Where polkitd reads the rules of installed packages")

# The units name the programs by their installed paths, fixed when the
# build is configured.
install(CODE "
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    message(FATAL_ERROR \"The units name programs under ${CMAKE_INSTALL_PREFIX}: \"
      \"set CMAKE_INSTALL_PREFIX when configuring, not --prefix when installing\")
  endif()")
install(TARGETS velmora RUNTIME DESTINATION ${VELMORA_LIBEXEC_DIR})
configure_file(${VELMORA_DIST_LINUX}/velmora.service.in
               ${CMAKE_BINARY_DIR}/systemd/velmora.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/systemd/velmora.service
              ${VELMORA_DIST_LINUX}/velmora.timer
        DESTINATION ${VELMORA_UNIT_DIR})
install(FILES ${VELMORA_DIST_LINUX}/velmora.sysusers
        DESTINATION ${VELMORA_SYSUSERS_DIR} RENAME velmora.conf)
install(FILES ${VELMORA_DIST_LINUX}/velmora.catalog
        DESTINATION ${VELMORA_CATALOG_DIR})
install(FILES ${VELMORA_DIST_LINUX}/velmora.rules
        DESTINATION ${VELMORA_POLKIT_RULES_DIR})
install(FILES ${VELMORA_DIST_LINUX}/Velmora.ini
        DESTINATION ${VELMORA_CONFIG_DIR})
# velmora-check resolves its own link, as Velmora does, and finds velmora
# beside its real executable.
file(RELATIVE_PATH _velmora_check_link ${CMAKE_INSTALL_FULL_BINDIR}
     ${VELMORA_LIBEXEC_DIR}/velmora-check)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_BINDIR}\")
  file(CREATE_LINK \"${VELMORA_CONFIG_DIR}/Velmora.ini\"
       \"\$ENV{DESTDIR}${VELMORA_LIBEXEC_DIR}/Velmora.ini\" SYMBOLIC)
  file(CREATE_LINK \"${_velmora_check_link}\"
       \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_BINDIR}/velmora-check\" SYMBOLIC)")

# Manual pages, from their scdoc sources at build time.
find_program(VELMORA_SCDOC scdoc REQUIRED)
set(VELMORA_MAN_PAGES)
foreach(page IN ITEMS velmora.8 velmora-check.1)
  set(source ${VELMORA_DIST_LINUX}/man/${page}.scd)
  set(output ${CMAKE_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "'${VELMORA_SCDOC}' < '${source}' > '${output}'"
    DEPENDS ${source}
    VERBATIM)
  list(APPEND VELMORA_MAN_PAGES ${output})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(velmora_man_pages ALL DEPENDS ${VELMORA_MAN_PAGES})

# `velmora --version` on Linux.
target_compile_definitions(velmora PRIVATE VELMORA_VERSION="${PROJECT_VERSION}")
