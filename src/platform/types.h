// The text and set types that every layer of Velmora shares.
#ifndef VELMORA_PLATFORM_TYPES_H_
#define VELMORA_PLATFORM_TYPES_H_

#include <set>
#include <string>

namespace velmora {

// UTF-16 text with an explicit length. Paths, configuration text, lines,
// patterns and the command line are all held in it. char16_t is unsigned, so
// std::u16string compares by plain unsigned 16-bit code units, a proper prefix
// ordering first.
using WideString = std::u16string;

// Regular-expression sources, one per configured filter, each stored once.
using FilterSet = std::set<WideString>;

// Full image paths of running processes, each stored once; paths that differ
// only in letter case are distinct elements.
using ProcessPathSet = std::set<WideString>;

}  // namespace velmora

#endif  // VELMORA_PLATFORM_TYPES_H_
