// The regular-expression engine: PCRE2 over UTF-16 code units.
#ifndef VELMORA_PLATFORM_REGEX_ENGINE_H_
#define VELMORA_PLATFORM_REGEX_ENGINE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The fourteen units with a meaning of their own in a pattern, outside a
// class: * ? \ | . ^ $ + ( ) [ ] { }. Every other unit, blanks and '#'
// included, stands for itself; so does each of these behind a backslash.
inline constexpr std::u16string_view kPatternSpecials = u"*?\\|.^$+()[]{}";

// Why a pattern was not accepted: the engine's error code and the offset, in
// code units, at which it gave up.
struct RegexCompileError {
  int code = 0;
  std::size_t offset = 0;
};

// The engine's own text for a compile error code, in ASCII.
std::string RegexErrorMessage(int code);

// How a search ended. Velmora counts everything but kMatch as "no match";
// velmora-check tells a true miss from the engine giving up.
enum class SearchOutcome {
  kMatch,
  kNoMatch,     // searched to the end: not there (or the pattern is not ok)
  kMatchLimit,  // stopped at the engine's limit on backtracking steps
  kDepthLimit,  // stopped at its limit on nested backtracking
  kHeapLimit,   // stopped at its limit on memory for backtracking
  kOtherError,  // stopped by another error the engine reported
};

// What the engine's own analysis of a compiled pattern says every match
// needs. The engine relies on these itself: before a search it looks for
// them and, when one is missing, answers "no match" without searching. A
// caller that finds one missing knows that answer beforehand.
struct MatchPrerequisites {
  // Every match starts at position 0 (the pattern anchors itself).
  bool anchored = false;
  // The code unit every match starts with.
  std::optional<char16_t> first_unit;
  // A code unit every match holds after its first unit.
  std::optional<char16_t> last_unit;
  // No shorter subject can match.
  std::size_t min_length = 0;
};

// One compiled pattern. Each code unit is one character; the only option is
// case-insensitive matching of the letters A to Z (no UTF mode, no Unicode
// properties, the engine's default character tables). The compiled form is
// released when the object goes away.
class CompiledPattern {
 public:
  // Compiles the whole of `pattern`. On failure the result is not ok() and,
  // when `error` is given, it receives the code and offset.
  static CompiledPattern Compile(std::u16string_view pattern,
                                 RegexCompileError* error = nullptr);

  CompiledPattern(CompiledPattern&& other) noexcept;
  CompiledPattern& operator=(CompiledPattern&& other) noexcept;
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;
  ~CompiledPattern();

  // True when the engine accepted the pattern.
  bool ok() const { return code_ != nullptr; }

  // Searches `subject` from position 0 without anchoring, trying every start
  // position up to and including its end. True when a match, of any length,
  // zero included, is found. False when there is none, when the engine stops
  // at one of its own limits, and when the pattern is not ok(). Throws
  // std::bad_alloc when the engine runs out of memory.
  bool Search(std::u16string_view subject) const;

  // The same search, saying why it did not match.
  SearchOutcome SearchWithOutcome(std::u16string_view subject) const;

  // What every match of this pattern needs, as the engine checks it. The
  // units are as the pattern has them: when the pattern ignores case, a
  // letter A to Z stands for both of its cases. Nothing is known when the
  // pattern is not ok() or turns the engine's checks off.
  MatchPrerequisites Prerequisites() const;

 private:
  explicit CompiledPattern(void* code) : code_(code) {}
  void* code_;  // pcre2_code_16*, kept opaque so that callers need no PCRE2
  // pcre2_match_data_16*, made by the first Search and reused by the next
  // ones: only its answer is read, and the engine's limits are counted per
  // search, so reuse changes no result, only the cost of repeated searches.
  mutable void* match_data_ = nullptr;
};

}  // namespace velmora

#endif  // VELMORA_PLATFORM_REGEX_ENGINE_H_
