// Many texts looked for in one pass over a path (Aho-Corasick): which of
// them a path holds, letters A to Z compared without regard to case.
#ifndef VELMORA_SCAN_LITERAL_AUTOMATON_H_
#define VELMORA_SCAN_LITERAL_AUTOMATON_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

namespace velmora {

class LiteralAutomaton {
 public:
  // Adds a text to look for and returns its number: the texts added so far
  // are numbered from 0, and a text that equals an earlier one once A to Z
  // are lowered gets that one's number. Only A to Z are folded; every other
  // unit, letters beyond Z included, stands only for itself. An empty text
  // is held by every path. Fails for nothing; throws std::bad_alloc.
  std::uint32_t Add(std::u16string_view text);

  // Readies the automaton once every text is added; Add after it is an
  // error. Throws std::bad_alloc.
  void Build();

  // How many distinct texts were added.
  std::size_t size() const { return texts_; }

  // Calls `held(number)` for every place in `path` where an added text
  // ends, so at least once for each text `path` holds and never for one it
  // does not; the empty text once, first.
  template <typename OnText>
  void Scan(std::u16string_view path, OnText&& held) const;

  // The numbers of the texts `path` holds, ascending, each once.
  std::vector<std::uint32_t> Held(std::u16string_view path) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::uint32_t kRoot = 0;
  // Units below this take one step from the root through a table.
  static constexpr std::size_t kDirect = 128;

  static char16_t Lower(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20)
                                        : unit;
  }
  std::uint32_t Child(std::uint32_t node, char16_t unit) const;
  std::uint32_t Next(std::uint32_t node, char16_t unit) const;

  // The texts, lowered, by number, and their numbers, while they are
  // added; nothing once built.
  std::vector<WideString> pending_;
  std::unordered_map<WideString, std::uint32_t> numbers_;
  std::size_t texts_ = 0;
  std::uint32_t empty_text_ = kNone;
  bool built_ = false;

  // The trie, nodes in breadth-first order. The edges of node n are
  // [edge_begin_[n], edge_begin_[n + 1]), sorted by unit.
  std::vector<std::uint32_t> edge_begin_;
  std::vector<char16_t> edge_unit_;
  std::vector<std::uint32_t> edge_child_;
  // The longest proper suffix of a node's text that is also a node.
  std::vector<std::uint32_t> fail_;
  // The text ending at a node, or kNone; and the nearest node along the
  // failure links where a text ends, or kRoot.
  std::vector<std::uint32_t> text_at_;
  std::vector<std::uint32_t> next_output_;
  // The node itself when a text ends there, its next_output_ otherwise.
  std::vector<std::uint32_t> first_output_;
  // The root's children by unit, A to Z filled as a to z.
  std::array<std::uint32_t, kDirect> root_{};
};

inline std::uint32_t LiteralAutomaton::Child(std::uint32_t node,
                                             char16_t unit) const {
  if (node == kRoot && unit < kDirect) return root_[unit];
  for (std::uint32_t e = edge_begin_[node]; e < edge_begin_[node + 1]; ++e) {
    if (edge_unit_[e] == unit) return edge_child_[e];
    if (edge_unit_[e] > unit) break;
  }
  return kRoot;
}

inline std::uint32_t LiteralAutomaton::Next(std::uint32_t node,
                                            char16_t unit) const {
  for (;;) {
    const std::uint32_t child = Child(node, unit);
    if (child != kRoot || node == kRoot) return child;
    node = fail_[node];
  }
}

template <typename OnText>
void LiteralAutomaton::Scan(std::u16string_view path, OnText&& held) const {
  if (empty_text_ != kNone) held(empty_text_);
  std::uint32_t node = kRoot;
  for (const char16_t unit : path) {
    // Most units begin no text: one look at the root's table, which has
    // A to Z as well as a to z, and on.
    if (node == kRoot && unit < kDirect) {
      node = root_[unit];
      if (node == kRoot) continue;
    } else {
      node = Next(node, Lower(unit));
    }
    for (std::uint32_t out = first_output_[node]; out != kRoot;
         out = next_output_[out]) {
      held(text_at_[out]);
    }
  }
}

}  // namespace velmora

#endif  // VELMORA_SCAN_LITERAL_AUTOMATON_H_
