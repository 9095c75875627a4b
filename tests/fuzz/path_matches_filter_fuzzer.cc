// PathMatchesFilter with an arbitrary path and an arbitrary pattern.
//
// The input is UTF-16 (see Utf16FromBytes); the first unit 0xFFFF splits it
// into the path and the filter. Besides surviving every pattern, the engine
// has to agree with two facts that do not depend on the pattern language.
#include <algorithm>
#include <cstdint>

#include "config/filter_list.h"
#include "fuzz_support.h"
#include "platform/regex_engine.h"
#include "scan/veto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace velmora;
  const WideString input = fuzz::Utf16FromBytes(data, size);
  const auto [path, filter] = fuzz::SplitAtFFFF(input);

  const bool matches = PathMatchesFilter(path, filter);
  // Nothing is remembered between calls.
  FUZZ_CHECK(PathMatchesFilter(path, filter) == matches);
  if (path.empty() || filter.empty()) FUZZ_CHECK(!matches);
  // A pattern the engine refuses never matches.
  if (!CompiledPattern::Compile(filter).ok()) FUZZ_CHECK(!matches);

  // Any stretch of the path, taken as a wildcard line, is found in it,
  // unless stars in it make the engine give up.
  if (!path.empty() && !filter.empty()) {
    const std::size_t from = filter[0] % path.size();
    const std::size_t length =
        1 + (filter.size() > 1 ? filter[1] % (path.size() - from) : 0);
    const WideString stretch = path.substr(from, length);
    const WideString pattern = WildcardToPattern(stretch);
    FUZZ_CHECK(PathMatchesFilter(path, pattern) ||
               fuzz::EngineGivesUp(path, pattern));
  }
  return 0;
}
