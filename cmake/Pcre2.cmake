# Provides the target velmora_pcre2: PCRE2 with 16-bit code units.
#
# Native Linux builds use the system's libpcre2-16 (Debian: libpcre2-dev).
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
  add_library(velmora_pcre2 INTERFACE)
  target_link_libraries(velmora_pcre2 INTERFACE PkgConfig::PCRE2_16)
endif()

# Windows builds: Debian ships no MinGW build of PCRE2, so we compile
# Debian's pcre2 source package as part of our own build: the 16-bit library
# only, static, without JIT. Configuring never downloads it: the dependency
# script does (scripts/install-deps.sh with the windows list, which
# scripts/test.sh runs, through scripts/fetch-pcre2.sh).
if(WIN32)
  set(VELMORA_PCRE2_SOURCE_DIR "${PROJECT_SOURCE_DIR}/build/_deps/pcre2/src"
    CACHE PATH "Unpacked PCRE2 source tree for the Windows builds")
  if(NOT EXISTS "${VELMORA_PCRE2_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No PCRE2 source in ${VELMORA_PCRE2_SOURCE_DIR}. "
      "Fetch it first with: scripts/install-deps.sh windows "
      "(or point VELMORA_PCRE2_SOURCE_DIR at an unpacked pcre2 source tree)")
  endif()

  # PCRE2 declares these with option(), which ignores plain variables under
  # its own policy settings: only cache entries reach it.
  set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
  set(BUILD_STATIC_LIBS ON CACHE BOOL "" FORCE)
  set(PCRE2_BUILD_PCRE2_8 OFF CACHE BOOL "" FORCE)
  set(PCRE2_BUILD_PCRE2_16 ON CACHE BOOL "" FORCE)
  set(PCRE2_BUILD_PCRE2_32 OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_JIT OFF CACHE BOOL "" FORCE)
  set(PCRE2_BUILD_PCRE2GREP OFF CACHE BOOL "" FORCE)
  set(PCRE2_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(PCRE2_SHOW_REPORT OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_LIBBZ2 OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_LIBZ OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_LIBEDIT OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_LIBREADLINE OFF CACHE BOOL "" FORCE)

  # Its source may live outside ours (a shared download): cut that folder
  # from recorded paths too, for the same bytes wherever it is.
  velmora_map_prefix("${VELMORA_PCRE2_SOURCE_DIR}" "pcre2/")

  # Its install rules land in their own component, which the Windows package
  # leaves out (see cmake/Windows.cmake).
  set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME pcre2)
  add_subdirectory("${VELMORA_PCRE2_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/pcre2"
    EXCLUDE_FROM_ALL SYSTEM)
  unset(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME)

  # pcre2-16-static carries PCRE2_STATIC and its generated header directory.
  add_library(velmora_pcre2 INTERFACE)
  target_link_libraries(velmora_pcre2 INTERFACE pcre2-16-static)
  target_compile_definitions(velmora_pcre2 INTERFACE PCRE2_STATIC)
endif()
