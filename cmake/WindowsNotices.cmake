# The licence files of the Windows package: LICENSE.txt, and
# THIRD-PARTY-NOTICES.txt for the code the executables link statically
# (dist/windows/make_notices.py). The notices come from the licence files of
# the versions this build links, so that they follow any upgrade of PCRE2 or of
# the toolchain: PCRE2's LICENCE from its source tree, and the copyright
# files of the Debian packages that hold the MinGW-w64 runtime and GCC's
# runtime libraries. Included from cmake/Windows.cmake.

# Which Debian package holds `library`, as the compiler finds it:
# sets <prefix>_PACKAGE ("NAME VERSION") and <prefix>_COPYRIGHT.
function(velmora_package_holding library prefix)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "The compiler does not find ${library}")
  endif()
  file(REAL_PATH "${_path}" _path)
  execute_process(
    COMMAND dpkg-query --search "${_path}"
    OUTPUT_VARIABLE _owner OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _found ERROR_QUIET)
  # "package: path", or "package:arch: path" for a package of one
  # architecture.
  string(REGEX MATCH "^[^:, ]+" _package "${_owner}")
  if(NOT _found EQUAL 0 OR NOT _package)
    message(FATAL_ERROR "No Debian package holds ${_path}: the Windows "
      "package takes the licence of ${library} from that package's "
      "copyright file")
  endif()
  execute_process(
    COMMAND dpkg-query --show "--showformat=\${Version}" ${_package}
    OUTPUT_VARIABLE _version OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(_copyright /usr/share/doc/${_package}/copyright)
  if(NOT EXISTS ${_copyright})
    message(FATAL_ERROR "${_package} has no ${_copyright}")
  endif()
  # An upgrade of the package rewrites the file: configure again, for the
  # new version.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_copyright})
  set(${prefix}_PACKAGE "${_package} ${_version}" PARENT_SCOPE)
  set(${prefix}_COPYRIGHT ${_copyright} PARENT_SCOPE)
endfunction()

velmora_package_holding(libmingwex.a _velmora_mingw)
velmora_package_holding(libstdc++.a _velmora_gcc)

# Like README.txt, with Windows line ends.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt
  @ONLY NEWLINE_STYLE CRLF)

set(VELMORA_NOTICES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(_velmora_pcre2_header ${CMAKE_BINARY_DIR}/_deps/pcre2/pcre2.h)
add_custom_command(
  OUTPUT ${VELMORA_NOTICES}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/dist/windows/make_notices.py
          --out ${VELMORA_NOTICES}
          --pcre2-licence ${VELMORA_PCRE2_SOURCE_DIR}/LICENCE
          --pcre2-header ${_velmora_pcre2_header}
          --mingw-copyright ${_velmora_mingw_COPYRIGHT}
          --mingw-package ${_velmora_mingw_PACKAGE}
          --gcc-copyright ${_velmora_gcc_COPYRIGHT}
          --gcc-package ${_velmora_gcc_PACKAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/windows/make_notices.py
          ${VELMORA_PCRE2_SOURCE_DIR}/LICENCE ${_velmora_pcre2_header}
          ${_velmora_mingw_COPYRIGHT} ${_velmora_gcc_COPYRIGHT}
  COMMENT "Writing the third-party notices"
  VERBATIM)
add_custom_target(velmora_notices ALL DEPENDS ${VELMORA_NOTICES})

install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt ${VELMORA_NOTICES}
  DESTINATION . COMPONENT velmora)
