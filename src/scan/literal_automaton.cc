#include "scan/literal_automaton.h"

#include <algorithm>
#include <cassert>

namespace velmora {

std::uint32_t LiteralAutomaton::Add(std::u16string_view text) {
  assert(!built_);
  WideString lowered(text);
  for (char16_t& unit : lowered) unit = Lower(unit);
  // The numbers are kept in a map until Build, so that adding many texts
  // costs about their length, not its square.
  const auto [it, added] = numbers_.try_emplace(
      std::move(lowered), static_cast<std::uint32_t>(pending_.size()));
  if (!added) return it->second;
  pending_.push_back(it->first);
  if (it->first.empty()) empty_text_ = it->second;
  texts_ = pending_.size();
  return it->second;
}

void LiteralAutomaton::Build() {
  assert(!built_);
  built_ = true;
  numbers_.clear();
  // The texts in order, so that those under one node of the trie are
  // neighbours, a text before every longer one it begins.
  std::vector<std::uint32_t> order;
  order.reserve(pending_.size());
  for (std::uint32_t i = 0; i < pending_.size(); ++i) {
    if (!pending_[i].empty()) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [this](auto a, auto b) { return pending_[a] < pending_[b]; });

  // Breadth first: the node made n-th is the n-th taken from `groups`, so
  // a node's edges follow those of every node before it.
  struct Group {
    std::size_t first, last;  // in `order`
    std::size_t depth;
  };
  std::vector<Group> groups = {{0, order.size(), 0}};
  for (std::size_t node = 0; node < groups.size(); ++node) {
    const Group group = groups[node];
    edge_begin_.push_back(static_cast<std::uint32_t>(edge_unit_.size()));
    text_at_.push_back(kNone);
    std::size_t i = group.first;
    // The one text that ends here sorts first.
    if (i < group.last && pending_[order[i]].size() == group.depth) {
      text_at_.back() = order[i++];
    }
    while (i < group.last) {
      const char16_t unit = pending_[order[i]][group.depth];
      std::size_t end = i + 1;
      while (end < group.last && pending_[order[end]][group.depth] == unit) {
        ++end;
      }
      edge_unit_.push_back(unit);
      edge_child_.push_back(static_cast<std::uint32_t>(groups.size()));
      groups.push_back({i, end, group.depth + 1});
      i = end;
    }
  }
  edge_begin_.push_back(static_cast<std::uint32_t>(edge_unit_.size()));
  for (std::uint32_t e = edge_begin_[kRoot]; e < edge_begin_[kRoot + 1]; ++e) {
    if (edge_unit_[e] < kDirect) root_[edge_unit_[e]] = edge_child_[e];
  }
  for (char16_t upper = u'A'; upper <= u'Z'; ++upper) {
    root_[upper] = root_[Lower(upper)];
  }

  // Failure links, parents before children: a child's link is where its
  // parent's leads on with the same unit.
  const std::size_t nodes = groups.size();
  fail_.assign(nodes, kRoot);
  next_output_.assign(nodes, kRoot);
  for (std::uint32_t node = 0; node < nodes; ++node) {
    for (std::uint32_t e = edge_begin_[node]; e < edge_begin_[node + 1]; ++e) {
      const std::uint32_t child = edge_child_[e];
      if (node != kRoot) fail_[child] = Next(fail_[node], edge_unit_[e]);
      const std::uint32_t fail = fail_[child];
      next_output_[child] = text_at_[fail] != kNone ? fail : next_output_[fail];
    }
  }
  first_output_.resize(nodes);
  for (std::uint32_t node = 0; node < nodes; ++node) {
    first_output_[node] = text_at_[node] != kNone ? node : next_output_[node];
  }
  pending_.clear();
  pending_.shrink_to_fit();
}

std::vector<std::uint32_t> LiteralAutomaton::Held(
    std::u16string_view path) const {
  std::vector<std::uint32_t> held;
  Scan(path, [&held](std::uint32_t text) { held.push_back(text); });
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  return held;
}

}  // namespace velmora
