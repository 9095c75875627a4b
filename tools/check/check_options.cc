#include "tools/check/check_options.h"

#include "platform/text_codec.h"

namespace velmora::check {
namespace {

// The value of a "--name VALUE" or "--name=VALUE" option at args[*i], which
// is known to start with `name`; advances *i over a separate value.
// Nothing when the value is missing.
std::optional<WideString> OptionValue(const std::vector<WideString>& args,
                                      std::size_t* i,
                                      std::u16string_view name) {
  const WideString& arg = args[*i];
  if (arg.size() > name.size()) return arg.substr(name.size() + 1);
  if (*i + 1 >= args.size()) return std::nullopt;
  return args[++*i];
}

// "--name" or "--name=..." exactly.
bool IsOption(const WideString& arg, std::u16string_view name) {
  return arg.starts_with(name) &&
         (arg.size() == name.size() || arg[name.size()] == u'=');
}

}  // namespace

bool ParseCheckOptions(const std::vector<WideString>& args,
                       CheckOptions* options, std::string* error) {
  *options = CheckOptions{};
  options->velmora_arguments = args.size();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const WideString& arg = args[i];
    if (arg == u"--") {
      options->velmora_arguments = i + 1;
      return true;
    }
    // -h here is this program's; after "--" it is Velmora's hibernation.
    if (arg == u"--help" || arg == u"-h") {
      options->help = true;
    } else if (arg == u"--version") {
      options->version = true;
    } else if (arg == u"--all") {
      options->all = true;
    } else if (arg == u"--verbose") {
      options->verbose = true;
    } else if (arg == u"--json") {
      options->json = true;
    } else if (arg == u"--history") {
      options->history = true;
    } else if (IsOption(arg, u"--since") || IsOption(arg, u"--until")) {
      const bool since = IsOption(arg, u"--since");
      const char* name = since ? "--since" : "--until";
      std::optional<std::string>& slot =
          since ? options->since : options->until;
      if (slot) {
        *error = std::string(name) + " may be given only once";
        return false;
      }
      std::optional<WideString> value =
          OptionValue(args, &i, since ? u"--since" : u"--until");
      if (!value || value->empty()) {
        *error = std::string(name) + " needs a time";
        return false;
      }
      slot = EncodeUtf8(*value);
    } else if (IsOption(arg, u"--config")) {
      if (options->config) {
        *error = "--config may be given only once";
        return false;
      }
      std::optional<WideString> value = OptionValue(args, &i, u"--config");
      if (!value || value->empty()) {
        *error = "--config needs a file name";
        return false;
      }
      options->config = std::move(*value);
    } else if (IsOption(arg, u"--path")) {
      std::optional<WideString> value = OptionValue(args, &i, u"--path");
      if (!value || value->empty()) {
        *error = "--path needs a non-empty path";
        return false;
      }
      options->paths.push_back(std::move(*value));
    } else if (arg.starts_with(u"-")) {
      *error = "unknown option '" + EncodeUtf8(arg) + "'";
      return false;
    } else {
      *error = "unexpected argument '" + EncodeUtf8(arg) +
               "' (Velmora's own arguments go after --)";
      return false;
    }
  }
  if ((options->since || options->until) && !options->history) {
    *error = "--since and --until go with --history";
    return false;
  }
  return true;
}

std::string UsageText(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name +
         " [OPTIONS] [-- VELMORA-ARGUMENTS]\n"
         "\n"
         "Explains what Velmora would do now: which configuration file it "
         "reads,\n"
         "which filters it takes from it, which running program (if any) "
         "stops\n"
         "Velmora's request, and whether it would ask for sleep or "
         "hibernation;\n"
         "on Linux also whether the timer runs it and what the idle gate and "
         "logind\n"
         "make of the request now. It never asks for sleep or hibernation "
         "itself.\n"
         "\n"
         "Options:\n"
         "  --config FILE  explain FILE instead of the Velmora.ini beside "
         "Velmora\n"
         "  --path PATH    test the filters against PATH instead of the "
         "running\n"
         "                 programs; may be repeated\n"
         "  --all          list every matching path and filter, not only the "
         "first\n"
         "  --verbose      list every path seen and every process that could "
         "not be\n"
         "                 read\n"
         "  --json         print the same facts as JSON, for scripts\n"
         "  --history      tell instead what happened: the runs, what kept "
         "the\n"
         "                 machine awake, its sleeps and wakes, from the "
         "system's\n"
         "                 own records (the journal; on Windows the event "
         "logs)\n"
         "  --since WHEN   from WHEN (default: 24 hours ago): yesterday, "
         "today,\n"
         "                 -12h, \"2026-12-13 22:00\", @1797199200, ...\n"
         "  --until WHEN   to WHEN (default: now)\n"
         "  -h, --help     print this text\n"
         "  --version      print the version\n"
         "  --             the rest are Velmora's own arguments (-h or "
         "-hibernate),\n"
         "                 read exactly as Velmora reads them\n"
         "\n"
         "Exit status: 0 when Velmora would ask for sleep or hibernation, 1 "
         "when a\n"
         "running program stops its request, 2 on a usage error, 3 when "
         "Velmora\n"
         "would ask as far as this user can see, but processes hidden from "
         "this\n"
         "user may hold a listed program, 4 when the configuration file "
         "exists\n"
         "but cannot be read (Velmora makes no request), 5 when Velmora would\n"
         "ask but this machine cannot sleep (or hibernate) as asked. With\n"
         "--history: 0 when the records were read, 6 when they could not be.\n";
}

std::vector<RawArgument> SplitWindowsArguments(std::u16string_view text) {
  std::vector<RawArgument> result;
  std::size_t i = 0;
  auto blank = [&](std::size_t at) {
    return text[at] == u' ' || text[at] == u'\t';
  };
  for (;;) {
    while (i < text.size() && blank(i)) ++i;
    if (i >= text.size()) break;
    RawArgument arg;
    bool quoted = false;
    while (i < text.size() && (quoted || !blank(i))) {
      if (text[i] == u'\\') {
        std::size_t backslashes = 0;
        while (i < text.size() && text[i] == u'\\') ++backslashes, ++i;
        if (i < text.size() && text[i] == u'"') {
          arg.value.append(backslashes / 2, u'\\');
          if (backslashes % 2 == 1) {
            arg.value.push_back(u'"');
            ++i;
          }
          // An even count leaves the quote to the branch below.
        } else {
          arg.value.append(backslashes, u'\\');
        }
        continue;
      }
      if (text[i] == u'"') {
        if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
          arg.value.push_back(u'"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.value.push_back(text[i++]);
    }
    arg.end = i;
    result.push_back(std::move(arg));
  }
  return result;
}

}  // namespace velmora::check
