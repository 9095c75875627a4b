// The smallest words of the report: a text in UTF-8, between quotes, a
// count and the noun that agrees with it, and a time relative to now.
#ifndef VELMORA_TOOLS_CHECK_SHARED_PLAIN_WORDS_H_
#define VELMORA_TOOLS_CHECK_SHARED_PLAIN_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::check {

std::string U8(std::u16string_view text);
// A text between double quotes, for the person reading the report.
std::string Quoted(std::u16string_view text);
std::string Number(std::size_t n);
// "1 line", "2 lines": `n` and the word that agrees with it.
std::string Plural(std::size_t n, const char* one, const char* many);

// A span that passes while the report is read, to the minute from a minute
// on: "3 min", "1 h 5 min", "40 s".
std::string RoundedSpan(std::uint64_t usec);
// "in 6 min" for a time after `now_usec`, "4 min ago" for one before.
std::string RelativeTime(std::uint64_t when_usec, std::uint64_t now_usec);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_SHARED_PLAIN_WORDS_H_
