// Inputs shared by the benchmarks: realistic process paths and filters that
// match none of them, so that every pair is tried (the slowest decision).
#ifndef VELMORA_TESTS_BENCH_BENCH_DATA_H_
#define VELMORA_TESTS_BENCH_BENCH_DATA_H_

#include <string>
#include <vector>

#include "platform/types.h"

namespace velmora::bench {

inline WideString Widen(const std::string& text) {
  return WideString(text.begin(), text.end());
}

// About 60 units each, like the image paths of a desktop's processes.
inline std::vector<WideString> ProcessPaths(int count) {
  std::vector<WideString> paths;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    paths.push_back(Widen("C:\\Program Files\\Vendor" + n + "\\Product " + n +
                          "\\bin\\program" + n + ".exe"));
  }
  return paths;
}

// The three kinds of lines people write, in rotation, as the configuration
// stores them: a file name, a folder wildcard, an anchored expression.
inline std::vector<WideString> UnmatchedFilters(int count) {
  std::vector<WideString> filters;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
      case 0:
        filters.push_back(Widen("player" + n + "\\.exe"));
        break;
      case 1:
        filters.push_back(
            Widen(".*\\\\steamapps\\\\common\\\\title" + n + "\\\\.*"));
        break;
      default:
        filters.push_back(
            Widen("^d:\\\\tools\\\\(backup|sync)" + n + "[0-9]*\\.exe$"));
        break;
    }
  }
  return filters;
}

}  // namespace velmora::bench

#endif  // VELMORA_TESTS_BENCH_BENCH_DATA_H_
