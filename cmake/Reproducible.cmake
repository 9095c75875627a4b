# Reproducible builds: two clean builds of one commit, in any two folders,
# give the same bytes. Included from the top-level CMakeLists.txt before any
# target is defined, so that every target (the bundled PCRE2 included)
# compiles and links this way.
#
# No folder of the build machine ends up in a binary: the source and build
# folders are cut from every path the compiler records (__FILE__, debug
# information, the object's file name).
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
# The PE header has a link time stamp unless told otherwise.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
