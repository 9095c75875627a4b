# Reproducible builds: two clean builds of one commit, in any two folders,
# give the same bytes. Included from the top-level CMakeLists.txt before any
# target is defined, so that every target (the bundled PCRE2 included)
# compiles and links this way.

# Cuts `folder` (replaced by `replacement`) from every path the compiler
# records: __FILE__, debug information, the object's file name. Debug builds
# keep whole paths, for debuggers and sanitizer reports; nothing ships from
# them.
function(velmora_map_prefix folder replacement)
  add_compile_options(
    "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:-ffile-prefix-map=${folder}/=${replacement}>")
endfunction()

# No folder of the build machine ends up in a binary.
velmora_map_prefix("${PROJECT_SOURCE_DIR}" "")
velmora_map_prefix("${PROJECT_BINARY_DIR}" "")

# The PE header has a link time stamp unless told otherwise.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
