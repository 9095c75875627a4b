# Reproducible packages (cpack -G ZIP), and a SHA256SUMS beside them.
# Included from cmake/Windows.cmake just before include(CPack).
#
# Every entry of a package carries the time of the last commit
# (SOURCE_DATE_EPOCH, which CPack honours), set at packaging time by
# cmake/cpack/project_config.cmake so that it follows new commits without a
# new configure run. Afterwards cmake/cpack/post_build.cmake writes each zip
# again with its entries in name order (CPack adds them in the order the
# file system lists them) and their times in UTC (CPack writes local time),
# and writes SHA256SUMS.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_VELMORA_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_VELMORA_PYTHON "${Python3_EXECUTABLE}")
set(CPACK_VELMORA_NORMALIZE_ZIP
  "${PROJECT_SOURCE_DIR}/dist/windows/normalize_zip.py")
set(CPACK_PROJECT_CONFIG_FILE
  "${PROJECT_SOURCE_DIR}/cmake/cpack/project_config.cmake")
set(CPACK_POST_BUILD_SCRIPTS
  "${PROJECT_SOURCE_DIR}/cmake/cpack/post_build.cmake")
