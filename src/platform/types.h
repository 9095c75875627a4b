// The text and set types that every layer of Velmora shares.
#ifndef VELMORA_PLATFORM_TYPES_H_
#define VELMORA_PLATFORM_TYPES_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace velmora {

// UTF-16 text with an explicit length. Paths, configuration text, lines,
// patterns and the command line are all held in it. char16_t is unsigned, so
// std::u16string compares by plain unsigned 16-bit code units, a proper prefix
// ordering first.
using WideString = std::u16string;

// The order of WideString, std::less's own (plain comparison of unsigned
// 16-bit code units, a proper prefix first), found four units at a time:
// the paths of one machine share long beginnings, which std::less walks
// unit by unit on every comparison a set makes.
struct CodeUnitOrder {
  bool operator()(const WideString& a, const WideString& b) const noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 4 <= common; i += 4) {
      std::uint64_t x, y;
      std::memcpy(&x, a.data() + i, sizeof x);
      std::memcpy(&y, b.data() + i, sizeof y);
      if (x != y) break;
    }
    for (; i < common; ++i) {
      if (a[i] != b[i]) return a[i] < b[i];
    }
    return a.size() < b.size();
  }
};

// Regular-expression sources, one per configured filter, each stored once.
using FilterSet = std::set<WideString, CodeUnitOrder>;

// Full image paths of running processes, each stored once; paths that differ
// only in letter case are distinct elements.
using ProcessPathSet = std::set<WideString, CodeUnitOrder>;

}  // namespace velmora

#endif  // VELMORA_PLATFORM_TYPES_H_
