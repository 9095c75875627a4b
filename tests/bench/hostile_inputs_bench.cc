// How long hostile inputs make a run take: loading configurations built to
// be slow to parse, and single searches of patterns built to be slow to
// match. The figures go into the README's hostile-input table; nothing here
// is a pass/fail check.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "app/suspend_guard.h"
#include "config/config_file.h"
#include "platform/fake/fake_platform.h"
#include "scan/veto.h"

namespace velmora {
namespace {

enum Kind : int {
  kGarbage,         // random bytes, line breaks included
  kMalformedUtf8,   // signature, then ill-formed sequences on short lines
  kLoneSurrogates,  // UTF-16 LE lines of unpaired surrogates
  kShortFilters,    // one short wildcard filter per line
  kLongSpecials,    // one line of '.', each escaped when translated
  kLongLetters,     // one line of letters, nothing to translate
};
constexpr const char* kKindNames[] = {"garbage",         "malformed_utf8",
                                      "lone_surrogates", "short_filters",
                                      "long_specials",   "long_letters"};

std::string Configuration(Kind kind, std::size_t size) {
  std::string bytes;
  std::mt19937 random(7);
  switch (kind) {
    case kGarbage:
      bytes = "[filters]\n";
      while (bytes.size() < size) bytes.push_back(static_cast<char>(random()));
      // Keep the whole size in play: a zero byte would end the text.
      for (char& b : bytes) b = b == '\0' ? '\x01' : b;
      break;
    case kMalformedUtf8:
      bytes = "\xEF\xBB\xBF[filters]\n";
      while (bytes.size() < size) bytes += "\xC3\x28\xED\xA0\x80\xF4\x90x\n";
      break;
    case kLoneSurrogates:
      bytes = std::string("\xFF\xFE[\0f\0i\0l\0t\0e\0r\0s\0]\0\n\0", 22);
      for (unsigned i = 0; bytes.size() < size; ++i) {
        // A low surrogate before a high one: two unpaired units, then a
        // counter so that every line is a new filter.
        bytes += std::string("\x01\xDC\x00\xD8", 4);
        bytes.push_back(static_cast<char>(0x30 + i % 64));
        bytes.push_back(static_cast<char>(0x30 + i / 64 % 64));
        bytes += std::string("\n\0", 2);
      }
      break;
    case kShortFilters:
      bytes = "[filters]\n";
      for (int i = 0; bytes.size() < size; ++i) {
        bytes.append("f").append(std::to_string(i)).append(".exe\n");
      }
      break;
    case kLongSpecials:
      bytes.assign("[filters]\n").append(size, '.').append("\n");
      break;
    case kLongLetters:
      bytes.assign("[filters]\n").append(size, 'a').append("\n");
      break;
  }
  bytes.resize(std::min<std::size_t>(size, kMaxConfigBytes));
  return bytes;
}

void BM_LoadHostile(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  FakePlatform platform;
  platform.files[ConfigFilePath(platform)].bytes = Configuration(kind, size);
  std::size_t filters = 0;
  for (auto _ : state) {
    SuspendGuard guard;
    guard.LoadConfiguration(platform);
    filters = guard.filters.size();
  }
  state.SetLabel(kKindNames[kind]);
  state.counters["filters"] = static_cast<double>(filters);
}
BENCHMARK(BM_LoadHostile)
    ->ArgNames({"kind", "bytes"})
    ->ArgsProduct({{kGarbage, kMalformedUtf8, kLoneSurrogates, kShortFilters,
                    kLongSpecials, kLongLetters},
                   {256 << 10, 1 << 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// One PathMatchesFilter call (compile, search, release) on the longest path
// a process can contribute.
WideString LongestPath() {
  WideString path = u"C:\\Program Files\\";
  while (path.size() < 251) path += u"abcdefgh\\"[path.size() % 9];
  path.resize(251);
  return path + u"\\app.exe";
}

void BM_SearchHostile(benchmark::State& state, WideString filter) {
  const WideString path = LongestPath();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PathMatchesFilter(path, filter));
  }
}
BENCHMARK_CAPTURE(BM_SearchHostile, plain, WideString(u"player\\.exe"));
BENCHMARK_CAPTURE(BM_SearchHostile, nested_250,
                  WideString(250, u'(') + u"a" + WideString(250, u')'));
BENCHMARK_CAPTURE(BM_SearchHostile, too_large_300k, WideString(300'000, u'a'))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchHostile, catastrophic_star_star,
                  WideString(u"(.*)*[^\\s\\S]"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SearchHostile, catastrophic_plus_plus,
                  WideString(u"(.+)+(?!)"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace velmora
