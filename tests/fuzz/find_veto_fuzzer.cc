// FindVeto and FindEveryVeto (SearchVetoes, each filter compiled once, with
// and without the required-text test) against the pair-by-pair search of the
// Windows program.
//
// The input is UTF-16 (see Utf16FromBytes), cut at every unit 0xFFFF into
// pieces that are, in turn, a filter and a path (at most eight of each), so
// that the sets can share texts, hold empty ones and come in any order. Each
// filter piece is also taken as a wildcard line and added translated, as the
// configuration stores it, so that the shape the required-text test reads
// for itself turns up as often as any other.
#include <cstdint>
#include <optional>
#include <vector>

#include "config/filter_list.h"
#include "fuzz_support.h"
#include "scan/required_text.h"
#include "scan/veto.h"

namespace {

using namespace velmora;

// What the search with the test would require of a path for `filter`.
RequiredText RequiredFor(const WideString& filter) {
  if (std::optional<RequiredText> text = RequiredText::OfPatternText(filter)) {
    return *text;
  }
  return RequiredText::OfEngine(
      CompiledPattern::Compile(filter).Prerequisites());
}

void CheckSameVetoes(const std::vector<Veto>& found,
                     const std::vector<Veto>& expected) {
  FUZZ_CHECK(found.size() == expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    FUZZ_CHECK(found[i].path == expected[i].path);
    FUZZ_CHECK(found[i].filter == expected[i].filter);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const WideString input = fuzz::Utf16FromBytes(data, size);
  FilterSet filters;
  ProcessPathSet paths;
  std::size_t start = 0;
  for (int piece = 0; piece < 16 && start <= input.size(); ++piece) {
    std::size_t end = input.find(u'\xFFFF', start);
    if (end == WideString::npos) end = input.size();
    const WideString text = input.substr(start, end - start);
    if (piece % 2 == 0) {
      filters.insert(text);
      filters.insert(WildcardToPattern(text));
    } else {
      paths.insert(text);
    }
    start = end + 1;
  }

  // Every pair, one by one in Velmora's order; and wherever the test rules a
  // path out, the engine finds no match there.
  std::vector<Veto> every_expected;
  for (const WideString& path : paths) {
    for (const WideString& filter : filters) {
      const bool matches = PathMatchesFilter(path, filter);
      if (matches) every_expected.push_back({path, filter});
      if (!filter.empty()) {
        FUZZ_CHECK(!matches || RequiredFor(filter).MayMatch(path));
      }
    }
  }

  const std::optional<Veto> expected = FindVetoPairByPair(filters, paths);
  for (RequiredTextTest test :
       {RequiredTextTest::kOn, RequiredTextTest::kOff}) {
    const std::optional<Veto> found = FindVeto(filters, paths, test);
    FUZZ_CHECK(found.has_value() == expected.has_value());
    if (found) {
      FUZZ_CHECK(found->path == expected->path);
      FUZZ_CHECK(found->filter == expected->filter);
    }
    CheckSameVetoes(FindEveryVeto(filters, paths, test), every_expected);
  }
  return 0;
}
