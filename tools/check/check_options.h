// The command line of velmora-check: its options, its help text, and the
// split of a raw Windows argument text into arguments that remembers where
// each one ended, so that the text after "--" can be handed to the hibernate
// option step untouched.
#ifndef VELMORA_TOOLS_CHECK_CHECK_OPTIONS_H_
#define VELMORA_TOOLS_CHECK_CHECK_OPTIONS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace velmora::check {

struct CheckOptions {
  bool help = false;                 // --help or -h
  bool version = false;              // --version
  std::optional<WideString> config;  // --config FILE
  std::vector<WideString> paths;     // --path PATH, in the order given
  bool all = false;                  // --all
  bool verbose = false;              // --verbose
  bool json = false;                 // --json
  bool history = false;              // --history
  std::optional<std::string> since;  // --since WHEN (UTF-8, as typed)
  std::optional<std::string> until;  // --until WHEN
  // Index of the first argument after "--", which are Velmora's own; the
  // argument count when there is no "--" or nothing follows it.
  std::size_t velmora_arguments = 0;
};

// Parses the program's arguments (its own name excluded). Accepts
// "--option VALUE" and "--option=VALUE". Returns false with a one-line
// `error` for an unknown option, a missing or empty value, a second
// --config, --since or --until, or either of those without --history.
bool ParseCheckOptions(const std::vector<WideString>& args,
                       CheckOptions* options, std::string* error);

// The --help text, naming the program `program` ("velmora-check").
std::string UsageText(std::string_view program);

// One argument of a Windows command line: its value after the C run-time's
// quoting rules, and the index in the raw text just behind it.
struct RawArgument {
  WideString value;
  std::size_t end = 0;
};

// Splits the arguments portion of a Windows command line as the C run-time
// does for argv: arguments are separated by spaces and tabs outside double
// quotes; 2n backslashes before a quote give n backslashes and the quote
// toggles quoting; 2n+1 give n backslashes and a literal quote; inside
// quotes, a doubled quote gives one literal quote; other backslashes are
// literal.
std::vector<RawArgument> SplitWindowsArguments(std::u16string_view text);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_CHECK_OPTIONS_H_
