# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS): each
# zip is written again with its entries in name order and their times in
# UTC (dist/windows/normalize_zip.py), then SHA256SUMS lists
# every package in the output folder, in the format `sha256sum -c` reads.
foreach(_velmora_package IN LISTS CPACK_PACKAGE_FILES)
  if(_velmora_package MATCHES "\\.zip$")
    execute_process(
      COMMAND "${CPACK_VELMORA_PYTHON}" "${CPACK_VELMORA_NORMALIZE_ZIP}"
              "${_velmora_package}"
      RESULT_VARIABLE _velmora_normalized)
    if(NOT _velmora_normalized EQUAL 0)
      message(FATAL_ERROR "Could not normalize ${_velmora_package}")
    endif()
  endif()
endforeach()

# CPack copies the packages into CPACK_PACKAGE_DIRECTORY after this script;
# their names and bytes are final already.
set(_velmora_sums "")
foreach(_velmora_package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${_velmora_package}" _velmora_hash)
  get_filename_component(_velmora_name "${_velmora_package}" NAME)
  string(APPEND _velmora_sums "${_velmora_hash}  ${_velmora_name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${_velmora_sums}")
