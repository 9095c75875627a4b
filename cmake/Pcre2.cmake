# Provides the target velmora_pcre2: PCRE2 with 16-bit code units.
#
# Native Linux builds use the system's libpcre2-16 (Debian: libpcre2-dev).
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
  add_library(velmora_pcre2 INTERFACE)
  target_link_libraries(velmora_pcre2 INTERFACE PkgConfig::PCRE2_16)
endif()
