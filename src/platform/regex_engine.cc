#include "platform/regex_engine.h"

#include <cstdint>
#include <new>
#include <utility>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace velmora {
namespace {

pcre2_code_16* AsCode(void* code) { return static_cast<pcre2_code_16*>(code); }
pcre2_match_data_16* AsMatchData(void* data) {
  return static_cast<pcre2_match_data_16*>(data);
}

PCRE2_SPTR16 AsSubject(std::u16string_view text) {
  // An empty view may carry a null pointer; the engine wants a real address
  // even for zero units.
  static constexpr char16_t kEmpty[1] = {0};
  const char16_t* data = text.empty() ? kEmpty : text.data();
  return reinterpret_cast<PCRE2_SPTR16>(data);
}

}  // namespace

std::string RegexErrorMessage(int code) {
  PCRE2_UCHAR16 buffer[256];
  int length = pcre2_get_error_message_16(code, buffer, 256);
  if (length < 0) return "unknown error " + std::to_string(code);
  std::string message;
  for (int i = 0; i < length; ++i) {
    message.push_back(buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?');
  }
  return message;
}

CompiledPattern CompiledPattern::Compile(std::u16string_view pattern,
                                         RegexCompileError* error) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code_16* code =
      pcre2_compile_16(AsSubject(pattern), pattern.size(),
                       /*options=*/PCRE2_CASELESS, &error_code, &error_offset,
                       /*ccontext=*/nullptr);
  // Running out of memory is not a property of the pattern: it must end the
  // run rather than quietly turn a filter into one that never vetoes.
  if (code == nullptr && error_code == PCRE2_ERROR_HEAP_FAILED) {
    throw std::bad_alloc();
  }
  if (code == nullptr && error != nullptr) {
    error->code = error_code;
    error->offset = error_offset;
  }
  return CompiledPattern(code);
}

CompiledPattern::CompiledPattern(CompiledPattern&& other) noexcept
    : code_(other.code_), match_data_(other.match_data_) {
  other.code_ = nullptr;
  other.match_data_ = nullptr;
}

CompiledPattern& CompiledPattern::operator=(CompiledPattern&& other) noexcept {
  if (this != &other) {
    pcre2_match_data_free_16(AsMatchData(match_data_));
    pcre2_code_free_16(AsCode(code_));
    code_ = std::exchange(other.code_, nullptr);
    match_data_ = std::exchange(other.match_data_, nullptr);
  }
  return *this;
}

CompiledPattern::~CompiledPattern() {
  pcre2_match_data_free_16(AsMatchData(match_data_));
  pcre2_code_free_16(AsCode(code_));
}

MatchPrerequisites CompiledPattern::Prerequisites() const {
  MatchPrerequisites known;
  if (code_ == nullptr) return known;
  auto info = [this](std::uint32_t what) {
    std::uint32_t value = 0;
    return pcre2_pattern_info_16(AsCode(code_), what, &value) == 0 ? value : 0;
  };
  // (*NO_START_OPT) turns the checks off; the engine then records none of
  // these facts, and none is used.
  const std::uint32_t options = info(PCRE2_INFO_ALLOPTIONS);
  if ((options & PCRE2_NO_START_OPTIMIZE) != 0) return known;
  known.anchored = (options & PCRE2_ANCHORED) != 0;
  // Type 1 is a unit; type 2 ("after a line break") names none.
  if (info(PCRE2_INFO_FIRSTCODETYPE) == 1) {
    known.first_unit = static_cast<char16_t>(info(PCRE2_INFO_FIRSTCODEUNIT));
  }
  if (info(PCRE2_INFO_LASTCODETYPE) == 1) {
    known.last_unit = static_cast<char16_t>(info(PCRE2_INFO_LASTCODEUNIT));
  }
  known.min_length = info(PCRE2_INFO_MINLENGTH);
  return known;
}

bool CompiledPattern::Search(std::u16string_view subject) const {
  return SearchWithOutcome(subject) == SearchOutcome::kMatch;
}

SearchOutcome CompiledPattern::SearchWithOutcome(
    std::u16string_view subject) const {
  if (code_ == nullptr) return SearchOutcome::kNoMatch;
  if (match_data_ == nullptr) {
    match_data_ = pcre2_match_data_create_from_pattern_16(AsCode(code_),
                                                          /*gcontext=*/nullptr);
    if (match_data_ == nullptr) throw std::bad_alloc();
  }
  // A result of 0 only says the vector was too small for every group; it is
  // still a match. Negative results are "no match" or an engine limit.
  int result = pcre2_match_16(AsCode(code_), AsSubject(subject), subject.size(),
                              /*startoffset=*/0, /*options=*/0,
                              AsMatchData(match_data_), /*mcontext=*/nullptr);
  if (result == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
  if (result >= 0) return SearchOutcome::kMatch;
  switch (result) {
    case PCRE2_ERROR_NOMATCH:
      return SearchOutcome::kNoMatch;
    case PCRE2_ERROR_MATCHLIMIT:
      return SearchOutcome::kMatchLimit;
    case PCRE2_ERROR_DEPTHLIMIT:
      return SearchOutcome::kDepthLimit;
    case PCRE2_ERROR_HEAPLIMIT:
      return SearchOutcome::kHeapLimit;
    default:
      return SearchOutcome::kOtherError;
  }
}

}  // namespace velmora
