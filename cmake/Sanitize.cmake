# Instrumented builds: VELMORA_SANITIZE (AddressSanitizer and
# UndefinedBehaviorSanitizer on everything, tests included) and VELMORA_FUZZ
# (libFuzzer targets under clang, with the same sanitizers).
#
# Both apply to every target of the build, so that the library code the
# tests and fuzzers drive is instrumented as well as the drivers.
option(VELMORA_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
option(VELMORA_FUZZ "Build the libFuzzer targets (clang only)" OFF)

# Undefined behaviour must fail a test rather than print and go on.
set(VELMORA_SANITIZER_FLAGS
  -fsanitize=address,undefined
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer)

if(VELMORA_SANITIZE)
  add_compile_options(${VELMORA_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang (use the 'fuzz' preset)")
  endif()
  # Libraries get the coverage instrumentation without libFuzzer's main();
  # each fuzz target links -fsanitize=fuzzer itself.
  add_compile_options(${VELMORA_SANITIZER_FLAGS} -fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=address,undefined)
endif()
