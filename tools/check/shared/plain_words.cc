#include "tools/check/shared/plain_words.h"

#include "idle/time_span.h"
#include "platform/text_codec.h"

namespace velmora::check {
namespace {

constexpr std::uint64_t kMinuteUsec = 60ULL * 1000000;

}  // namespace

std::string U8(std::u16string_view text) { return EncodeUtf8(text); }

std::string Quoted(std::u16string_view text) { return "\"" + U8(text) + "\""; }

std::string Number(std::size_t n) { return std::to_string(n); }

std::string Plural(std::size_t n, const char* one, const char* many) {
  return Number(n) + " " + (n == 1 ? one : many);
}

std::string RoundedSpan(std::uint64_t usec) {
  return idle::FormatDuration(usec < kMinuteUsec ? usec
                                                 : usec - usec % kMinuteUsec);
}

std::string RelativeTime(std::uint64_t when_usec, std::uint64_t now_usec) {
  if (when_usec >= now_usec) return "in " + RoundedSpan(when_usec - now_usec);
  return RoundedSpan(now_usec - when_usec) + " ago";
}

}  // namespace velmora::check
