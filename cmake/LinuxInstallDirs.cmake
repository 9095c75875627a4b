# Where a Linux installation puts each file, for the programs (src/app,
# tools/check, tools/idle) and for the files of dist/linux: the programs in
# libexec/velmora, with a link there to the configuration under sysconfdir
# (Velmora reads the Velmora.ini beside its own executable), velmora-check on
# PATH, the units, the service's user and its polkit rule where systemd and
# polkit read them, and the manual pages. debian/rules installs this with the
# prefix /usr. Included by the top-level CMakeLists.txt on Linux, before any
# install rule.

find_package(PkgConfig REQUIRED)
include(GNUInstallDirs)
set(VELMORA_LIBEXEC_DIR ${CMAKE_INSTALL_FULL_LIBEXECDIR}/velmora
    CACHE INTERNAL "Where the programs are installed")
set(VELMORA_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/velmora)
# Where systemd and polkitd read the files of installed packages, which a
# prefix does not move: systemd reads units and users from its own
# directories (pkg-config systemd: /lib/systemd/system and
# /usr/lib/sysusers.d on Debian 12, /usr/lib/... later) and, for a prefix
# of /usr/local, from /usr/local/lib/systemd/system and
# /usr/local/lib/sysusers.d too (the unit path it reports names the first);
# polkitd reads rules only from /etc/polkit-1/rules.d and from rules.d
# beside its own actions (pkg-config polkit-gobject-1). Each is a cache
# variable, for a distribution whose layout differs.
pkg_get_variable(_velmora_systemd_prefix systemd prefix)
pkg_get_variable(_velmora_unit_dir systemd systemdsystemunitdir)
pkg_get_variable(_velmora_unit_path systemd systemdsystemunitpath)
pkg_get_variable(_velmora_sysusers_dir systemd sysusersdir)
string(REPLACE ":" ";" _velmora_unit_path "${_velmora_unit_path}")
set(_velmora_local_units ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
if(NOT _velmora_unit_dir)
  # No systemd here to ask: its usual places under the prefix.
  set(_velmora_unit_dir ${_velmora_local_units})
  set(_velmora_sysusers_dir ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d)
elseif(NOT CMAKE_INSTALL_PREFIX STREQUAL _velmora_systemd_prefix AND
       _velmora_local_units IN_LIST _velmora_unit_path)
  set(_velmora_unit_dir ${_velmora_local_units})
  set(_velmora_sysusers_dir ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d)
endif()
# journalctl's catalog of message ids (Debian 12: /usr/lib/systemd/catalog).
# journalctl --update-catalog also reads /usr/local/lib/systemd/catalog, so
# an install under /usr/local keeps its catalog there.
pkg_get_variable(_velmora_catalog_dir systemd catalogdir)
if(NOT _velmora_catalog_dir OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  set(_velmora_catalog_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/catalog)
endif()
set(VELMORA_CATALOG_DIR ${_velmora_catalog_dir} CACHE PATH
    "Where journalctl reads the catalogs of installed packages")
# systemd-sleep runs the hooks of one folder only (pkg-config systemd:
# /lib/systemd/system-sleep on Debian 12), whatever the prefix: like the
# polkit rule, the hook goes there from an install under /usr/local too.
pkg_get_variable(_velmora_sleep_dir systemd systemdsleepdir)
if(NOT _velmora_sleep_dir)
  set(_velmora_sleep_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system-sleep)
endif()
set(VELMORA_SLEEP_HOOK_DIR ${_velmora_sleep_dir} CACHE PATH
    "Where systemd-sleep runs the hooks of installed packages")
set(VELMORA_UNIT_DIR ${_velmora_unit_dir} CACHE PATH
    "Where systemd reads the units of installed packages")
set(VELMORA_SYSUSERS_DIR ${_velmora_sysusers_dir} CACHE PATH
    "Where systemd-sysusers reads the users of installed packages")
pkg_get_variable(_velmora_polkit_actions polkit-gobject-1 policydir)
if(_velmora_polkit_actions)
  get_filename_component(_velmora_polkit_dir ${_velmora_polkit_actions}
                         DIRECTORY)
else()
  set(_velmora_polkit_dir /usr/share/polkit-1)
endif()
set(VELMORA_POLKIT_RULES_DIR ${_velmora_polkit_dir}/rules.d CACHE PATH
    "Where polkitd reads the rules of installed packages")

# The units name the programs by their installed paths, fixed when the
# build is configured.
install(CODE "
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    message(FATAL_ERROR \"The units name programs under ${CMAKE_INSTALL_PREFIX}: \"
      \"set CMAKE_INSTALL_PREFIX when configuring, not --prefix when installing\")
  endif()")
