// FindVeto and FindEveryVeto (SearchVetoes, each filter compiled once)
// against the pair-by-pair search of the Windows program.
//
// The input is UTF-16 (see Utf16FromBytes), cut at every unit 0xFFFF into
// pieces that are, in turn, a filter and a path (at most eight of each), so
// that the sets can share texts, hold empty ones and come in any order.
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "scan/veto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace velmora;
  const WideString input = fuzz::Utf16FromBytes(data, size);
  FilterSet filters;
  ProcessPathSet paths;
  std::size_t start = 0;
  for (int piece = 0; piece < 16 && start <= input.size(); ++piece) {
    std::size_t end = input.find(u'\xFFFF', start);
    if (end == WideString::npos) end = input.size();
    const WideString text = input.substr(start, end - start);
    (piece % 2 == 0 ? filters : paths).insert(text);
    start = end + 1;
  }

  const std::optional<Veto> expected = FindVetoPairByPair(filters, paths);
  const std::optional<Veto> found = FindVeto(filters, paths);
  FUZZ_CHECK(found.has_value() == expected.has_value());
  if (found) {
    FUZZ_CHECK(found->path == expected->path);
    FUZZ_CHECK(found->filter == expected->filter);
  }

  // Every pair, one by one in Velmora's order, against FindEveryVeto.
  std::vector<Veto> every_expected;
  for (const WideString& path : paths) {
    for (const WideString& filter : filters) {
      if (PathMatchesFilter(path, filter))
        every_expected.push_back({path, filter});
    }
  }
  const std::vector<Veto> every = FindEveryVeto(filters, paths);
  FUZZ_CHECK(every.size() == every_expected.size());
  for (std::size_t i = 0; i < every.size(); ++i) {
    FUZZ_CHECK(every[i].path == every_expected[i].path);
    FUZZ_CHECK(every[i].filter == every_expected[i].filter);
  }
  return 0;
}
